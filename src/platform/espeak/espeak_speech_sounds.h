#pragma once
// The sounds of the singing voice from espeak-ng's Russian voices: the high voice a woman's
// variant of it, the low voice its own man's voice, each syllable spoken alone, monotone and
// quickly, so that its consonants are short and its vowel is one held pitch. espeak-ng varies
// what it speaks from one call to the next (a random seed of its own); each syllable is spoken
// once and kept, so that a song rendered twice (an export's two passes) is the same song.

#include "interfaces/speech_sounds.h"

#include <QHash>
#include <mutex>
#include <utility>

namespace ruvo {

class EspeakSpeechSounds final : public SpeechSounds {
public:
    /// Whether espeak-ng started with its Russian voice; otherwise nothing can be spoken.
    bool isAvailable() const;
    /// Why espeak-ng did not start, or the empty text.
    QString errorText() const;

    /// Safe on any thread.
    std::optional<SpokenSyllable> speak(const QString &letters, SpeakingVoice voice) override;

private:
    std::mutex m_mutex;
    QHash<std::pair<QString, int>, std::optional<SpokenSyllable>> m_spoken;
};

} // namespace ruvo

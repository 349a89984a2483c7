#pragma once
// Where the singing voice gets the sounds of Russian syllables: a speech synthesizer that speaks
// one syllable at a time, monotone, and says where its vowel lies.

#include <QString>
#include <optional>
#include <vector>

namespace ruvo {

/// One syllable as spoken: mono samples from -1 to 1, and the samples of its vowel (the
/// consonants before it lie before `vowelBegin`, those after it from `vowelEnd` on).
struct SpokenSyllable {
    std::vector<float> samples;
    int sampleRate = 0;
    int vowelBegin = 0;
    int vowelEnd = 0;
};

/// The two voices that sing: a woman's and a man's, each spoken near its own range.
enum class SpeakingVoice { High, Low };

class SpeechSounds {
public:
    virtual ~SpeechSounds() = default;

    /// `letters` (small Russian letters, one vowel among them) spoken by `voice` monotone;
    /// nullopt when the synthesizer cannot speak it or finds no vowel in what it spoke.
    virtual std::optional<SpokenSyllable> speak(const QString &letters, SpeakingVoice voice) = 0;
};

} // namespace ruvo

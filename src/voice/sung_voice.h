#pragma once
// The poem sung: every note's syllable at the note's pitch, its vowel from the note's time to
// its end, the consonants before the vowel placed ahead of the note's time (as singers place
// them, so that the vowel falls on the beat) and a word's last consonants after the vowel.
// Syllables in a phrase join without a gap: after a note's end its vowel is held softly until
// the next consonants take over; a phrase ends with a breath, the vowel fading out. Rendered
// note by note, as the frames are asked for, so a long poem is never held whole.

#include "interfaces/speech_sounds.h"
#include "voice/syllable_sound.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruvo {

/// One note of the sung melody.
struct SungNote {
    std::uint32_t onsetMs = 0; ///< the vowel begins here (the note's time), ms from the start
    std::uint32_t endMs = 0;   ///< and is sung full until here (the note's end)
    double hz = 440;           ///< the pitch, 50 to 2000 Hz
    QString letters;           ///< what it sings (sung_letters.h)
    bool stressed = false;     ///< sung a little louder
    bool breathAfter = false;  ///< a pause or the end follows: the phrase ends with it
    int entry = -1;            ///< the note list's entry it sings, for a window that lights it
};

class SungVoice {
public:
    /// The notes in order of time, sung by `voice` of `speech` at `sampleRate`.
    SungVoice(std::vector<SungNote> notes, SpeechSounds &speech, SpeakingVoice voice,
              int sampleRate);

    /// Adds the next `frames` frames of the voice, mono, into `out`; the first call gives the
    /// frames from frame 0.
    void render(float *out, int frames);

    /// The frame after the voice's last sound, once every note has been rendered (before: an
    /// estimate from the last note's end).
    std::int64_t endFrame() const { return m_endFrame; }
    /// The frames rendered so far.
    std::int64_t position() const { return m_base; }
    /// The notes whose syllable could not be spoken, sung as silence.
    int unspoken() const { return m_unspoken; }

    /// Where the first sound begins (the first consonant), frames.
    std::int64_t firstSoundFrame();
    /// Starts the voice at `frame` instead of frame 0, before the first render: what lies
    /// before it (silence up to the first sound) is not given.
    void startAt(std::int64_t frame) { m_base = frame; }

private:
    /// The sound of note `i`'s syllable, spoken once for every same syllable; null when it
    /// cannot be spoken.
    std::shared_ptr<const SyllableSound> soundOf(std::size_t i);
    /// Where note `i`'s sound begins: the frames of its consonants before its onset, as many
    /// as fit after the note before it.
    std::int64_t pieceStart(std::size_t i);
    /// Adds note `i`'s sound to the frames waiting to be given.
    void renderNote(std::size_t i);
    /// The frame of `ms` milliseconds from the start.
    std::int64_t frameOf(std::uint32_t ms) const;
    /// Adds `samples` into the waiting frames from `frame` on.
    void addAt(std::int64_t frame, const std::vector<float> &samples);

    std::vector<SungNote> m_notes;
    SpeechSounds &m_speech;
    SpeakingVoice m_voice;
    int m_rate;
    int m_maxLead;
    int m_crossfade;
    QHash<QString, std::shared_ptr<const SyllableSound>> m_sounds;
    std::size_t m_next = 0;  ///< the first note not rendered
    std::int64_t m_base = 0; ///< the frame of m_waiting[0]
    std::vector<float> m_waiting;
    std::int64_t m_endFrame = 0;
    int m_unspoken = 0;
};

} // namespace ruvo

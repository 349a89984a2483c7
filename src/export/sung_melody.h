#pragma once
// The melody of a recorded performance as the voice sings it: every written note with the
// syllable of the poem it came from, at the times the MIDI mode plays it (the note-on is the
// vowel's time, the note-off its end), so that a sung file and the MIDI file of the same poem
// put each note at the same time. A pause, and the end, is a breath.

#include "export/performance.h"
#include "voice/sung_voice.h"

#include <vector>

namespace ruvo {

/// Which voice sings: высокий sings the melody as written, низкий an octave below.
enum class SingingVoice { High, Low };

/// The notes of `melody` (a melody run recorded in MIDI mode) as `voice` sings them.
std::vector<SungNote> sungNotes(const Performance &melody, SingingVoice voice);

/// The same notes on the times of `autoComposition` (the auto-composition of the same run):
/// its melody's notes (channel 1) in order, each with the syllable of the melody's note at its
/// place, so that the voice keeps time with the bass and drums. As many notes as both have.
std::vector<SungNote> sungNotesOn(const Performance &autoComposition, const Performance &melody,
                                  SingingVoice voice);

/// `events` without the MIDI messages of the melody's channel, whose notes the voice sings.
PerformanceEvents withoutMelody(const PerformanceEvents &events);

/// What the voice of an export sings: its notes, with the speech its syllables are spoken by.
struct SungPart {
    std::vector<SungNote> notes;
    SpeechSounds *speech = nullptr;
    SpeakingVoice voice = SpeakingVoice::High;
};

/// The voice espeak-ng's sounds are spoken in for `voice`.
SpeakingVoice speakingVoiceOf(SingingVoice voice);

} // namespace ruvo

#include "export/sung_melody.h"

#include "export/score_model.h"
#include "voice/sung_letters.h"

#include <QHash>
#include <cmath>

namespace ruvo {

namespace {

constexpr std::uint32_t kMelodyChannel = 0;

bool isNoteOn(std::uint32_t message) {
    return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
}

/// Where a note from `onMs` to the next one's `nextMs` is sung full: a third of it (at most
/// 100 ms) left for the next syllable's consonants.
std::uint32_t heldUntil(std::uint32_t onMs, std::uint32_t nextMs) {
    const std::uint32_t length = nextMs > onMs ? nextMs - onMs : 0;
    return nextMs - std::min<std::uint32_t>(100, length / 3);
}

double hzOf(int midiNote, SingingVoice voice) {
    const int sung = voice == SingingVoice::Low ? midiNote - 12 : midiNote;
    return 440.0 * std::pow(2.0, (sung - 69) / 12.0);
}

/// Whether the poem marks the syllable of `entry` stressed.
bool markedStressed(const EntryLyrics &lyrics, int entry) {
    const QString text = lyrics.at(entry);
    return text.contains(u'\'') || text.contains(QChar(0x0301));
}

/// When the note of every entry that sounded one ends: where the next entry of the note list
/// starts, as the MIDI file ends it (MIDI mode turns no note off: the next entry does), or the
/// run's end.
QHash<int, std::uint32_t> noteEnds(const Performance &melody) {
    QHash<int, std::uint32_t> ends;
    int sounding = -1;
    for (const PerformanceEvent &event : melody.events) {
        if (event.kind == PerformanceEvent::EntryStart && sounding >= 0) {
            ends.insert(sounding, event.ms);
            sounding = -1;
        } else if (event.kind == PerformanceEvent::Midi && isNoteOn(event.message) &&
                   !ends.contains(event.entry)) {
            sounding = event.entry;
        }
    }
    if (sounding >= 0)
        ends.insert(sounding, melody.endMs);
    return ends;
}

} // namespace

SpeakingVoice speakingVoiceOf(SingingVoice voice) {
    return voice == SingingVoice::High ? SpeakingVoice::High : SpeakingVoice::Low;
}

std::vector<SungNote> sungNotes(const Performance &melody, SingingVoice voice) {
    const QHash<int, std::uint32_t> ends = noteEnds(melody);
    std::vector<SungNote> notes;
    std::vector<WrittenSyllable> syllables;
    ScoreReader reader(melody);
    while (const auto system = reader.next()) {
        for (const ScoreNote &note : system->notes) {
            if (note.written.rest()) {
                if (!notes.empty())
                    notes.back().breathAfter = true;
                continue;
            }
            SungNote sung;
            sung.onsetMs = note.written.onsetMs;
            sung.endMs = ends.value(note.written.entry, note.written.onsetMs);
            sung.hz = hzOf(note.written.midiNote, voice);
            sung.entry = note.written.entry;
            sung.stressed =
                note.written.accent || markedStressed(melody.lyrics, note.written.entry);
            notes.push_back(sung);
            const Syllabic place = note.syllable.syllabic;
            syllables.push_back(
                {note.syllable.text, place == Syllabic::Single || place == Syllabic::End});
        }
    }
    const std::vector<QString> letters = sungLetters(syllables);
    for (std::size_t i = 0; i < notes.size(); ++i)
        // a note that sings no syllable of the poem sings the open vowel
        notes[i].letters = letters[i].isEmpty() ? QStringLiteral("а") : letters[i];
    if (!notes.empty())
        notes.back().breathAfter = true;
    return notes;
}

std::vector<SungNote> sungNotesOn(const Performance &autoComposition, const Performance &melody,
                                  SingingVoice voice) {
    const std::vector<SungNote> sung = sungNotes(melody, voice);
    std::vector<SungNote> notes;
    for (const PerformanceEvent &event : autoComposition.events) {
        if (event.kind != PerformanceEvent::Midi || (event.message & 0x0F) != kMelodyChannel)
            continue;
        const int number = static_cast<int>((event.message >> 8) & 0x7F);
        if (!isNoteOn(event.message) || notes.size() >= sung.size())
            continue;
        // the melody's channel turns no note off: the next note ends it
        if (!notes.empty())
            notes.back().endMs = heldUntil(notes.back().onsetMs, event.ms);
        SungNote note = sung[notes.size()];
        note.onsetMs = event.ms;
        note.hz = hzOf(number, voice);
        notes.push_back(note);
    }
    if (!notes.empty()) {
        notes.back().endMs = heldUntil(notes.back().onsetMs, autoComposition.endMs);
        notes.back().breathAfter = true;
    }
    return notes;
}

PerformanceEvents withoutMelody(const PerformanceEvents &events) {
    PerformanceEvents kept;
    for (const PerformanceEvent &event : events)
        if (event.kind != PerformanceEvent::Midi || (event.message & 0x0F) != kMelodyChannel)
            kept.append(event);
    return kept;
}

} // namespace ruvo

#pragma once
// Fuzz body of the note codes and the melody run: every LF line of the input is read as a note
// code and as a note-list entry, and its pitch arithmetic checked against the code's own
// digits; then the lines play as a note list on the virtual clock in speaker or MIDI mode,
// with a budget of yields after which the run is stopped as by Esc.
//
// Input layout: byte 0 picks the mode (bit 0: MIDI), the tempo (bits 1-3) and the instrument
// (bits 4-7); the rest is UTF-8 text (invalid sequences replaced).

#include "fuzz_check.h"
#include "notation/note_code.h"
#include "platform/null/null_midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "playback/entry_fields.h"
#include "playback/headless_window.h"
#include "playback/melody_run.h"
#include "playback/playback_state.h"
#include "sequencer/out.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ruvo::fuzz::note_code {

constexpr int kTempos[] = {100, 50, 300, 0, 1, 150, 299, 51};
// Yields a run of the input's entries may take before it is stopped; a note takes a few.
constexpr int kYieldBudget = 200000;

inline bool isOneOf(QChar c, const char16_t *set) {
    for (; *set; ++set)
        if (c == QChar(*set))
            return true;
    return false;
}

// The grammar of a code, written out on its own: [124][CDEFGAB]#?[0-9] or [124]P.
inline NoteKind expectedKind(QStringView text) {
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (text.size() < 2 || !isOneOf(text[0], u"124"))
        return NoteKind::NotACode;
    if (text.size() == 2 && text[1] == u'P')
        return NoteKind::Pause;
    if (!isOneOf(text[1], u"CDEFGAB"))
        return NoteKind::NotACode;
    if (text.size() == 3 && digit(text[2]))
        return NoteKind::Note;
    if (text.size() == 4 && text[2] == u'#' && digit(text[3]))
        return NoteKind::Note;
    return NoteKind::NotACode;
}

inline void checkFrequencyText(double hz) {
    const QString text = formatFrequency(hz);
    bool ok = false;
    const double back = text.toDouble(&ok);
    check(ok, "formatted frequency reads back as a number");
    check(std::fabs(back - hz) <= 0.0005 + 1e-9 * hz, "formatted frequency is within 0.0005");
    check(!text.contains(u'.') || !text.endsWith(u'0'), "formatted frequency has no trailing 0");
    QString comma = text;
    comma.replace(u'.', u',');
    check(formatFrequency(hz, u',') == comma, "separator is the only difference");
}

inline void checkNote(QStringView code, const NoteCodeParts &parts) {
    const int k = *semitoneIndex(parts.letter);
    check(*distanceValue(parts.letter) == 21 - k, "distance value is 21 - k");
    check(parts.sharp == (code.size() == 4), "sharp exactly for four characters");
    check(parts.octave == code.back().unicode() - u'0', "octave is the last digit");
    const double hz = noteFrequency(parts.letter, parts.sharp, parts.octave);
    const double expected =
        440.0 * std::pow(2.0, (parts.octave - 2) - ((21 - k) + (parts.sharp ? -1 : 0)) / 12.0);
    check(std::isfinite(hz) && hz > 0, "frequency is a positive number");
    check(std::fabs(hz - expected) <= 1e-9 * expected, "frequency follows the formula");
    check(midiNoteNumber(parts.letter, parts.sharp, parts.octave) ==
              k + (parts.sharp ? 1 : 0) + 12 * (parts.octave - 1) + 36,
          "MIDI note number follows the formula");
    checkFrequencyText(hz);
    check(std::abs(speakerFrequency(hz) - hz) <= 0.5 + 1e-6, "speaker frequency is whole hertz");
}

inline void checkCode(QStringView code) {
    const NoteCodeParts parts = parseNoteCode(code);
    check(parts.kind == expectedKind(code), "code kind follows the grammar");
    if (parts.kind == NoteKind::Note)
        checkNote(code, parts);
    if (parts.kind != NoteKind::NotACode)
        check(lengthFactor(parts.lengthDigit).has_value(), "a code has a length");

    const EntryFields fields = readEntry(code);
    if (code.size() >= 2)
        check(fields.letter == code[1], "entry letter is character 2");
    if (fields.octave)
        check(*fields.octave >= 0 && *fields.octave <= 9, "entry octave is a digit");
    if (fields.distance)
        check(fields.semitone && *fields.distance == 21 - *fields.semitone,
              "entry distance and semitone agree");
}

inline void checkRun(const NoteList &notes, std::uint8_t selector) {
    VirtualSoundServices clock;
    NullMidiOutput device;
    Out xo(device, clock);
    xo.XO_Init(0, -1);
    PlaybackState state;
    HeadlessMelodyWindow window;
    window.midi = selector & 1;
    window.tempo = kTempos[(selector >> 1) & 7];
    window.instrument = selector >> 4;
    MelodyRun melody(state, clock, xo, window);
    long long yields = 0;
    clock.setYieldHook([&](std::uint32_t) {
        if (++yields == kYieldBudget) {
            melody.requestStop();
            xo.XO_Stop();
        }
    });
    melody.run(notes);
    check(yields < 2LL * kYieldBudget, "a stopped run ends");
    check(xo.XO_Mode() == 0, "the sequencer is stopped after the run");
    check(window.autoCompositionEnabled == window.midi, "auto-composition follows the mode");
    clock.setYieldHook({});
    xo.XO_Close();
}

inline int run(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1,
                                           static_cast<qsizetype>(size - 1));
    NoteList notes;
    for (QStringView line : QStringView(text).split(u'\n')) {
        checkCode(line);
        notes.append(line);
    }
    checkRun(notes, data[0]);
    return 0;
}

} // namespace ruvo::fuzz::note_code

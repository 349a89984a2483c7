/*
 * Plays short melodies through MelodyRun on a virtual clock and compares the trace of tones,
 * sleeps and MIDI messages, along with the text left in the window. TracedRun connects the clock,
 * the trace, the sound services and the window; its run() returns the trace of that run alone.
 * PlaybackState lives as long as the TracedRun, so what one run leaves in it is seen by the next.
 * The window's midi flag chooses between speaker tones and MIDI notes.
 */
#include "platform/trace/trace_midi_output.h"
#include "platform/trace/tracing_sound_services.h"
#include "platform/virtual/virtual_sound_services.h"
#include "playback/headless_window.h"
#include "playback/melody_run.h"
#include "sequencer/out.h"

#include <gtest/gtest.h>

using namespace ruvo;

namespace {

/// A melody run on the virtual clock with everything it does written to a trace.
struct TracedRun {
    // The order of these members matters: they are constructed from top to bottom, and log,
    // services, device and xo are built from members above them.
    VirtualSoundServices clock;
    QStringList lines;
    TraceLog log{[this](const QString &line) { lines << line; }};
    TracingSoundServices services{clock, log};
    TraceMidiOutput device{clock, log};
    Out xo{device, services};
    PlaybackState state;
    HeadlessMelodyWindow window;

    TracedRun() {
        xo.XO_Init(0, -1);
        xo.XO_Loud(100);
        xo.XO_Temp(100);
    }
    QStringList run(std::initializer_list<QStringView> entries) {
        // Also drops whatever the constructor's set-up calls wrote to the trace.
        lines.clear();
        MelodyRun(state, services, xo, window).run(NoteList(entries));
        return lines;
    }
    /// The lines without their clock readings.
    static QStringList what(const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines)
            out << line.section(u' ', 1);
        return out;
    }
};

} // namespace

TEST(MelodyRun, SpeakerPathPitchAndDurations) {
    TracedRun r;
    // The leading digit divides a 500 ms whole note: 2 gives 250 ms and 4 gives 125 ms.
    EXPECT_EQ(TracedRun::what(r.run({u"2C#4", u"1A3", u"4P", u"1C1", u"2B8"})),
              QStringList({"tone 554 250", "tone 440 500", "sleep 125", "tone 65 500",
                           "tone 15804 250"}));
    r.window.tempo = 50;
    // Half of 125 ms is 62.5, which goes to the even 62. Below, 51 percent of 250 ms is 127.5 and
    // goes to 128, so halves round to even in both directions.
    EXPECT_EQ(TracedRun::what(r.run({u"4P"})), QStringList({"sleep 62"}));
    r.window.tempo = 51;
    EXPECT_EQ(TracedRun::what(r.run({u"2P"})), QStringList({"sleep 128"}));
}

TEST(MelodyRun, UnrecognisedFieldsKeepTheirValuesAndLengthStartsAtZero) {
    // The letter D survives from the second entry into the third, which adds just its octave: 294
    // Hz is D in octave 3. The fourth has one character too many, so its sharp is lost and the
    // last digit is the octave: 1047 Hz is C in octave 5.
    TracedRun r;
    // first entry of a run with a length digit 3: factor 0; '2E3 keeps all but its octave
    EXPECT_EQ(TracedRun::what(r.run({u"3E3", u"1D4", u"'2E3", u"1C#45", u"x1P"})),
              QStringList({"tone 330 0", "tone 587 500", "tone 294 500", "tone 1047 500"}));
    // the next run starts with length factor 0 again, but keeps the letter
    EXPECT_EQ(TracedRun::what(r.run({u"8C3"})), QStringList({"tone 262 0"}));
}

TEST(MelodyRun, MidiPathPlaysOneNoteLineThenSleeps) {
    TracedRun r;
    r.window.midi = true;
    const QStringList lines = r.run({u"2C#4"});
    // program change before the first wait; the note after more than one step; sleep 100
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0].section(u' ', 1), QStringLiteral("midi C0 00"));
    EXPECT_EQ(lines[1].section(u' ', 1), QStringLiteral("midi 90 49 50"));
    // The first field is the clock reading. It is compared as a range since the exact wait depends
    // on the sequencer's steps.
    EXPECT_GT(lines[1].section(u' ', 0, 0).toInt() - lines[0].section(u' ', 0, 0).toInt(), 100);
    EXPECT_EQ(lines[2].section(u' ', 1), QStringLiteral("sleep 100"));
    // In MIDI mode noteCell ends up as the whole pattern line that was played: 49 is hex for note
    // 73, C sharp in octave 4.
    EXPECT_EQ(r.state.noteCell, QStringLiteral("0000:49\r\n"));
    EXPECT_TRUE(r.window.autoCompositionEnabled);
}

TEST(MelodyRun, WholeNoteIsLouderAndTakesTwoSteps) {
    TracedRun r;
    r.window.midi = true;
    r.window.instrument = 4;
    const QStringList lines = TracedRun::what(r.run({u"1A3"}));
    EXPECT_EQ(lines, QStringList({"midi C0 04", "midi 90 45 64", "sleep 200"}));
    // Instrument 4 appears in the line's header as 0040, and the two extra dots are the second
    // step that doubles the sleep to 200.
    EXPECT_EQ(r.state.noteCell, QStringLiteral("0040:45..\r\n"));
}

TEST(MelodyRun, AccompanimentOfTheWorkedExample) {
    TracedRun r;
    r.window.midi = true;
    r.run({u"2E3", u"1C4", u"1P"});
    // The melody is 4 characters for the half note, 6 for the whole note and 6 for the pause. The
    // two drum steps give at least 48 characters a line, cut here to those 16.
    EXPECT_EQ(r.window.text5.toString(), QStringLiteral("0030:40..48..........\r\n\r\n"
                                                        "1071:20..24..........\r\n\r\n"
                                                        "9000:24......24......\r\n"
                                                        "9000:........26......\r\n"
                                                        "9000:....2a......2a..\r\n"));
}

TEST(MelodyRun, SpeakerModeAddsOnlyPauseCellsAndLeavesAutoCompositionOff) {
    TracedRun r;
    r.run({u"2E3", u"1P", u"2E3", u"2P"});
    // The two pauses give six dots each in melody and bass. The notes went to the speaker and
    // added no drum steps, so the drum lines stay empty.
    EXPECT_EQ(r.window.text5.toString(),
              QStringLiteral("0030:............\r\n\r\n1071:............\r\n\r\n"
                             "9000:\r\n9000:\r\n9000:\r\n"));
    EXPECT_FALSE(r.window.autoCompositionEnabled);
    EXPECT_EQ(r.window.panelPicture.backColour, kButtonFaceColour);
}

TEST(MelodyRun, StrayOctaveSoundsNothingAndAddsNoCells) {
    TracedRun r;
    r.window.midi = true;
    // An empty trace means that not even the program change was sent.
    EXPECT_EQ(TracedRun::what(r.run({u"x1P"})), QStringList());
    EXPECT_EQ(r.window.text5.toString(),
              QStringLiteral("0030:\r\n\r\n1071:\r\n\r\n9000:\r\n9000:\r\n9000:\r\n"));
}

TEST(MelodyRun, EmptyListInMidiModeStillAssemblesAndEnables) {
    TracedRun r;
    r.window.midi = true;
    r.run({});
    // The closing steps of a run do not depend on an entry having been played.
    EXPECT_TRUE(r.window.autoCompositionEnabled);
    EXPECT_EQ(r.window.text5.toString(),
              QStringLiteral("0030:\r\n\r\n1071:\r\n\r\n9000:\r\n9000:\r\n9000:\r\n"));
}

TEST(MelodyRun, TempoTextThatIsNoNumberSkipsTonesAndSleeps) {
    struct BadTempo : HeadlessMelodyWindow {
        QString tempoText() override { return QStringLiteral("abc"); }
    };
    TracedRun r;
    BadTempo window;
    // This test bypasses TracedRun::run(), so the set-up lines have to be cleared by hand.
    r.lines.clear();
    MelodyRun(r.state, r.services, r.xo, window).run(NoteList({u"1A3", u"1P"}));
    EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join(u'|').toStdString();
    // The pitch of 1A3 is worked out before the tempo is needed, so it is stored although no tone
    // sounds.
    EXPECT_EQ(r.state.toneHz, 440);
}

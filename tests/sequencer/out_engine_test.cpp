// The step engine of Out on the virtual clock, compared line by line with traces.

#include "sequencer_rig.h"

#include <QFile>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

// The header gives channel 0, program 00 and mode 1. After the colon each step takes two
// characters, so the eight characters here make four steps: note 3C, then three dotted cells that
// start nothing new.
const QString kCalculatorLine = QStringLiteral("0001:3C......");

TEST(OutEngine, CalculatorLinePlaysFourStepsAndLeavesTheNoteOn) {
    SequencerRig rig;
    // A step falls due once more than the step time has passed, so a step time of 100 puts the
    // steps at 101, 202, 303 and 404. Mode 1 sends a note-off for the remembered note before each
    // new note. Nothing has played yet, so the first note-off names note 00, and none follows the
    // last step.
    const QStringList expected = {
        "0 list 0 1",  "0 midi C0 00", "101 tact 0", "101 midi 80 00 00", "101 midi 90 3C 64",
        "101 note 60", "202 tact 1",   "303 tact 2", "404 tact 3",
    };
    EXPECT_EQ(rig.play("0", kCalculatorLine), expected);
    EXPECT_EQ(rig.services.clockMs(), 404u); // returns right after the last step's work
    EXPECT_EQ(rig.xo->XO_Mode(), 0);
    // The section counter has already moved past the section that played, so one section leaves it
    // at 1.
    EXPECT_EQ(rig.xo->XO_List(), 1);
}

TEST(OutEngine, LastStepHasItsStepTimeLeftAfterThePlayback) {
    SequencerRig rig;
    EXPECT_EQ(rig.xo->stepTimeLeftUs(), 0) << "no step has played";
    rig.play("0", kCalculatorLine);
    // as long as the wait for a fifth step would be, counted from the last step's work
    EXPECT_EQ(rig.xo->stepTimeLeftUs(), 101'000);
    rig.services.sleep(60);
    // 60 of the 101 ms have gone, which leaves 41. After another 60 the step is overdue, and then
    // only the sign of the result is checked.
    EXPECT_EQ(rig.xo->stepTimeLeftUs(), 41'000);
    rig.services.sleep(60);
    EXPECT_LE(rig.xo->stepTimeLeftUs(), 0);
    rig.xo->XO_Init(0, -1);
    EXPECT_EQ(rig.xo->stepTimeLeftUs(), 0) << "a device opened again has played nothing";
}

// Switching events off removes the list, tact and note lines but moves nothing: the three messages
// keep the times they have with events on.
TEST(OutEngine, WithoutEventsOnlyMessagesGoOut) {
    SequencerRig rig(false);
    const QStringList expected = {"0 midi C0 00", "101 midi 80 00 00", "101 midi 90 3C 64"};
    EXPECT_EQ(rig.play("0", kCalculatorLine), expected);
}

TEST(OutEngine, EventSwitchCountsOnlyItsLow16Bits) {
    SequencerRig rig;
    // 0x10000 is not zero, but its low 16 bits are, so events stay off. The -1 passed elsewhere
    // has all of those bits set and switches them on.
    rig.xo->XO_Init(0, 0x10000);
    rig.lines.clear();
    rig.play("0", kCalculatorLine);
    EXPECT_FALSE(rig.lines.join(u'\n').contains(QStringLiteral("tact")));
    rig.xo->XO_Init(0, 1);
    rig.lines.clear();
    rig.play("0", kCalculatorLine);
    EXPECT_TRUE(rig.lines.join(u'\n').contains(QStringLiteral("tact")));
}

struct MessageCase {
    const char *name;
    QString sections;
    QString data;
    // Goes to XO_Loud and comes back as the third byte of a note-on: 80 is sent as hex 50 and 200
    // is capped at 7F. Values below 0 or above 255 suppress the note-on, while note-offs and
    // program changes still go out.
    int loud;
    // The messages in sending order without their times, so a case fixes what is sent and leaves
    // the timing to the tests with full traces.
    QStringList messages;
};

class OutMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(OutMessages, SendsExactlyTheseMessages) {
    const MessageCase &c = GetParam();
    SequencerRig rig(false);
    rig.xo->XO_Loud(c.loud);
    rig.play(c.sections, c.data);
    EXPECT_EQ(rig.messages(), c.messages);
}

// The cases hold only ASCII characters, so the conversion to Latin-1 loses nothing and both forms
// of the data must give identical messages.
TEST_P(OutMessages, SendsTheSameFromLatin1Data) {
    const MessageCase &c = GetParam();
    SequencerRig rig(false);
    rig.xo->XO_Loud(c.loud);
    rig.xo->XO_Load(c.sections, PatternList::fromLatin1(c.data.toLatin1()));
    rig.xo->XO_Play();
    EXPECT_EQ(rig.messages(), c.messages);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tracks, OutMessages, ::testing::Values(
    MessageCase{"ModeOneBass", "0", "1071:30..32", 100,
        {"midi C1 07", "midi 81 00 00", "midi 91 30 64", "midi 81 30 00", "midi 91 32 64"}},
    MessageCase{"ModeTwoEndsEveryNoteAfterOneStep", "0", "0002:3C3E..40", 100,
        {"midi C0 00", "midi 80 00 00", "midi 90 3C 64", "midi 80 3C 00", "midi 90 3E 64",
         "midi 80 3E 00", "midi 80 3E 00", "midi 90 40 64"}},
    MessageCase{"DrumsNeverSendNoteOff", "0", "9000:....2a......2A", 80,
        {"midi C9 00", "midi 99 2A 50", "midi 99 2A 50"}},
    MessageCase{"ModesThreeToNineActAsZero", "0", "0007:3C3E", 100,
        {"midi C0 00", "midi 90 3C 64", "midi 90 3E 64"}},
    MessageCase{"NonDigitModeActsAsOneAndTwo", "0", "000x:3C..", 100,
        {"midi C0 00", "midi 80 00 00", "midi 80 00 00", "midi 90 3C 64", "midi 80 3C 00"}},
    MessageCase{"LoudAbove255SendsNoNoteOnButRemembersNotes", "0", "0001:3C3E", 300,
        {"midi C0 00", "midi 80 00 00", "midi 80 3C 00"}},
    MessageCase{"NegativeLoudSendsNoNoteOn", "0", "0001:3C", -1,
        {"midi C0 00", "midi 80 00 00"}},
    MessageCase{"LoudFrom128To255PlaysAtVelocity127", "0", "0000:3C", 200,
        {"midi C0 00", "midi 90 3C 7F"}},
    MessageCase{"ChannelAIsTen", "0", "A000:3C", 100, {"midi CA 00", "midi 9A 3C 64"}},
    MessageCase{"ProgramAndNoteOf128OrMoreAreDropped", "0", "0801:803C", 100,
        {"midi 80 00 00", "midi 90 3C 64"}},
    MessageCase{"CellThatDoesNotReadSendsNothingAndKeepsTheLastNote", "0", "0001:3CG0..", 100,
        {"midi C0 00", "midi 80 00 00", "midi 90 3C 64", "midi 80 3C 00"}},
    MessageCase{"ShortLineUnderLongerLineZero", "0", "0030:3C..3E..\r\n1001:40", 100,
        {"midi C0 03", "midi C1 00", "midi 90 3C 64", "midi 81 00 00", "midi 91 40 64",
         "midi 81 40 00", "midi 90 3E 64", "midi 81 40 00", "midi 81 40 00"}},
    MessageCase{"SingleLastCharacterIsAOneDigitCell", "0", "0000:3C..\r\n1000:..7", 100,
        {"midi C0 00", "midi C1 00", "midi 90 3C 64", "midi 91 07 64"}},
    MessageCase{"HeaderThatDoesNotReadSendsNothingForItsLine", "0", "0001:3C\r\nZ001:3E", 100,
        {"midi C0 00", "midi 80 00 00", "midi 90 3C 64"}},
    MessageCase{"EmptyLinesSendNothing", "0 + 9", "0000:3C3E", 100,
        {"midi C0 00", "midi 90 3C 64", "midi 90 3E 64"}}
), [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(OutEngine, Latin1DataPlaysStepForStepAsTheText) {
    // every event and message at its time, over sections, a repeated pattern, an invalid
    // reference and characters beyond ASCII
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_accompaniment.txt"));
    // Without the file both players would get empty data and agree with each other, so the test
    // ends here instead of comparing two meaningless traces.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString accompaniment = QString::fromUtf8(file.readAll());
    // The third case breaks its literals after the escapes because a hex escape takes in every hex
    // digit that follows: written in one piece, the 3E would become part of the character before
    // it.
    const struct {
        QString sections;
        QString data;
    } cases[] = {
        {"0 + 1 + 2", accompaniment},
        {"1, 0 + 1, 2 + 7, 0", accompaniment},
        {"0,1,0", QStringLiteral("0001:3C\xe9"
                                 "3E..\r\n9000:2a\r\n\r\n1072:\xff"
                                 "30..32")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sections.toStdString());
        SequencerRig text;
        const QStringList expected = text.play(c.sections, c.data);
        SequencerRig latin1;
        latin1.xo->XO_Load(c.sections, PatternList::fromLatin1(c.data.toLatin1()));
        latin1.xo->XO_Play();
        // Two short or empty traces could match by accident, so each case must also produce more
        // than 20 lines.
        EXPECT_GT(expected.size(), 20);
        EXPECT_EQ(latin1.lines, expected);
    }
}

TEST(OutEngine, NoteNumbersOf128OrMoreRaiseNoteButSendNothing) {
    SequencerRig rig;
    // Note 128 gets no note-on, yet it replaces the remembered note. The note-off due at step 1
    // would then name 128, which cannot be sent either, so step 1 shows only its two events.
    const QStringList expected = {"0 list 0 1",        "0 midi C0 00", "101 tact 0",
                                  "101 midi 80 00 00", "101 note 128", "202 tact 1",
                                  "202 note 255"};
    EXPECT_EQ(rig.play("0", "0001:80FF"), expected);
}

TEST(OutEngine, SectionsFollowEachOtherWithProgramChangesRightAfterTheLastStep) {
    SequencerRig rig;
    // The second section is announced at 202, in the same millisecond as the last step of the
    // first, and its program change goes out with it. Its first step still waits a full period,
    // until 303, so the beat runs on evenly across the border.
    const QStringList expected = {
        "0 list 0 1",  "0 midi C0 01",      "101 tact 0",   "101 midi 90 3C 64",
        "101 note 60", "202 tact 1",        "202 list 1 1", "202 midi C0 02",
        "303 tact 0",  "303 midi 90 3E 64", "303 note 62",  "404 tact 1",
    };
    EXPECT_EQ(rig.play("0,1", "0010:3C..\r\n\r\n0020:3E.."), expected);
    EXPECT_EQ(rig.xo->XO_List(), 2);
}

TEST(OutEngine, AccompanimentOfThreePatternsServesTracksInLineOrder) {
    SequencerRig rig;
    // With a step time of 150 the steps fall at 151, 302, 453 and 604.
    rig.xo->XO_Temp(150);
    // All program changes go out before the first wait. Within a step each track finishes its
    // note-off, note-on and note event before the next track begins, as at 453, where the lines of
    // channels 0, 1 and 9 follow one another.
    const QStringList expected = {
        "0 list 0 3",        "0 midi C0 03",      "0 midi C1 07",      "0 midi C9 00",
        "151 tact 0",        "151 midi 90 3C 64", "151 note 60",       "151 midi 81 00 00",
        "151 midi 91 30 64", "151 note 48",       "302 tact 1",        "453 tact 2",
        "453 midi 90 3E 64", "453 note 62",       "453 midi 81 30 00", "453 midi 91 32 64",
        "453 note 50",       "453 midi 99 2A 64", "453 note 42",       "604 tact 3",
    };
    EXPECT_EQ(rig.play("0 + 1 + 2", "0030:3C..3E..\r\n\r\n1071:30..32..\r\n\r\n9000:....2a.."),
              expected);
}

TEST(OutEngine, SectionOfPatternsSoundsTogetherAndLengthComesFromLineZero) {
    SequencerRig rig(false);
    rig.play("1 + 0", "0000:3C3E3E\r\n\r\n1000:40");
    // Line 0 is pattern 1's "1000:40": one step, in which both tracks play.
    EXPECT_EQ(rig.messages(),
              QStringList({"midi C1 00", "midi C0 00", "midi 91 40 64", "midi 90 3C 64"}));
}

TEST(OutEngine, EmptyLineZeroAndEmptySectionsMakeOneStepEach) {
    SequencerRig rig;
    // The second number of a list event counts the references written in the section, not the
    // tracks found: section 7 names no existing pattern but reports 1, and the empty section
    // reports 0. A section without any line still lasts one step.
    const QStringList expected = {"0 list 0 1", "101 tact 0",   "101 list 1 0",
                                  "202 tact 0", "202 list 2 1", "303 tact 0"};
    EXPECT_EQ(rig.play("7,,0", ""), expected);
}

TEST(OutEngine, NothingLoadedReturnsAtOnce) {
    SequencerRig rig;
    const long before = rig.services.yields();
    rig.xo->XO_Play();
    EXPECT_TRUE(rig.lines.isEmpty());
    EXPECT_EQ(rig.xo->XO_Mode(), 0);
    // An unchanged yield count shows that the playback never entered a wait, so no outside event
    // could run inside it.
    EXPECT_EQ(rig.services.yields(), before);
    // Data alone is not enough: an empty section list splits into no sections, so nothing plays
    // although pattern 0 exists.
    rig.play("", "0000:3C");
    EXPECT_TRUE(rig.lines.isEmpty());
}

// The wait ends only when the elapsed time is greater than the step time. With 0 that takes one
// tick of the clock, which puts the steps at 1, 2 and 3.
TEST(OutEngine, ZeroStepTimeStillWaitsOneMillisecond) {
    SequencerRig rig;
    rig.xo->XO_Temp(0);
    rig.play("0", "0000:......");
    EXPECT_EQ(rig.lines,
              QStringList({"0 list 0 1", "0 midi C0 00", "1 tact 0", "2 tact 1", "3 tact 2"}));
}

TEST(OutEngine, StepTimingHoldsAcrossTheClockWrap) {
    // The clock starts 150 ms below its highest value. Step 0 at start + 101 still fits, but step
    // 1 at start + 202 passes the end of the 32-bit range and lands on 51.
    constexpr std::uint32_t start = 0xFFFFFFFFu - 150;
    SequencerRig rig(true, start);
    rig.play("0", "0000:........");
    QStringList expected = {QStringLiteral("%1 list 0 1").arg(start),
                            QStringLiteral("%1 midi C0 00").arg(start)};
    // The expected times are cut to 32 bits as the clock is, so the list runs through the wrap:
    // after 51 come 152 and 253.
    for (int step = 0; step < 4; ++step)
        expected << QStringLiteral("%1 tact %2")
                        .arg(static_cast<std::uint32_t>(start + 101u * (step + 1)))
                        .arg(step);
    EXPECT_EQ(rig.lines, expected);
}

TEST(OutEngine, NewStepTimeAppliesToTheWaitInProgress) {
    SequencerRig rig;
    // The handler runs at each poll inside a wait, with the clock in at.now. It stands in for
    // whatever an application might do during a playback, and the tests below use it in the same
    // way.
    rig.services.onYield = [&rig](const YieldPoint &at) {
        if (at.now == 150)
            rig.xo->XO_Temp(20);
    };
    rig.play("0", "0000:......");
    // The second wait, begun at 101, ends at the first poll after the change: 49 > 20.
    EXPECT_EQ(rig.lines, QStringList({"0 list 0 1", "0 midi C0 00", "101 tact 0", "150 tact 1",
                                      "171 tact 2"}));
}

TEST(OutEngine, StopDuringAWaitStillPlaysThePendingStep) {
    SequencerRig rig;
    rig.services.onYield = [&rig](const YieldPoint &at) {
        // The wait before step 2 began at 202. The stop does not cut it short: step 2 still comes
        // at 303, and step 3 is the one that is dropped.
        if (at.now == 250) // in the wait before step 2 of 4
            rig.xo->XO_Stop();
    };
    rig.play("0", "0000:........");
    EXPECT_EQ(rig.lines, QStringList({"0 list 0 1", "0 midi C0 00", "101 tact 0", "202 tact 1",
                                      "303 tact 2"}));
    EXPECT_EQ(rig.xo->XO_List(), 1);
    EXPECT_EQ(rig.xo->XO_Mode(), 0);
}

TEST(OutEngine, WritingModeZeroIsAStop) {
    SequencerRig rig;
    rig.services.onYield = [&rig](const YieldPoint &at) {
        // Writing 0 during the first wait works like XO_Stop, so step 0 still plays at 101 before
        // the playback ends.
        if (at.now == 50)
            rig.xo->XO_Mode(0);
    };
    rig.play("0", "0000:........");
    EXPECT_EQ(rig.lines, QStringList({"0 list 0 1", "0 midi C0 00", "101 tact 0"}));
}

TEST(OutEngine, LoadDuringPlayTakesEffectAtTheNextSectionStart) {
    SequencerRig rig(false);
    rig.services.onYield = [&rig](const YieldPoint &at) {
        // The call replaces both the section list and the patterns. Section 1 of the new list
        // names pattern 0, so program 05 and note 40 are heard where the old text had program 02
        // and note 3E.
        if (at.now == 50)
            rig.xo->XO_Load("0,0", "0050:4040");
    };
    rig.play("0,1", "0010:3C3C\r\n\r\n0020:3E3E");
    // Section 0 plays on from the first text; section 1 is read from the new one: its
    // pattern 0.
    EXPECT_EQ(rig.messages(), QStringList({"midi C0 01", "midi 90 3C 64", "midi 90 3C 64",
                                           "midi C0 05", "midi 90 40 64", "midi 90 40 64"}));
}

TEST(OutEngine, CloseDuringPlayStopsAndThePendingStepSendsNothing) {
    SequencerRig rig;
    rig.services.onYield = [&rig](const YieldPoint &at) {
        // The closing message B0 7B 00, all notes off on channel 0, appears at 151 and not at 150,
        // because closing itself lets one millisecond of the clock pass.
        if (at.now == 150)
            rig.xo->XO_Close();
    };
    rig.play("0", "0001:3C3E4042");
    // The pending step still runs (its event is raised), but its sends fail on the closed
    // device; the note event follows every note-on attempt.
    EXPECT_EQ(rig.lines, QStringList({"0 list 0 1", "0 midi C0 00", "101 tact 0",
                                      "101 midi 80 00 00", "101 midi 90 3C 64", "101 note 60",
                                      "151 midi B0 7B 00", "202 tact 1", "202 note 62"}));
}

TEST(OutEngine, NestedPlayTakesOverThenTheOuterPlaysOneMoreStep) {
    SequencerRig rig;
    bool nested = false;
    rig.services.onYield = [&](const YieldPoint &at) {
        // The nested playback polls through this same handler, so the flag keeps it from starting
        // yet another playback inside itself.
        if (at.now == 150 && !nested) {
            nested = true;
            // The load replaces the text that the outer playback was reading, which is why its one
            // remaining step plays 3E and not 3C.
            rig.xo->XO_Load("0", "0020:3E..");
            rig.xo->XO_Play();
        }
    };
    rig.play("0", "0010:3C3C3C3C");
    const QStringList expected = {
        "0 list 0 1", "0 midi C0 01", "101 tact 0", "101 midi 90 3C 64", "101 note 60",
        // the nested playback, started inside the wait before step 1
        "150 list 0 1", "150 midi C0 02", "251 tact 0", "251 midi 90 3E 64", "251 note 62",
        "352 tact 1",
        // the outer wait ends one period after the nested playback's last step and plays
        // one step from the state the nested one left behind; then the mode is 0
        "453 tact 0", "453 midi 90 3E 64", "453 note 62"};
    EXPECT_EQ(rig.lines, expected);
    EXPECT_EQ(rig.xo->XO_Mode(), 0);
}

TEST(OutEngine, DestroyedDuringTheWaitReturnsAtOnce) {
    SequencerRig rig;
    rig.services.onYield = [&rig](const YieldPoint &at) {
        if (at.now == 150)
            rig.xo.reset();
    };
    rig.play("0", "0001:3C3E4042");
    EXPECT_EQ(rig.xo, nullptr);
    EXPECT_EQ(rig.lines.last(), "101 note 60");
    // The clock still reads 150, so the playback returned from the very poll in which its object
    // was destroyed, without finishing the wait.
    EXPECT_EQ(rig.services.clockMs(), 150u);
}

TEST(OutEngine, DestroyedByItsOwnEventHandlerReturnsAtOnce) {
    for (const char *event : {"list", "tact", "note"}) {
        SCOPED_TRACE(event);
        SequencerRig rig;
        // Each handler destroys the object that holds it, so the reset has to be the last thing it
        // does.
        const auto destroy = [&rig] { rig.xo.reset(); };
        if (QString(event) == "list")
            rig.xo->List = [destroy](int, int) { destroy(); };
        else if (QString(event) == "tact")
            rig.xo->Tact = [destroy](int) { destroy(); };
        else
            rig.xo->Note = [destroy](int) { destroy(); };
        // Two sections, two tracks and two steps leave work to do after whichever event comes
        // first. A playback that went on after the handler would therefore use the destroyed
        // object.
        rig.xo->XO_Load("0,0", "0001:3C3E\r\n0001:40");
        rig.xo->XO_Play();
        EXPECT_EQ(rig.xo, nullptr);
    }
}

TEST(OutEngine, DestroyedDuringCloseDoesNotTouchTheObject) {
    SequencerRig rig;
    // Opening again first closes the device, and that closing polls. The handler thus destroys the
    // object in the middle of XO_Init, and the null pointer checked below proves that it ran.
    rig.services.onYield = [&rig](const YieldPoint &) { rig.xo.reset(); };
    rig.xo->XO_Init(0, -1);
    EXPECT_EQ(rig.xo, nullptr);
}

TEST(OutEngine, PlayingAgainStartsFromSectionZero) {
    SequencerRig rig(false);
    rig.play("0,1", "0000:3C\r\n\r\n0000:3E");
    rig.lines.clear();
    // Nothing is loaded again: the second playback has to reset the section counter, left at 2 by
    // the first, and find the loaded text still in place.
    rig.xo->XO_Play();
    EXPECT_EQ(rig.messages(),
              QStringList({"midi C0 00", "midi 90 3C 64", "midi C0 00", "midi 90 3E 64"}));
}

TEST(OutEngine, VirtualClockStepCostsOneYieldPerMillisecond) {
    SequencerRig rig(false);
    const long before = rig.services.yields();
    rig.play("0", "0000:........");
    // Four steps of 101 ms make 404 yields. The handlers above that compare at.now with one exact
    // value rely on this, since a clock that skipped a millisecond could pass them by.
    EXPECT_EQ(rig.services.yields() - before, 4 * 101);
}

} // namespace
} // namespace ruvo::testing

namespace ruvo::testing {
namespace {

/// A step timing on the millisecond clock whose priority writes to the trace when it is
/// raised and when it is given back.
class TracedPriorityTiming final : public StepTiming {
public:
    explicit TracedPriorityTiming(SequencerRig &rig) : m_rig(rig) {}
    // Reporting no precise clock leaves the millisecond clock to measure the wait, so the traced
    // times stay on the virtual clock.
    std::optional<std::int64_t> preciseClockUs() override { return std::nullopt; }
    void pollPause(std::int64_t) override {}
    std::shared_ptr<void> raisePriority() override {
        // The deleter below captures this reference and not the timing object, so it can still
        // write its line if the timing object has gone by then.
        SequencerRig &rig = m_rig;
        rig.log.write(rig.services.clockMs(), QStringLiteral("raised"));
        // A shared_ptr built from a null pointer with a deleter still calls that deleter when its
        // last owner lets go. The pointer carries no data and only marks how long the priority is
        // held.
        return std::shared_ptr<void>(nullptr, [&rig](void *) {
            rig.log.write(rig.services.clockMs(), QStringLiteral("restored"));
        });
    }

private:
    SequencerRig &m_rig;
};

void traceWaitPriority(SequencerRig &rig) {
    rig.xo->setStepTiming(std::make_shared<TracedPriorityTiming>(rig));
}

TEST(OutWaitPriority, CoversTheWholePlaybackOnceEvenWithANestedOne) {
    SequencerRig rig(false);
    traceWaitPriority(rig);
    bool nested = false;
    rig.services.onYield = [&](const YieldPoint &at) {
        if (at.now == 150 && !nested) {
            nested = true;
            rig.xo->XO_Play();
        }
    };
    rig.play("0", "0000:3C3E");
    // The priority is raised at the first poll, at 1. The outer step 0 plays at 101, the nested
    // playback plays at 251 and 352, and the outer one ends at 453. One raise and one restore show
    // that the nested playback neither asks again nor gives back what the outer one still needs.
    EXPECT_EQ(rig.lines.filter("raised"), QStringList({"1 raised"}));
    EXPECT_EQ(rig.lines.filter("restored"), QStringList({"453 restored"}));
    EXPECT_EQ(rig.lines.last(), "453 restored");

    // every playback asks again
    rig.lines.clear();
    rig.xo->XO_Play();
    EXPECT_EQ(rig.lines.filter("raised").size(), 1);
    EXPECT_EQ(rig.lines.last().section(u' ', 1), "restored");
}

TEST(OutWaitPriority, GivenBackWhenTheOwnerDestroysThePlayer) {
    SequencerRig rig(false);
    traceWaitPriority(rig);
    rig.services.onYield = [&rig](const YieldPoint &at) {
        if (at.now == 150)
            rig.xo.reset();
    };
    rig.play("0", "0000:3C3E");
    // The priority must not outlive the player: it is given back at 150, in the poll that destroys
    // it, although the playback never reached its normal end.
    EXPECT_EQ(rig.lines.last(), "150 restored");
}

TEST(OutWaitPriority, AskedOnlyWhenAPlaybackReallyWaits) {
    SequencerRig rig(false);
    traceWaitPriority(rig);
    // With no wait to make there is no reason to ask. The request belongs to the first real wait
    // and not to the start of a playback, and the empty section list after it does not wait
    // either.
    rig.xo->XO_Temp(-1); // every step due at once
    rig.play("0", "0000:3C3E");
    rig.play("", "");
    EXPECT_TRUE(rig.lines.filter("raised").isEmpty());
}

} // namespace
} // namespace ruvo::testing

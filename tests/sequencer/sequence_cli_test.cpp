// ruvo-cli sequence end to end: options, input decoding and the traced run.

#include "sequencer_rig.h"
#include "support/process_run.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

QStringList outputLines(const ProcessRun &result) {
    return QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
}

// The virtual clock makes the times in the trace exact, so the tests can compare whole lines of
// output.
const QStringList kTraced = {QStringLiteral("sequence"), QStringLiteral("--virtual-clock"),
                             QStringLiteral("--trace")};

TEST(SequenceCli, CalculatorLineTracedWithEvents) {
    const ProcessRun result = runCli(kTraced + QStringList{"--events", "-"}, "0001:3C......");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The last line comes from closing the device after the playback, 1 ms after the final step.
    // It ends the note that mode 1 left sounding.
    EXPECT_EQ(outputLines(result),
              QStringList({"0 list 0 1", "0 midi C0 00", "101 tact 0", "101 midi 80 00 00",
                           "101 midi 90 3C 64", "101 note 60", "202 tact 1", "303 tact 2",
                           "404 tact 3", "405 midi B0 7B 00"}));
}

TEST(SequenceCli, SectionsStepAndLoudness) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pattern.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lone LF line breaks: they become CR LF, so the empty line splits the patterns.
    file.write("0010:3C..\n\n1071:30..32\n");
    // The data must be written out before the other process opens the file.
    file.close();
    const ProcessRun result =
        runCli(kTraced + QStringList{"--sections", "0,1", "--step", "10", "--loud", "300", path});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Each wait takes 11 ms. Section 0 has steps at 11 and 22, and section 1 at 33, 44 and 55.
    // Loudness 300 removes the note-ons but not the note-offs of mode 1. No closing 7B line
    // appears, in contrast to the traced runs here that did send a note-on.
    EXPECT_EQ(outputLines(result), QStringList({"0 midi C0 01", "22 midi C1 07", "33 midi 81 00 00",
                                                "55 midi 81 30 00"}));
}

TEST(SequenceCli, LoudFrom128To255PlaysAtVelocity127AndMode1Bass) {
    // No input is named here, neither a path nor a dash, and the pattern is still taken from
    // standard input.
    const ProcessRun result =
        runCli(kTraced + QStringList{"--loud", "200", "--step", "0"}, "1071:30..32");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(outputLines(result),
              QStringList({"0 midi C1 07", "1 midi 81 00 00", "1 midi 91 30 7F", "3 midi 81 30 00",
                           "3 midi 91 32 7F", "4 midi B1 7B 00"}));
}

TEST(SequenceCli, CellsCountCharactersOfUtf8Text) {
    // The four bytes are two characters and so fill one cell, which puts 3C in step 1 at 202.
    // Counted as bytes they would fill two cells and move the note to 303. The literal is broken
    // so that 3C does not join the escape before it.
    const ProcessRun result = runCli(kTraced + QStringList{"-"}, "0000:\xD1\x8F\xD1\x8F"
                                                                 "3C");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(outputLines(result),
              QStringList({"0 midi C0 00", "202 midi 90 3C 64", "203 midi B0 7B 00"}));
}

TEST(SequenceCli, EventsWithoutTraceCarryTheClock) {
    // On the null output nothing is traced; the events alone come out, with the clock.
    QString nullDevice;
    // The number of the null output depends on the machine, so it is looked up by name: each line
    // of the list has the number before a tab and the name at its end.
    for (const QString &line : outputLines(runCli({"devices"})))
        if (line.endsWith(QStringLiteral("\tnull")))
            nullDevice = line.section(u'\t', 0, 0);
    ASSERT_FALSE(nullDevice.isEmpty()) << "the null MIDI output is always offered";
    const ProcessRun result =
        runCli({"sequence", "--virtual-clock", "--events", "--device", nullDevice, "-"}, "0000:3C");
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(outputLines(result), QStringList({"0 list 0 1", "101 tact 0", "101 note 60"}));
}

TEST(SequenceCli, BadInputIsAUsageError) {
    const struct {
        QStringList args;
        QByteArray input;
    } cases[] = {
        {kTraced + QStringList{"--step", "x", "-"}, "0000:3C"},
        {kTraced + QStringList{"--step", "-5", "-"}, "0000:3C"},
        // a stop lets the step in progress play: a step of days could not be stopped
        {kTraced + QStringList{"--step", "60001", "-"}, "0000:3C"},
        {kTraced + QStringList{"--loud", "1.5", "-"}, "0000:3C"},
        {kTraced + QStringList{"--bogus", "-"}, "0000:3C"},
        {kTraced + QStringList{"-"}, "0000:\xFF\xFE"},
        {kTraced + QStringList{"/nonexistent/pattern.txt"}, {}},
        {kTraced + QStringList{"a", "b"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessRun result = runCli(c.args, c.input);
        // Status 2 stands for input that was refused, and the empty output shows that no step was
        // traced before the refusal. A device that fails to open gives 1.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.isEmpty());
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST(SequenceCli, DeviceThatCannotOpenFails) {
    // The arguments are well formed, so this is a failure at run time with its own exit status and
    // not a usage error.
    const ProcessRun result = runCli(kTraced + QStringList{"--device", "4", "-"}, "0000:3C");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("could not be opened"));
}

TEST(SequenceCli, JunkLoadsAndPlaysToItsEnd) {
    QByteArray junk;
    // The multiplier shares no factor with 27, so each run of 27 bytes visits every index once, in
    // the same scattered order each time. The literal has 26 characters, and index 26 is its
    // terminating zero, so the junk contains zero bytes too.
    for (int i = 0; i < 4000; ++i)
        junk += static_cast<char>("0123456789ABCDEF.:+,\r\n\t zZ"[(i * 7919) % 27]);
    const ProcessRun result = runCli(
        kTraced + QStringList{"--step", "0", "--sections", "0,1+2,-1, 2 ,0x1,99999999999", "-"},
        junk);
    // Only a normal end is required. The section list mixes good, missing, negative and
    // overflowing references, and step time 0 keeps the run short however long the lines turn out.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
}

} // namespace
} // namespace ruvo::testing

/*
 * Runs ruvo-cli as a child process and checks its exit code, standard output and standard error
 * for the notes, stress, note, play and devices commands. Text goes in either through standard
 * input, named by "-", or as a file in a temporary folder. Where a command stores something, a
 * temporary settings folder carries it from one run to the next, so the runs that share one depend
 * on their order. Exit code 2 stands for refused arguments or input, 1 for a MIDI device that does
 * not open.
 */
#include "support/process_run.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

using ruvo::testing::runCli;

namespace {

const QString kSample = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");

// The file is flushed and closed when the QFile goes out of scope, so a child process started
// afterwards reads all the bytes. The path is good only as long as `dir` lives.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(NotesCommand, SamplePoemWithDefaults) {
    const auto result = runCli({"notes", "--defaults", kSample});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("2E3\n1A3\n2G4\n"));
    EXPECT_TRUE(result.out.endsWith("1E3\n2E3\n1P\n"));
    // 40 notes and 4 pauses, one line each.
    EXPECT_EQ(result.out.count('\n'), 44);
}

TEST(NotesCommand, LineBreaksOfEveryKindAndBomCountAsOne) {
    // Four vowels and three breaks give seven lines. The conversion itself leaves a lone CR in the
    // next entry, so this also shows that the command treats a lone CR or LF as a full line break
    // before it converts.
    for (const QByteArray &input :
         {QByteArray("\xEF\xBB\xBF\xD0\xB0\n\xD0\xB0\r\n\xD0\xB0\r\xD0\xB0"),
          QByteArray("\xD0\xB0\r\n\xD0\xB0\n\xD0\xB0\r\xD0\xB0")}) {
        const auto result = runCli({"notes", "--defaults", "-"}, input);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "2E3\n1P\n2E3\n1P\n2E3\n1P\n2E3\n");
    }
}

TEST(NotesCommand, OnlyOneLeadingBomIsDropped) {
    // the second one is a character of the text (a zero-width space that makes no note):
    // the stress command, which gives the text back, keeps it
    const QByteArray input = "\xEF\xBB\xBF\xEF\xBB\xBF\xD0\xB0";
    EXPECT_EQ(runCli({"notes", "--defaults", "-"}, input).out, "2E3\n");
    QTemporaryDir settings;
    EXPECT_EQ(runCli({"stress", "--settings", settings.path(), "-"}, input).out,
              "\xEF\xBB\xBF\xD0\xB0");
}

TEST(NotesCommand, RealVerseTypographyAndAccentsMakeOnlyTheirNotes) {
    struct Example {
        const char *text;
        const char *notes;
    };
    // A vowel is stressed only by a mark that follows it: "'а" stays 2E3, while "а''" becomes 1E3
    // and its second mark is dropped. A line without vowels still gives the pause of its break, as
    // "x\n" does.
    const Example examples[] = {
        {"Да' — не'т!", "1E3\n1G4\n"},
        {"«а'»\n", "1E3\n1P\n"},
        {"'а", "2E3\n"},
        {"а''", "1E3\n"},
        {"x\nаX", "1P\n2E3\n"},
        {"ны\u0301не", "1A3\n2G4\n"},
        {"ны'не", "1A3\n2G4\n"},
    };
    for (const Example &example : examples) {
        const auto result = runCli({"notes", "--defaults", "-"}, QByteArray(example.text));
        EXPECT_EQ(result.exitCode, 0) << example.text;
        EXPECT_EQ(result.out, QByteArray(example.notes)) << example.text;
    }
}

TEST(NotesCommand, PauseOption) {
    const auto result = runCli({"notes", "--defaults", "--pause", "4P", "-"}, "\xD1\x8F\n");
    EXPECT_EQ(result.out, "2E4\n4P\n");
    // The text is valid, so the exit code can only come from the refused pause code.
    EXPECT_EQ(runCli({"notes", "--defaults", "--pause", "3P", "-"}, "a").exitCode, 2);
}

TEST(NotesCommand, BadInputIsReportedWithExitTwo) {
    QTemporaryDir dir;
    // Each "а" takes two bytes, so the bad byte stands at offset 4, counted from zero.
    const QString invalid = writeFile(dir, "bad.txt", "\xD0\xB0\xD0\xB0\xFF\xD0\xB0");
    // C0 can never begin a valid UTF-8 sequence, so the offset is that of the first byte, after
    // "ab".
    const QString overlong = writeFile(dir, "overlong.txt", "ab\xC0\xAF");
    const QString empty = writeFile(dir, "empty.txt", "");

    auto result = runCli({"notes", "--defaults", invalid});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("not valid UTF-8")) << result.err.constData();
    EXPECT_TRUE(result.err.contains("byte offset 4")) << result.err.constData();
    // The two vowels before the bad byte would make notes, yet none is printed: a refused input
    // gives no partial output.
    EXPECT_TRUE(result.out.isEmpty());

    result = runCli({"notes", "--defaults", overlong});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("byte offset 2")) << result.err.constData();

    result = runCli({"notes", "--defaults", dir.filePath("missing.txt")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("missing.txt")) << result.err.constData();

    // The file is readable and valid, as the last run below shows, so the exit code comes from the
    // unknown option alone.
    result = runCli({"notes", "--defaults", "--frobnicate", empty});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("frobnicate")) << result.err.constData();

    result = runCli({"notes", "--defaults", empty});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.isEmpty());
}

// Every note of a 100 MiB poem, in less than 8 times its size of memory. How the time grows
// with the size is measured by bench/cli/notes_scaling_bench, as a ratio that no load changes.
TEST(NotesCommand, HundredMebibytesGiveEveryNoteInBoundedMemory) {
    QTemporaryDir dir;
    QFile sample(kSample);
    sample.open(QIODevice::ReadOnly);
    const QByteArray poem = sample.readAll();
    // Rounded down and one added, so the file is always a little over 100 MiB.
    const qsizetype copies = (100LL << 20) / poem.size() + 1;
    const QString path = dir.filePath("big.txt");
    {
        // The block closes the file, which writes out its last bytes before the child reads it.
        QFile big(path);
        big.open(QIODevice::WriteOnly);
        for (qsizetype i = 0; i < copies; ++i)
            big.write(poem);
    }
    QProcess process;
    // Sent to a file, the notes do not pile up in this process's memory.
    process.setStandardOutputFile(dir.filePath("notes.txt"));
    process.start(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"), {"notes", "--defaults", path});
    ASSERT_TRUE(process.waitForFinished(600000));
    EXPECT_EQ(process.exitCode(), 0);
    rusage usage{};
    // Counts only children already waited for, so it must come after waitForFinished. It gives the
    // largest peak of them all, not a sum, so a bigger child run earlier by the same process would
    // show here too.
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux gives ru_maxrss in KiB.
    const double peakMiB = usage.ru_maxrss / 1024.0;
    EXPECT_LT(peakMiB, 8 * 100) << "peak resident memory " << peakMiB << " MiB";
    QFile notes(dir.filePath("notes.txt"));
    notes.open(QIODevice::ReadOnly);
    qsizetype lines = 0;
    while (!notes.atEnd()) {
        const QByteArray chunk = notes.read(1 << 20);
        lines += chunk.count('\n');
    }
    // The sample ends with a line break, so each copy adds its own 44 lines.
    EXPECT_EQ(lines, copies * 44);
}

TEST(NoteCommand, PrintsFrequencyMidiAndHex) {
    auto result = runCli({"note", "2G#8"});
    EXPECT_EQ(result.exitCode, 0);
    // C3 is MIDI note 60, so G#8 is 60 + 5 * 12 + 8 = 128, or 80 in hex. It is printed although
    // MIDI notes end at 127.
    EXPECT_EQ(result.out, "2G#8\t13289.75\t128\t80\n");
    EXPECT_EQ(runCli({"note", "4F#2"}).out, "4F#2\t184.997\t54\t36\n");
    EXPECT_EQ(runCli({"note", "2P"}).out, "2P\tpause\n");
    result = runCli({"note", "2H3"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("not a note code"));
    EXPECT_EQ(runCli({"note"}).exitCode, 2);
}

TEST(NoteCommand, PlayMidiSendsTheCalculatorsOneNoteLine) {
    const auto result = runCli({"note", "1C3", "--play", "--midi", "--virtual-clock", "--trace"});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    // program change before the first wait; a little over a step later the mode-1 track's
    // note-off of note 0 and the note; no note-off after it
    EXPECT_EQ(result.out, "1C3\t261.626\t60\t3C\n0 midi C0 00\n101 midi 80 00 00\n"
                          "101 midi 90 3C 64\n405 midi B0 7B 00\n"); // All Notes Off at close
    // the highest notes are shown but not sent
    EXPECT_EQ(runCli({"note", "1B8", "--play", "--midi", "--virtual-clock", "--trace"}).out,
              "1B8\t15804.266\t131\t83\n0 midi C0 00\n101 midi 80 00 00\n");
}

TEST(PlayCommand, OpensTheStoredDeviceWhenNoneIsNamed) {
    // Set in this process for the child runs to inherit.
    qputenv("RUVO_MIDI", "null,trace"); // device 0 sends nowhere, device 1 writes its lines
    QTemporaryDir settings;
    const auto select = runCli({"devices", "--settings", settings.path(), "--select", "1"});
    ASSERT_EQ(select.exitCode, 0) << select.err.constData();
    const auto played = runCli(
        {"play", "--settings", settings.path(), "--midi", "--virtual-clock", "-"}, "\xD0\xB0");
    EXPECT_EQ(played.exitCode, 0) << played.err.constData();
    // "а" is 2E3, and E3 is 60 + 4 = 64, or 40 in hex. The line comes from device 1, as --trace is
    // not given.
    EXPECT_TRUE(played.out.contains("midi 90 40 50")) << played.out.constData();
    // --device wins over the stored index
    EXPECT_FALSE(runCli({"play", "--settings", settings.path(), "--midi", "--virtual-clock",
                         "--device", "0", "-"},
                        "\xD0\xB0")
                     .out.contains("midi"));
    // The environment belongs to the whole process, so the runs of later tests would see these
    // devices too.
    qunsetenv("RUVO_MIDI");
}

TEST(DevicesCommand, SelectRefusesAnIndexWithoutADeviceAndListsThem) {
    QTemporaryDir settings;
    const QString store = settings.path() + QStringLiteral("/Zeda.ini");
    const auto missing = runCli({"devices", "--midi-backends", "null,trace", "--settings",
                                 settings.path(), "--select", "2"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(
        missing.err.contains("no MIDI device 2 to select; the devices are:\n0\tnull\n1\ttrace"))
        << missing.err.constData();
    // A refused index must leave no settings file behind. The check at the end finds the file at
    // this same path, which shows that the name is the right one.
    EXPECT_FALSE(QFile::exists(store));
    // With an empty list even index 0 is refused.
    EXPECT_EQ(runCli({"devices", "--midi-backends", "none", "--settings", settings.path(),
                      "--select", "0"})
                  .exitCode,
              2);
    // the last device and -1 (no device) are stored
    for (const char *index : {"1", "-1"}) {
        const auto stored = runCli({"devices", "--midi-backends", "null,trace", "--settings",
                                    settings.path(), "--select", index});
        EXPECT_EQ(stored.exitCode, 0) << stored.err.constData();
    }
    EXPECT_TRUE(QFile::exists(store));
}

TEST(DevicesCommand, MidiBackendsOptionChoosesTheList) {
    EXPECT_EQ(runCli({"devices", "--midi-backends", "none"}).out, "");
    EXPECT_EQ(runCli({"devices", "--midi-backends", "null,trace"}).out, "0\tnull\n1\ttrace\n");
    const auto bad = runCli({"devices", "--midi-backends", "synth,synth"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("--midi-backends")) << bad.err.constData();
    // without a device MIDI mode is refused before anything plays, as in every command
    const auto silent =
        runCli({"play", "--defaults", "--midi", "--midi-backends", "none", "--virtual-clock", "-"},
               "\xD0\xB0");
    // The arguments are well formed, so this is a failure to open with exit code 1, not a usage
    // error with 2.
    EXPECT_EQ(silent.exitCode, 1) << silent.err.constData();
    EXPECT_TRUE(silent.err.contains("play: MIDI device 0 could not be opened"))
        << silent.err.constData();
}

// ruvo-cli as a front program: the commands that need only the core load none of the device,
// synthesizer, sound file and speech libraries; the others run in the full command line it
// starts in its place (the same process, arguments, input and exit code), found beside it as it
// is installed, and a missing one is reported.

#include "support/process_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ruvo::testing::ProcessRun;
using ruvo::testing::runCli;
using ruvo::testing::RunOptions;
using ruvo::testing::runProcess;

namespace {

const char *const kHeavyLibraries[] = {"libfluidsynth", "librtaudio", "librtmidi", "libjack",
                                       "libsndfile",    "libespeak",  "libebur128"};

/// A run of ruvo-cli with the dynamic linker telling every library it loads (on stderr).
ProcessRun runWithLibrariesShown(const QStringList &args, const QByteArray &input = {}) {
    RunOptions options;
    options.input = input;
    options.environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    return runCli(args, options);
}

TEST(FrontProgram, CoreCommandsLoadNoDeviceOrSoundLibrary) {
    QTemporaryDir settings;
    const QStringList commands[] = {
        {"notes", "--defaults", "-"},
        {"accompaniment", "--defaults", "-"},
        {"table", "--settings", settings.path()},
        {"notes", "--help"},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const ProcessRun run = runWithLibrariesShown(command, "\xD0\xB0");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains("libQt6Core")) << "LD_DEBUG shows the libraries";
        for (const char *library : kHeavyLibraries)
            EXPECT_FALSE(run.err.contains(library)) << library;
    }
}

TEST(FrontProgram, OtherCommandsRunInTheFullCommandLineWithTheirInputAndExitCode) {
    const ProcessRun played = runWithLibrariesShown(
        {"play", "--defaults", "--virtual-clock", "--trace", "-"}, "\xD0\xB0");
    EXPECT_EQ(played.exitCode, 0);
    EXPECT_EQ(played.out, "1 tone 330 250\n") << played.err.left(2000).constData();
    EXPECT_TRUE(played.err.contains("librtaudio")) << "the full command line ran";
    // its usage errors, its help and the program's own help come from it too
    const ProcessRun bad = runCli({"play", "--tempo", "7"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "ruvo-cli: --tempo takes a whole number from 50 to 300, not \"7\"\n");
    const ProcessRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("  devices ")) << help.out.constData();
    const ProcessRun none = runCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.startsWith("Usage: ruvo-cli COMMAND")) << none.err.constData();
}

TEST(FrontProgram, MissingFullCommandLineIsReported) {
    // ruvo-cli alone in a folder of its own: nothing where the full command line belongs
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    const QString alone = dir.filePath(QStringLiteral("bin/ruvo-cli"));
    ASSERT_TRUE(QFile::copy(ruvo::testing::cliPath(), alone));
    RunOptions options;
    options.input = "\xD0\xB0";
    EXPECT_EQ(runProcess(alone, {"notes", "--defaults", "-"}, options).out, "2E3\n");
    const ProcessRun run = runProcess(alone, {"devices"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("ruvo-cli: cannot start " + dir.path().toUtf8() + "/"))
        << run.err.constData();
    EXPECT_TRUE(run.err.endsWith("ruvo-cli-full: No such file or directory\n"))
        << run.err.constData();
    EXPECT_TRUE(run.out.isEmpty());
}

} // namespace

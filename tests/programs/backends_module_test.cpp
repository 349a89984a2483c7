// The window program's backends module (ruvo-backends.so) from the outside: the program links
// none of the libraries the module holds, its help lists the ids the module's backends answer
// to, and a program without its module still shows its windows and says why it is silent.

#include "program_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

/// What ldd says `file` loads, or empty.
QByteArray loadedBy(const QString &file) {
    return runProgram(QStringLiteral("ldd"), {file}).out;
}

/// The window program copied alone into `dir`/bin: no module lies beside it.
QString programWithoutModule(const QTemporaryDir &dir) {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString copy = bin + QStringLiteral("/ruvo");
    if (!QDir().mkpath(bin) || !QFile::copy(windowProgramPath(), copy))
        return {};
    return copy;
}

RunOptions offscreen() {
    RunOptions options;
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    options.environment.remove(QStringLiteral("RUVO_MIDI"));
    return options;
}

TEST(BackendsModule, HoldsTheLibrariesTheWindowProgramStartsWithout) {
    const QByteArray program = loadedBy(windowProgramPath());
    const QByteArray module = loadedBy(QStringLiteral(RUVO_BACKENDS_MODULE));
    ASSERT_TRUE(program.contains("libQt6Widgets.so")) << program.toStdString();
    for (const char *library :
         {"libfluidsynth.so", "librtaudio.so", "librtmidi.so", "libjack.so", "libpulse.so",
          "libasound.so", "libespeak-ng.so", "libsndfile.so"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(program.contains(library));
        EXPECT_TRUE(module.contains(library));
    }
}

TEST(BackendsModule, TheHelpListsTheIdsOfTheModulesBackends) {
    QTemporaryDir dir;
    const QString alone = programWithoutModule(dir);
    ASSERT_FALSE(alone.isEmpty());
    RunOptions noDisplay;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.environment.remove(QLatin1String(name));
    const struct {
        QString program;
        const char *audio;
        const char *midi;
    } cases[] = {
        {windowProgramPath(), "one of auto, pulse, jack, alsa, null.",
         "some of synth,alsa,jack,trace,null, or none."},
        {alone, "one of auto, null.", "some of , or none."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        const RunResult help = runProgram(c.program, {"--help"}, noDisplay);
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        const QByteArray text = help.out.simplified();
        EXPECT_TRUE(text.contains(c.audio)) << help.out.toStdString();
        EXPECT_TRUE(text.contains(c.midi)) << help.out.toStdString();
    }
}

TEST(BackendsModule, TheWindowProgramWithoutItShowsItsWindowsAndSaysWhy) {
    QTemporaryDir dir;
    const QString alone = programWithoutModule(dir);
    ASSERT_FALSE(alone.isEmpty());
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    // it shows its windows, saves their pictures and ends
    const RunResult run = runProgram(
        alone, {"--settings", dir.filePath(QStringLiteral("settings")), "--screenshot", shot},
        offscreen());
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
    // the module's path beside the program, and the system's reason
    const QByteArray expected = "ruvo: cannot load " + dir.path().toUtf8() + "/";
    EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("/ruvo-backends.so: cannot open shared object file"))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count("cannot load"), 1) << "told once";
}

} // namespace
} // namespace ruvo::testing

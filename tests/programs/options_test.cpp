// Both programs on what a careless user gives them: a MIDI device that does not exist, an
// unknown audio API, a RUVO_SOUND_FONT that is no sound font, --help and --version (the window
// program's without a display), and the window program started where no display can be opened.

#include "build_info.h"
#include "program_run.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

// Runs the two built programs as child processes, ruvo-cli through runCli and the window program
// through runProgram, and checks the exit status, stderr and stdout that come back in a RunResult.
// What a run inherits is set through RunOptions, whose environment is edited before the start, so
// that variables of the calling shell do not decide the outcome. Two failure statuses are told
// apart: 2 for an option value or variable that names nothing known, 1 for a device or display
// that cannot be opened. The tests share no state, and one that needs files makes its own
// temporary directory.
TEST(MissingMidiDevice, EveryCommandRefusesItBeforeAnythingPlays) {
    QTemporaryDir dir;
    const QString poem = repeatedFile(dir, "poem.txt", samplePoem());
    const QString patterns = repeatedFile(dir, "patterns.txt", "1071:30..32");
    const struct {
        const char *command;
        QStringList args;
    } cases[] = {
        {"play", {"play", "--defaults", "--midi", poem}},
        {"note", {"note", "1A4", "--play", "--midi"}},
        {"sequence", {"sequence", patterns}},
    };
    // Three commands on two clocks make six runs. The null backend alone makes up the device list,
    // so a real MIDI port of the machine cannot happen to answer to number 50.
    for (const auto &c : cases) {
        for (const char *clock : {"--audio=null", "--virtual-clock"}) {
            SCOPED_TRACE(std::string(c.command) + " " + clock);
            const RunResult run =
                runCli(c.args + QStringList{"--midi-backends", "null", "--device", "50", clock});
            EXPECT_EQ(run.exitCode, 1);
            // The whole of stderr is compared, so an extra warning fails the test too. For the
            // first case it must read "ruvo-cli: play: MIDI device 50 could not be opened (see
            // ruvo-cli devices)" and a newline.
            EXPECT_EQ(run.err, QByteArray("ruvo-cli: ") + c.command +
                                   ": MIDI device 50 could not be opened (see ruvo-cli devices)\n");
            EXPECT_EQ(run.out, "") << "nothing printed, nothing played";
        }
    }
    // the speaker's tones need no MIDI device
    EXPECT_EQ(runCli({"play", "--defaults", "--beep", "--virtual-clock", "--trace",
                      "--midi-backends", "null", "--device", "50", poem})
                  .exitCode,
              0);
}

TEST(UnknownAudioApi, IsRefusedOnEveryClock) {
    // The second id is an empty one: the option is given, but with no characters in its value. It
    // must be refused like an unknown name, not taken as if the option were absent.
    for (const QString &id : {QStringLiteral("bogus"), QString()}) {
        for (const QStringList &command :
             {QStringList{"play", "--defaults", "-"}, QStringList{"note", "1A4", "--play"},
              QStringList{"sequence", "-"}}) {
            for (const QStringList &clock : {QStringList{}, QStringList{"--virtual-clock"},
                                             QStringList{"--virtual-clock", "--trace"}}) {
                SCOPED_TRACE((command + clock).join(u' ').toStdString() + " --audio \"" +
                             id.toStdString() + "\"");
                // The option and its id are two separate arguments, so an empty id still reaches
                // the program as an argument of its own.
                const RunResult run = runCli(command + clock + QStringList{"--audio", id});
                EXPECT_EQ(run.exitCode, 2);
                EXPECT_TRUE(run.err.startsWith("ruvo-cli: --audio takes one of auto, "))
                    << run.err.toStdString();
                // Together with the check above, this pins the two ends of the message, "auto"
                // first and "null" last before the quoted id, and leaves the names between them
                // open. The next test compares the full list.
                EXPECT_TRUE(run.err.contains(", null, not \"" + id.toUtf8() + "\"\n"))
                    << run.err.toStdString();
                EXPECT_EQ(run.out, "");
            }
        }
    }
    // Qt's offscreen platform needs no display. Without it, a machine with no display could end
    // the window program with status 1 before the option is judged.
    RunOptions offscreen;
    offscreen.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const RunResult window = runProgram(windowProgramPath(), {"--audio", "bogus"}, offscreen);
    EXPECT_EQ(window.exitCode, 2);
    EXPECT_TRUE(window.err.contains("ruvo: --audio takes one of auto, "))
        << window.err.toStdString();
}

TEST(UnknownBackendOrApi, IsRefusedWhateverTheOtherOptionsSay) {
    // an id the table does not hold, from the option or from the environment, is refused
    // where nothing would use it too: on the virtual clock, into the tracer, with no --play
    const struct {
        // Names the choice in the trace of a failed check; the run itself does not use it.
        const char *what;
        QStringList option; ///< empty: from RUVO_MIDI
        // The complete stderr expected, final newline included. A backend or audio API added to
        // the program's table, or put in another order, has to be changed here as well.
        const char *message;
    } choices[] = {
        {"--midi-backends",
         {"--midi-backends", "bogus"},
         "ruvo-cli: --midi-backends takes \"none\" or a list of synth,alsa,jack,trace,null, not "
         "\"bogus\"\n"},
        {"RUVO_MIDI",
         {},
         "ruvo-cli: RUVO_MIDI takes \"none\" or a list of synth,alsa,jack,trace,null, not "
         "\"bogus\"\n"},
        {"--audio",
         {"--audio", "bogus"},
         "ruvo-cli: --audio takes one of auto, pulse, jack, alsa, null, not \"bogus\"\n"},
    };
    for (const auto &choice : choices) {
        RunOptions options;
        // An empty option list marks the case that comes from the environment. In the other cases
        // the variable is removed, since a value inherited from the shell could be refused in its
        // own right and give another message.
        if (choice.option.isEmpty())
            options.environment.insert(QStringLiteral("RUVO_MIDI"), QStringLiteral("bogus"));
        else
            options.environment.remove(QStringLiteral("RUVO_MIDI"));
        for (const QStringList &command :
             {QStringList{"play", "--defaults", "--midi", "-"},
              QStringList{"play", "--defaults", "--beep", "-"}, QStringList{"note", "1A4"},
              QStringList{"note", "1A4", "--play", "--midi"}, QStringList{"sequence", "-"}}) {
            // Five commands on four clocks give 20 runs for each of the first two choices. The
            // --audio choice has 15, because the combinations with --audio=null are passed over
            // below.
            for (const QStringList &clock : {QStringList{}, QStringList{"--virtual-clock"},
                                             QStringList{"--virtual-clock", "--trace"},
                                             QStringList{"--trace", "--audio=null"}}) {
                // These runs would hold --audio twice, once valid and once not. contains()
                // compares whole elements, so "--audio" matches the third choice's option but not
                // the clock's "--audio=null", which needs its own check.
                if (choice.option.contains(QStringLiteral("--audio")) &&
                    clock.contains(QStringLiteral("--audio=null")))
                    continue;
                SCOPED_TRACE((command + clock).join(u' ').toStdString() + " " + choice.what);
                // For the RUVO_MIDI case the option adds nothing to the arguments; the bad id
                // arrives through options.
                const RunResult run = runCli(command + clock + choice.option, options);
                EXPECT_EQ(run.exitCode, 2);
                EXPECT_EQ(run.err, choice.message);
                EXPECT_EQ(run.out, "") << "nothing printed, nothing played";
            }
        }
    }
}

/// The sound fonts a user may set by mistake, and why each is refused.
struct RefusedFont {
    QString path;
    // Stands word for word between the parentheses of the program's message.
    const char *reason;
};

// The first path is never created, the second is the directory itself, and the third is a poem
// under a sound font's suffix, which shows that the name alone does not get a file accepted. The
// test below takes front() for its "no such file" case, so the missing font must stay first. Each
// call writes poem.sf2 again.
std::vector<RefusedFont> refusedFonts(const QTemporaryDir &dir) {
    return {{dir.filePath(QStringLiteral("missing.sf2")), "no such file"},
            {dir.path(), "a directory"},
            {repeatedFile(dir, "poem.sf2", samplePoem()), "not a sound font"}};
}

// Builds the environment for both programs: the offscreen platform is there for the window
// program, and RUVO_MIDI is removed so that the backends come from the command line alone.
RunOptions withSoundFont(const QString &path) {
    RunOptions options;
    options.environment.insert(QStringLiteral("RUVO_SOUND_FONT"), path);
    options.environment.remove(QStringLiteral("RUVO_MIDI"));
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return options;
}

TEST(RefusedSoundFont, IsNamedWithTheFontUsedInstead) {
    QTemporaryDir dir;
    for (const RefusedFont &font : refusedFonts(dir)) {
        SCOPED_TRACE(font.path.toStdString());
        // Ends in "; " because the rest of the sentence depends on the machine, as the two endings
        // accepted below show.
        const QByteArray refusal =
            "RUVO_SOUND_FONT: " + font.path.toUtf8() + " is refused (" + font.reason + "); ";
        // every command whose device list holds the synthesizer says it; one without does not
        const RunResult devices =
            runCli({"devices", "--midi-backends", "synth,null"}, withSoundFont(font.path));
        EXPECT_EQ(devices.exitCode, 0);
        EXPECT_TRUE(devices.err.startsWith("ruvo-cli: " + refusal)) << devices.err.toStdString();
        // With a usable font installed, the message goes on with its absolute path, hence the
        // slash; with none, it says that the synthesizer is silent.
        EXPECT_TRUE(devices.err.contains("the built-in synthesizer uses /") ||
                    devices.err.contains("the built-in synthesizer is silent"))
            << devices.err.toStdString();
        // Compared with the stderr of devices instead of a fixed text, so the check holds
        // whichever ending this machine gives. It also shows that note adds nothing of its own to
        // stderr.
        EXPECT_EQ(
            runCli({"note", "1A4", "--play", "--virtual-clock", "--midi-backends", "synth,null"},
                   withSoundFont(font.path))
                .err,
            devices.err);
        EXPECT_EQ(runCli({"devices", "--midi-backends", "null"}, withSoundFont(font.path)).err, "");
    }
    // the window program says the same when it starts (here for its screenshots, then it ends)
    const RefusedFont missing = refusedFonts(dir).front();
    // The settings folder inside the temporary directory and the null audio API keep the user's
    // own settings and sound output out of this run.
    const RunResult window = runProgram(windowProgramPath(),
                                        {"--settings", dir.filePath(QStringLiteral("settings")),
                                         "--audio", "null", "--midi-backends", "synth,null",
                                         "--screenshot", dir.filePath(QStringLiteral("shot.png"))},
                                        withSoundFont(missing.path));
    EXPECT_EQ(window.exitCode, 0) << window.err.toStdString();
    EXPECT_TRUE(window.err.contains("ruvo: RUVO_SOUND_FONT: " + missing.path.toUtf8() +
                                    " is refused (no such file); "))
        << window.err.toStdString();
}

TEST(WindowProgram, AnswersHelpAndVersionWithoutADisplay) {
    RunOptions noDisplay;
    // QT_QPA_PLATFORM goes too: with a value such as offscreen inherited, the program could start
    // without a display and the test would prove nothing. Qt ends a process whose QApplication
    // finds no usable platform, so status 0 here means that the answer does not depend on one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.environment.remove(QLatin1String(name));
    for (const char *help : {"--help", "-h"}) {
        const RunResult run = runProgram(windowProgramPath(), {help}, noDisplay);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("Usage: ")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("--settings <DIR>")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("--audio <ID>")) << run.out.toStdString();
    }
    for (const char *flag : {"--version", "-v"}) {
        const RunResult version = runProgram(windowProgramPath(), {flag}, noDisplay);
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, QByteArray("ruvo ") + kVersion + '\n');
    }
}

/// A display number that no X server on this machine serves.
QString unservedDisplay() {
    // A local X server with number N keeps its socket at /tmp/.X11-unix/XN. The search goes up
    // from 90 to the first number without one: if X90 and X91 exist, the result is ":92".
    int number = 90;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

TEST(WindowProgram, WithoutADisplaySaysSoAndEndsWithStatusOne) {
    const QString unserved = unservedDisplay();
    const QByteArray advice = "the window needs one. ruvo-cli converts, plays and exports a poem "
                              "without a display (see ruvo-cli --help).\n";
    const struct {
        const char *situation;
        // Pairs of variable and value; an empty list leaves all three display variables unset.
        QList<std::pair<QString, QString>> set; ///< over an environment without a display
        QByteArray saysAtTheEnd;
    } cases[] = {
        {"nothing names a display",
         {},
         "ruvo: no display found (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set): " +
             advice},
        {"DISPLAY names one that no server serves",
         {{"DISPLAY", unserved}},
         "ruvo: no display could be opened (DISPLAY=\"" + unserved.toUtf8() +
             "\", WAYLAND_DISPLAY unset): " + advice},
        {"the X11 platform is chosen with no display",
         {{"QT_QPA_PLATFORM", "xcb"}},
         "ruvo: no display could be opened (DISPLAY unset, WAYLAND_DISPLAY unset): " + advice},
    };
    // One folder serves all three runs and keeps the user's real settings out of them.
    QTemporaryDir settings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        RunOptions options;
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            options.environment.remove(QLatin1String(name));
        // Must follow the removal above, which would otherwise take away the DISPLAY or
        // QT_QPA_PLATFORM that the case sets.
        for (const auto &[name, value] : c.set)
            options.environment.insert(name, value);
        const RunResult run =
            runProgram(windowProgramPath(), {"--settings", settings.path()}, options);
        // Qt's own answer to a platform that cannot start is to abort, which would show here as a
        // crash. Status 1 without a crash means that the program ended in its own way.
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1);
        // Other lines may come before the message, but nothing may follow the advice. With number
        // 90 free, the second case ends with: ruvo: no display could be opened (DISPLAY=":90",
        // WAYLAND_DISPLAY unset): and then the advice.
        EXPECT_TRUE(run.err.endsWith(c.saysAtTheEnd)) << run.err.toStdString();
        // The word belongs to Qt's own message about a platform plugin that fails to load, which
        // suggests reinstalling the application and would mislead someone who merely lacks a
        // display.
        EXPECT_FALSE(run.err.contains("Reinstalling")) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}

// the manual page's version line comes from here: the one of this build, nothing after it
TEST(CommandLineProgram, AnswersVersionWithTheBuildsVersion) {
    for (const char *flag : {"--version", "-v"}) {
        const RunResult version = runCli({flag});
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        // The whole output is one line made of the program's name, a space and kVersion, so
        // anything added to it, even a second line, fails here.
        EXPECT_EQ(version.out, QByteArray("ruvo-cli ") + kVersion + '\n');
        EXPECT_EQ(version.err, QByteArray());
    }
    // Pins the wording of the help text as well: a rephrased --version entry has to be changed
    // here too.
    EXPECT_TRUE(runCli({"--help"}).out.contains("\"ruvo-cli --version\" the version"));
}

} // namespace
} // namespace ruvo::testing

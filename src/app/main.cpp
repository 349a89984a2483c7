// ruvo: the window program. It opens the main window; closing it ends the program, and so do
// SIGTERM, SIGHUP and SIGINT (a desktop session ending, a terminal closed or its Ctrl-C), as a
// click on the window's close button would.
#include "app/window/backends_loader.h"
#include "app/window/display_check.h"
#include "app/window/lazy_backends.h"
#include "build_info.h"
#include "files/file_update.h"
#include "files/problem_text.h"
#include "files/safe_file.h"
#include "platform/audio/library_leaks.h"
#include "platform/realtime/address_space_limit.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/realtime/stop_signals.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "ui/main_window.h"
#include "ui/painting_threads.h"
#include "ui/score_window.h"
#include "ui/settings_window_instance.h"
#include "ui/translations.h"
#include "ui/vowel_table_source.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#if defined(__SANITIZE_ADDRESS__)
// The leak check finds its hooks in the program, not in the backends module that holds the
// audio output and the MIDI ports whose libraries' leaks it skips.
// weak: a program that links another of these hooks takes one of them, all alike
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
    return ruvo::kLibraryLeakSuppressions;
}
extern "C" __attribute__((weak)) const char *__lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

/// The address space the windows take as they start and draw the first time beyond what the
/// program holds before them, with room to spare: 42 MiB, measured on the sample poem.
constexpr std::size_t kWindowStartBytes = std::size_t(64) << 20;

/// What the command line chose. The audio API is kept for the melody's tones.
struct ProgramOptions {
    QString settingsFolder;
    QString audioId;
    QString midiBackends; ///< empty: RUVO_MIDI, else the default list
    QString screenshotFile;
    QString poemFile;       ///< opened into the window; empty: the sample poem
    bool showScore = false; ///< the poem converted and its score window shown
};

/// FILE with "-" + `suffix` before its extension.
QString screenshotFile(const QString &file, const QString &suffix) {
    const QString tag = u'-' + suffix;
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > file.lastIndexOf(u'/') ? file.left(dot) + tag + file.mid(dot) : file + tag;
}

/// Saves what the screen shows of `widget`'s window, frame included, as every file is saved.
bool saveWindowImage(QWidget *widget, const QString &file) {
    QScreen *screen = widget->screen();
    if (!screen)
        return false;
    const QRect frame = widget->frameGeometry();
    const QPixmap image =
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ruvo::Problem error;
    const bool saved = ruvo::files::saveFile(
        file, [&image](QIODevice &out, ruvo::Problem *) { return image.save(&out, "PNG"); },
        &error);
    if (!saved)
        std::fprintf(stderr, "ruvo: %s\n", qPrintable(ruvo::files::englishText(error)));
    return saved;
}

/// The score window into `file` once its score is engraved, then `done` with whether it was
/// saved. Unless `ruvo --score` showed it already, the poem is converted for it first.
void takeScoreScreenshot(ruvo::ui::Form1 &window, const QString &file,
                         const std::function<void(bool)> &done) {
    if (!window.scoreWindow()) {
        window.command1Click();
        window.showScoreWindow();
    }
    ruvo::ui::ScoreWindow *score = window.scoreWindow();
    const auto save = [score, file, done] {
        // drawn on the screen first
        QTimer::singleShot(700, score, [score, file, done] { done(saveWindowImage(score, file)); });
    };
    if (!score->engraving())
        save();
    else
        QObject::connect(score, &ruvo::ui::ScoreWindow::scoreShown, score, save,
                         Qt::SingleShotConnection);
}

/// Once the windows have been drawn: the main window into `file`, the about, settings and
/// score windows beside it, then the program ends.
void takeScreenshots(ruvo::ui::Form1 &window, ruvo::ui::SettingsWindowInstance &settings,
                     const QString &file) {
    QTimer::singleShot(700, &window, [&window, &settings, file] {
        const bool saved = saveWindowImage(&window, file);
        window.spravkaClick();
        QTimer::singleShot(700, &window, [&window, &settings, file, saved] {
            QWidget *about = window.findChild<QWidget *>(QStringLiteral("Form3"));
            const bool aboutSaved =
                about && saveWindowImage(about, screenshotFile(file, QStringLiteral("about")));
            if (about)
                about->close();
            settings.showWindow();
            QTimer::singleShot(700, &window, [&window, &settings, file, saved, aboutSaved] {
                const bool settingsSaved =
                    settings.form() &&
                    saveWindowImage(settings.form(),
                                    screenshotFile(file, QStringLiteral("settings")));
                if (settings.form())
                    settings.form()->close();
                const bool othersSaved = saved && aboutSaved && settingsSaved;
                takeScoreScreenshot(window, screenshotFile(file, QStringLiteral("score")),
                                    [othersSaved](bool scoreSaved) {
                                        QCoreApplication::exit(othersSaved && scoreSaved ? 0 : 1);
                                    });
            });
        });
    });
}

void setProgramNames() {
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    // No display name: Qt would add it to every window title, and the titles are the windows'
    // own captions.
    QCoreApplication::setApplicationVersion(QLatin1String(ruvo::kVersion));
}

/// The ids the help text lists, from the backends' own tables (in the backends module).
struct BackendIds {
    QStringList audio;
    QStringList midi;
};

void declareOptions(QCommandLineParser &parser, const BackendIds &ids) {
    parser.setApplicationDescription(QStringLiteral("Ruvo: music from a stressed Russian poem."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Keep the settings in folder DIR instead of the user's "
                                     "configuration folder."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("audio"),
         QStringLiteral("Audio API: one of %1.").arg(ids.audio.join(QStringLiteral(", "))),
         QStringLiteral("ID")});
    parser.addOption(
        {QStringLiteral("midi-backends"),
         QStringLiteral("MIDI backends of the device list, in order: some of %1, or none.")
             .arg(ids.midi.join(u',')),
         QStringLiteral("LIST")});
    parser.addOption(
        {QStringLiteral("screenshot"),
         QStringLiteral(
             "Save the main window as PNG FILE (and the about, settings and score windows "
             "beside it), then quit."),
         QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("score"),
                      QStringLiteral("Convert the poem (of FILE, if given) and show its score.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A text file whose poem the window opens with."),
                                 QStringLiteral("[FILE]"));
}

/// --help and --version need no display: they are answered before the window toolkit starts,
/// which fails without one. Qt prints the text and ends the program; nothing happens when
/// neither is asked for (or the command line has a mistake, which the full parse reports).
void answerHelpOrVersion(int argc, char **argv) {
    const auto asks = [](const char *argument) {
        for (const char *flag : {"-h", "--help", "-v", "--version"})
            if (std::strcmp(argument, flag) == 0)
                return true;
        return false;
    };
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = asks(argv[i]);
    if (!asked)
        return;
    QCoreApplication core(argc, argv);
    setProgramNames();
    ruvo::BackendsLoader loader;
    const ruvo::BackendsModule &module = loader.module();
    QCommandLineParser parser;
    declareOptions(parser, {module.audioChoiceIds(), module.midiBackendIds()});
    if (!parser.parse(QCoreApplication::arguments()))
        return;
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
}

/// The options, or the exit code after a mistake was reported. An audio API or a MIDI backend
/// list is checked by the backends module, which is opened for it.
std::variant<ProgramOptions, int> parseOptions(const QApplication &app,
                                               ruvo::BackendsLoader &loader) {
    QCommandLineParser parser;
    // --help was answered before the window toolkit started, with the ids listed
    declareOptions(parser, {});
    parser.process(app);
    ProgramOptions options;
    options.settingsFolder = parser.isSet(QStringLiteral("settings"))
                                 ? parser.value(QStringLiteral("settings"))
                                 : ruvo::IniSettingsStore::defaultFolder();
    if (options.settingsFolder.isEmpty()) {
        std::fprintf(stderr, "ruvo: %s\n",
                     qPrintable(ruvo::IniSettingsStore::noDefaultFolderReason()));
        return 2;
    }
    options.audioId = parser.isSet(QStringLiteral("audio")) ? parser.value(QStringLiteral("audio"))
                                                            : QStringLiteral("auto");
    if (options.audioId != u"auto" && !loader.module().audioChoiceIds().contains(options.audioId)) {
        std::fprintf(stderr, "ruvo: --audio takes one of %s, not \"%s\"\n",
                     qPrintable(loader.module().audioChoiceIds().join(QStringLiteral(", "))),
                     qPrintable(options.audioId));
        return 2;
    }
    options.screenshotFile = parser.value(QStringLiteral("screenshot"));
    options.showScore = parser.isSet(QStringLiteral("score"));
    if (!parser.positionalArguments().isEmpty())
        options.poemFile = parser.positionalArguments().constFirst();
    options.midiBackends = parser.isSet(QStringLiteral("midi-backends"))
                               ? parser.value(QStringLiteral("midi-backends"))
                               : qEnvironmentVariable("RUVO_MIDI");
    if (!options.midiBackends.isEmpty() &&
        !loader.module().isMidiBackendList(options.midiBackends)) {
        std::fprintf(stderr, "ruvo: --midi-backends takes \"none\" or a list of %s\n",
                     qPrintable(loader.module().midiBackendIds().join(u',')));
        return 2;
    }
    return options;
}

/// Runs `then` once, from the event loop, after `window` was painted the first time: its
/// picture has gone to the screen by then.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget &window, std::function<void()> then)
        : QObject(&window), m_then(std::move(then)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

/// A stop signal closes the main window as its close button does: the run in progress stops,
/// the MIDI device closes with All Notes Off, and nothing is saved that a close would not save.
void closeOnStopSignals(QWidget &window, const ruvo::StopSignals &stop) {
    if (stop.readFd() < 0)
        return;
    auto *notifier = new QSocketNotifier(stop.readFd(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        // the pipe stays readable: once is enough
        notifier->setEnabled(false);
        window.close();
    });
}

/// fontconfig's configuration and font cache, read on a thread of their own while the window
/// toolkit starts: Qt's font database comes from them, and the window's first caption would
/// wait for them. fontconfig is thread-safe; Qt's own FcInit finds them read. Without a thread
/// Qt reads them when it needs them.
std::jthread readFontConfigurationAhead() {
    try {
        return std::jthread([] { FcInit(); });
    } catch (const std::system_error &) {
        return {};
    }
}

/// Once the backends are made, XO opens its device (the window's load left it closed), unless
/// a command that plays opened it already.
void openSequencerOnceMade(ruvo::ui::Form1 &window, const ruvo::BackendsLoader &backends) {
    if (backends.madeFd() < 0)
        return; // a command that plays opens it
    auto *notifier = new QSocketNotifier(backends.madeFd(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        // the pipe stays readable: once is enough
        notifier->setEnabled(false);
        window.openSequencer();
    });
}

/// The program from its options to the end of its main loop; returns the exit code.
int runProgram(int argc, char **argv) {
    // First, so that it outlives the windows and the devices that it stops.
    ruvo::StopSignals stop;
    const std::jthread fontConfiguration = readFontConfigurationAhead();
    // The menu bar stays in the window, whose fixed size counts it, even where the desktop
    // offers a global menu; and the window does not wait for D-Bus to ask about one.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    setProgramNames();
    QApplication::setDesktopFileName(QStringLiteral("ruvo"));
    // The backends (audio, MIDI devices, synthesizer, stress marks, export) outlive the
    // windows that use them.
    ruvo::BackendsLoader backends;
    const std::variant<ProgramOptions, int> parsed = parseOptions(app, backends);
    if (const int *exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    if (const QString problem = ruvo::ui::startPaintingThreads(); !problem.isEmpty()) {
        std::fprintf(stderr, "ruvo: %s\n", qPrintable(problem));
        return 1;
    }
    // Qt's painting and FreeType do not survive memory running out (a glyph that did not load
    // is drawn through a null pointer): the windows start only with room for them.
    if (!ruvo::addressSpaceFree(kWindowStartBytes)) {
        std::fprintf(stderr,
                     "ruvo: out of memory: the address-space limit leaves less than the %zu MiB "
                     "the windows need\n",
                     kWindowStartBytes >> 20);
        return 1;
    }
    const ProgramOptions &options = *std::get_if<ProgramOptions>(&parsed);
    const std::unique_ptr<QTranslator> qtTexts = ruvo::ui::loadQtTranslations(QLocale());
    if (qtTexts)
        QApplication::installTranslator(qtTexts.get());

    // One audio stream for the speaker's tones and the built-in synthesizer; it opens at the
    // first sound. After a stop signal the waits of a run end at once, so that the window
    // closes at the run's next step.
    backends.setOptions(
        {options.audioId, options.midiBackends, qEnvironmentVariable("RUVO_SOUND_FONT"), &stop});
    ruvo::LazyToneSink tones(backends);
    ruvo::RealtimeSoundServices services(&tones);
    services.setStopSignals(&stop);
    ruvo::LazyMidiOutput midi(backends);
    ruvo::LazyMusicExport exports(backends);
    ruvo::LazySongSinger singer(backends);
    ruvo::LazySoundOutputStatus soundOutput(backends);

    ruvo::IniSettingsStore store(options.settingsFolder);
    // The settings window holds the vowel table. Its sequencer XO1 gets a MIDI output of its
    // own: opening a device of one output closes the device that output had open.
    ruvo::ui::Form2Context settingsContext{
        store, [&backends] { return backends.backends().makeMidiOutput(); }, services,
        std::make_shared<ruvo::MillisecondSleepStepTiming>()};
    // a run that should sound says once why it is silent
    settingsContext.soundOutput = &soundOutput;
    ruvo::ui::SettingsWindowInstance settingsWindow(settingsContext);
    ruvo::ui::Form1Context context{services, settingsWindow, midi, &store,
                                   [&backends] { return backends.backends().makeStressSource(); }};
    context.exports = &exports;
    context.singer = &singer;
    context.soundOutput = &soundOutput;
    // XO opens its device once the backends are there, after the window's first picture.
    context.openDeviceAtLoad = false;
    ruvo::ui::Form1 window(std::move(context));
    settingsWindow.setParentWindow(&window);
    window.setStressExceptionsFolder(options.settingsFolder);
    QObject::connect(&window, &ruvo::ui::Form1::settingsWindowRequested, &settingsWindow,
                     &ruvo::ui::SettingsWindowInstance::showWindow);
    window.xo().setStepTiming(std::make_shared<ruvo::RealtimeStepTiming>());
    // After the window's first picture its backends are made on a thread; XO then opens its
    // device as the window's load would have.
    new AfterFirstPaint(window, [&backends] { backends.makeInBackground(); });
    openSequencerOnceMade(window, backends);
    window.show();
    const bool poemOpened = options.poemFile.isEmpty() || window.openPoem(options.poemFile);
    if (options.showScore)
        // from the event loop: the conversion lets the window's events run; a poem file that
        // did not open is not stood in for by the text the window had
        QTimer::singleShot(0, &window, [&window, poemOpened] {
            if (poemOpened)
                window.command1Click();
            window.showScoreWindow();
        });
    closeOnStopSignals(window, stop);
    if (!options.screenshotFile.isEmpty())
        takeScreenshots(window, settingsWindow, options.screenshotFile);
    return QApplication::exec();
}

/// runProgram(), or "ruvo: out of memory" or "ruvo: cannot start a thread: REASON" and status
/// 1 when what the program needs to go on could not be had (a library that lets memory running
/// out through, a thread that the system refuses where nothing can do without it).
int runOrTellWhyNot(int argc, char **argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("ruvo: out of memory\n", stderr);
    } catch (const std::system_error &error) {
        std::fprintf(stderr, "ruvo: %s%s\n",
                     error.code() == std::errc::resource_unavailable_try_again
                         ? "cannot start a thread: "
                         : "",
                     error.code().message().c_str());
    }
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    ruvo::files::failWritesPastTheSizeLimit();
    ruvo::shareTheHeapUnderAnAddressSpaceLimit();
    answerHelpOrVersion(argc, argv);
    if (!ruvo::app::displayNamed(argc, argv))
        return 1;
    ruvo::app::endQuietlyWhenNoDisplayOpens();
    const int code = runOrTellWhyNot(argc, argv);
    // Closed by a stop signal, the program ends as that signal ends it, now that the windows
    // and the devices are gone.
    if (const int signal = ruvo::StopSignals::caught())
        return ruvo::StopSignals::endBy(signal);
    return code;
}

// ruvo: the window program. It opens the main window; closing it ends the program.
#include "build_info.h"
#include "files/file_update.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/espeak/espeak_stress_source.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/settings/ini_settings_store.h"
#include "sequencer/out.h"
#include "ui/main_window.h"
#include "ui/settings_window_instance.h"
#include "ui/translations.h"
#include "ui/vowel_table_source.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

/// What the command line chose. The audio API is kept for the melody's tones.
struct ProgramOptions {
    QString settingsFolder;
    QString audioId;
    QString midiBackends; ///< empty: RUVO_MIDI, else the default list
    QString screenshotFile;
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
    QString error;
    const bool saved = ruvo::files::saveFile(
        file, [&image](QIODevice &out, QString *) { return image.save(&out, "PNG"); }, &error);
    if (!saved)
        std::fprintf(stderr, "ruvo: %s\n", qPrintable(error));
    return saved;
}

/// Once the windows have been drawn: the main window into `file`, the about window beside
/// it, then the program ends.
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
            QTimer::singleShot(700, &window, [&settings, file, saved, aboutSaved] {
                const bool settingsSaved =
                    settings.form() &&
                    saveWindowImage(settings.form(),
                                    screenshotFile(file, QStringLiteral("settings")));
                QCoreApplication::exit(saved && aboutSaved && settingsSaved ? 0 : 1);
            });
        });
    });
}

ProgramOptions parseOptions(const QApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ruvo: music from a stressed Russian poem."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Keep the settings in folder DIR instead of the user's "
                                     "configuration folder."),
                      QStringLiteral("DIR")});
    // the ids come from the backends' own tables
    parser.addOption({QStringLiteral("audio"),
                      QStringLiteral("Audio API: one of %1.")
                          .arg(ruvo::AudioOutput::choiceIds().join(QStringLiteral(", "))),
                      QStringLiteral("ID")});
    parser.addOption(
        {QStringLiteral("midi-backends"),
         QStringLiteral("MIDI backends of the device list, in order: some of %1, or none.")
             .arg(ruvo::MachineMidiOptions::knownBackendIds().join(u',')),
         QStringLiteral("LIST")});
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save the main window as PNG FILE (and the about window "
                                     "beside it), then quit."),
                      QStringLiteral("FILE")});
    parser.process(app);
    ProgramOptions options;
    options.settingsFolder = parser.isSet(QStringLiteral("settings"))
                                 ? parser.value(QStringLiteral("settings"))
                                 : ruvo::IniSettingsStore::defaultFolder();
    options.audioId = parser.isSet(QStringLiteral("audio")) ? parser.value(QStringLiteral("audio"))
                                                            : QStringLiteral("auto");
    options.screenshotFile = parser.value(QStringLiteral("screenshot"));
    options.midiBackends = parser.isSet(QStringLiteral("midi-backends"))
                               ? parser.value(QStringLiteral("midi-backends"))
                               : qEnvironmentVariable("RUVO_MIDI");
    return options;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ruvo"));
    // No display name: Qt would add it to every window title, and the titles are the windows'
    // own captions.
    QApplication::setApplicationVersion(QLatin1String(ruvo::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("ruvo"));
    const ProgramOptions options = parseOptions(app);
    const std::unique_ptr<QTranslator> qtTexts = ruvo::ui::loadQtTranslations(QLocale());
    if (qtTexts)
        QApplication::installTranslator(qtTexts.get());

    // One audio stream for the speaker's tones and the built-in synthesizer; it opens at the
    // first sound.
    const auto audio = std::make_shared<ruvo::AudioOutput>(options.audioId);
    ruvo::AudioToneSink tones(*audio);
    ruvo::RealtimeSoundServices services(&tones);
    ruvo::MachineMidiOptions midiOptions;
    midiOptions.audio = audio;
    midiOptions.soundFont = qEnvironmentVariable("RUVO_SOUND_FONT");
    if (!options.midiBackends.isEmpty()) {
        const auto backends = ruvo::MachineMidiOptions::parseBackendList(options.midiBackends);
        if (!backends) {
            std::fprintf(stderr, "ruvo: --midi-backends takes \"none\" or a list of %s\n",
                         qPrintable(ruvo::MachineMidiOptions::knownBackendIds().join(u',')));
            return 2;
        }
        midiOptions.backends = *backends;
    }
    const auto midi = ruvo::makeMachineMidiOutput(midiOptions);

    ruvo::IniSettingsStore store(options.settingsFolder);
    // The settings window holds the vowel table. Its sequencer XO1 gets a MIDI output of its
    // own: opening a device of one output closes the device that output had open.
    ruvo::ui::Form2Context settingsContext{
        store, [midiOptions] { return ruvo::makeMachineMidiOutput(midiOptions); }, services,
        std::make_shared<ruvo::MillisecondSleepStepTiming>()};
    ruvo::ui::SettingsWindowInstance settingsWindow(settingsContext);
    ruvo::ui::Form1 window({services, settingsWindow, *midi, &store,
                            [] { return std::make_unique<ruvo::EspeakStressSource>(); }});
    settingsWindow.setParentWindow(&window);
    window.setStressExceptionsFolder(options.settingsFolder);
    QObject::connect(&window, &ruvo::ui::Form1::settingsWindowRequested, &settingsWindow,
                     &ruvo::ui::SettingsWindowInstance::showWindow);
    window.xo().setStepTiming(std::make_shared<ruvo::RealtimeStepTiming>());
    window.show();
    if (!options.screenshotFile.isEmpty())
        takeScreenshots(window, settingsWindow, options.screenshotFile);
    return QApplication::exec();
}

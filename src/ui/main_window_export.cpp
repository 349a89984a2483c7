// List1's context menu: the melody and the auto-composition saved as MIDI or sound files, the
// melody also as a MusicXML score.

#include "export/music_export.h"
#include "ui/background_export.h"
#include "ui/dialog_folders.h"
#include "ui/main_window.h"
#include "ui/problem_text.h"
#include "ui/save_path_dialog.h"
#include "ui/vowel_table_source.h"

#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace ruvo::ui {

namespace {

const QString kMidiFilter = QStringLiteral("MIDI (*.mid)");
const QString kMusicXmlFilter = QStringLiteral("MusicXML (*.musicxml *.mxl)");
/// Every sound file `exports` writes, WAV first.
QString soundFilter(MusicExport &exports) {
    QStringList filters;
    for (const SoundFileKind &kind : exports.soundFileKinds())
        filters << QStringLiteral("%1 (*.%2)").arg(kind.name, kind.suffix);
    return filters.join(QStringLiteral(";;"));
}

WavOptions wavOptionsOf(const ExportControl &control) {
    WavOptions wav;
    wav.progress = control.progress;
    wav.cancelled = control.cancelled;
    wav.waitingForFile = control.waitingForFile;
    return wav;
}

} // namespace

QMenu *Form1::createList1ContextMenu() {
    auto *menu = new QMenu(this);
    const bool haveNotes = !noteList().isEmpty() && m_exports;
    auto add = [&](const char *name, const QString &caption, const QString &filter,
                   const QString &suggested, bool enabled, bool melody, DialogFileKind kind) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        // Queued: the save yields to the event loop (reading the vowel table may make and load
        // the settings window), and the menu, closed by the click, is deleted by the first
        // yield that runs posted events. Run from the menu's own mouse event, that deletion
        // would pull the menu away under the event still being delivered to it.
        connect(
            action, &QAction::triggered, this,
            [this, caption, filter, suggested, melody, kind] {
                const QString folder = m_folders->folderFor(kind);
                const QString path =
                    m_askSavePath
                        ? m_askSavePath(caption, filter, suggested, folder)
                        : askSavePath(this, caption, QDir(folder).filePath(suggested), filter);
                if (path.isEmpty())
                    return;
                const QPointer<Form1> alive(this);
                const bool saved = melody ? saveMelody(path) : saveAutoComposition(path);
                if (saved && alive)
                    rememberFolder(kind, path);
            },
            Qt::QueuedConnection);
    };
    add("SaveMelodyMidi", QStringLiteral("Сохранить мелодию как MIDI…"), kMidiFilter,
        QStringLiteral("мелодия.mid"), haveNotes, true, DialogFileKind::Midi);
    // the sound file's format follows the name's extension (WAV, FLAC, Ogg Vorbis, Opus, MP3)
    add("SaveMelodyWav", QStringLiteral("Сохранить мелодию как звук…"),
        m_exports ? soundFilter(*m_exports) : QString(), QStringLiteral("мелодия.wav"), haveNotes,
        true, DialogFileKind::Sound);
    add("SaveMelodyMusicXml", QStringLiteral("Сохранить мелодию как MusicXML…"), kMusicXmlFilter,
        QStringLiteral("мелодия.musicxml"), haveNotes, true, DialogFileKind::Score);
    add("SaveAutoCompositionMidi", QStringLiteral("Сохранить автокомпозицию как MIDI…"),
        kMidiFilter, QStringLiteral("автокомпозиция.mid"), haveNotes && designEnabled(m_command5),
        false, DialogFileKind::Midi);
    menu->addSeparator();
    addSongItems(menu);
    menu->addSeparator();
    // Queued as the saves are: the window it shows outlives the menu.
    QAction *score = menu->addAction(QStringLiteral("Показать ноты"));
    score->setObjectName(QStringLiteral("ShowScore"));
    score->setShortcut(QKeySequence(Qt::Key_F7));
    score->setShortcutContext(Qt::WidgetShortcut);
    connect(score, &QAction::triggered, this, &Form1::showScoreWindow, Qt::QueuedConnection);
    return menu;
}

bool Form1::saveMelody(const QString &path) {
    if (!m_exports)
        return false;
    const MelodySettings settings = melodySettings();
    // The export runs on a thread of its own: it gets copies of what it reads.
    const NoteList notes = noteList();
    MusicExport *exports = m_exports;
    return exportInBackground(QStringLiteral("Сохранение мелодии…"),
                              QStringLiteral("Мелодия не сохранена: %1"), path,
                              [exports, notes, poem = m_convertedText, sources = m_entrySources,
                               settings, path](const ExportControl &control) mutable {
                                  return exports->melody(notes, std::move(poem), std::move(sources),
                                                         settings, path, wavOptionsOf(control));
                              });
}

bool Form1::saveAutoComposition(const QString &path) {
    if (!m_exports)
        return false;
    const QString text5 = m_text5Text;
    const int tempo = m_hScroll1->value();
    MusicExport *exports = m_exports;
    return exportInBackground(QStringLiteral("Сохранение автокомпозиции…"),
                              QStringLiteral("Автокомпозиция не сохранена: %1"), path,
                              [exports, text5, tempo, path](const ExportControl &control) {
                                  return exports->autoComposition(text5, tempo, path,
                                                                  wavOptionsOf(control));
                              });
}

bool Form1::exportInBackground(const QString &caption, const QString &failure, const QString &path,
                               std::function<ExportResult(const ExportControl &)> work) {
    // Other commands wait while the file renders; the window stays responsive.
    m_exporting = true;
    showRunState();
    const QPointer<Form1> alive(this);
    const BackgroundExportResult outcome = runInBackground(this, caption, path, std::move(work));
    // The window went while the file rendered (the export then ended as a cancelled one):
    // nothing of it is left to tell.
    if (!alive)
        return false;
    m_exporting = false;
    showRunState();
    return reportExport(outcome, failure);
}

bool Form1::reportExport(const BackgroundExportResult &outcome, const QString &failure) {
    if (outcome.cancelled)
        return false; // the user's own choice: nothing to tell
    if (!outcome.result.ok)
        showFileMessage("ExportFailedMessage", failure.arg(russianText(outcome.result.error)),
                        true);
    return outcome.result.ok;
}

} // namespace ruvo::ui

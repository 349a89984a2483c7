#pragma once
// The score window ("Ноты"): the score of the last conversion, engraved on a thread of its own
// so that a long poem never stalls the windows, the note that sounds lit in its vowel's colour,
// zoom, printing and the score saved as PDF or SVG. Not modal; its size and place are kept in
// windows.ini of the settings folder.

#include "engraving/engraved_score.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QIODevice;
class QPrinter;
class QScrollArea;

namespace ruvo {
class SettingsStore;
}

namespace ruvo::ui {

class DialogFolders;
class ScoreView;

/// Makes the score to show; runs on the engraving's thread, so it must use nothing of the
/// windows (give it copies).
using ScoreMaker = std::function<Score()>;

class ScoreWindow : public QMainWindow {
    Q_OBJECT
public:
    /// A window over `parent` that keeps its size and place in `store` (null: this run only);
    /// its file dialogs open where `folders` says a score was last saved (null: the home
    /// folder).
    ScoreWindow(SettingsStore *store, DialogFolders *folders, QWidget *parent = nullptr);
    /// Waits for an engraving in progress; its score is dropped.
    ~ScoreWindow() override;

    /// Shows the score `make` makes, once it is engraved; the score shown meanwhile stays.
    /// A newer call replaces an older one not yet started.
    void follow(ScoreMaker make);
    /// True while a score is being made or engraved.
    bool engraving() const { return m_running; }

    /// Lights the note and syllable of `entry` in `colour`, and scrolls them into view without
    /// taking the focus; -1 lights none.
    void light(int entry, const QColor &colour);

    ScoreView &view() const { return *m_view; }

    /// Asks where to save (caption, file filter, suggested name, the folder to start in);
    /// empty: the user cancelled. A file dialog unless replaced.
    using SavePathQuestion = std::function<QString(const QString &caption, const QString &filter,
                                                   const QString &name, const QString &folder)>;
    void setSavePathQuestion(SavePathQuestion ask) { m_askSavePath = std::move(ask); }
    /// "Сохранить ноты как PDF…" once a file is chosen: false after telling the user why not.
    bool savePdf(const QString &path);
    /// "Сохранить ноты как SVG…" once a file is chosen: false after telling the user why not.
    bool saveSvg(const QString &path);
    /// Asks which printer and paper to print on, `printer` set up with A4 and the engraving's
    /// margins; false: the user cancelled. Qt's print dialog unless replaced.
    using PrintQuestion = std::function<bool(QPrinter &printer)>;
    void setPrintQuestion(PrintQuestion ask) { m_askPrinter = std::move(ask); }
    /// Ctrl+P: the print question, then the score's pages on the printer chosen; false after
    /// telling the user why nothing was printed (at once, without a word, when cancelled).
    bool print();

Q_SIGNALS:
    /// The user clicked the note, rest or syllable of `entry`.
    void entryClicked(int entry);
    /// A new score is on the screen.
    void scoreShown();
    /// Esc: the run in progress is to stop, as Esc in the main window stops it.
    void stopRequested();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void buildMenus();
    void startNext();
    /// A score as the engraving's thread hands it over.
    struct Engraved {
        EngravedScore score;
        QString title;
    };
    /// The score the engraving's thread handed over, shown; called through the event queue.
    Q_INVOKABLE void showEngraved();
    void askAndSave(const QString &caption, const QString &filter, const QString &name,
                    bool (ScoreWindow::*save)(const QString &));
    /// Qt's print dialog on `printer`; false when cancelled.
    bool askPrinter(QPrinter &printer);
    /// Saves what `write` writes to `path` through the safe save; false after telling why not.
    bool saveScore(const QString &path, const std::function<bool(QIODevice &)> &write);
    /// A message over the window that does not block it.
    void showFailure(const QString &text);

    SettingsStore *m_store;
    DialogFolders *m_folders;
    QScrollArea *m_scroll = nullptr;
    ScoreView *m_view = nullptr;
    SavePathQuestion m_askSavePath;
    PrintQuestion m_askPrinter;
    QString m_title;                  ///< the title of the score shown, the files' own
    std::optional<ScoreMaker> m_next; ///< asked for, not yet started
    bool m_running = false;
    std::mutex m_handOver;                ///< guards m_engraved
    std::shared_ptr<Engraved> m_engraved; ///< engraved, not yet shown
    std::jthread m_worker;
};

} // namespace ruvo::ui

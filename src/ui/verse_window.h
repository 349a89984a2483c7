#pragma once
// "Размер и рифма": beside each line of the poem its pattern of stresses and its rhyme letter,
// for each stanza its metre, feet and rhyme scheme, kept up to date as the poem changes.

#include "ui/verse_reading_thread.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ruvo {
class SettingsStore;
}

namespace ruvo::ui {

/// What the window reads the poem with; every pointer outlives the window.
struct VerseWindowContext {
    QPlainTextEdit *poem = nullptr;
    /// The stress of words without marks (made lazily, on the reading thread); empty: the
    /// poem's marks alone.
    VerseReadingThread::SourceFactory stressSource;
    /// The settings folder whose stress exception list applies; empty: none.
    QString exceptionsFolder;
    /// Where the window keeps its size and place; null: nowhere.
    SettingsStore *store = nullptr;
};

class VerseWindow : public QWidget {
    Q_OBJECT
public:
    /// A window of its own over `parent`, not modal, deleted when closed.
    explicit VerseWindow(VerseWindowContext context, QWidget *parent = nullptr);
    ~VerseWindow() override;

    /// The reading shown is that of the poem as it is now: no edit waits to be read.
    bool upToDate() const;

Q_SIGNALS:
    /// A reading of the poem was shown.
    void shown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// Reads the poem as it is now, off the window thread.
    void readPoem();
    void showReading(const VerseReading &reading);
    /// Selects line `line` of the poem (a block of its document).
    void selectLine(int line);

    QPointer<QPlainTextEdit> m_poem; ///< a sibling: the main window may delete it first
    SettingsStore *m_store;
    QTreeWidget *m_table = nullptr;
    QTimer *m_debounce = nullptr;
    std::uint64_t m_asked = 0;                     ///< the latest reading asked for
    std::uint64_t m_shown = 0;                     ///< the reading shown
    std::unique_ptr<VerseReadingThread> m_reading; ///< last: its callback reaches the rest
};

} // namespace ruvo::ui

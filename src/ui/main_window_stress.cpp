// Text1's context menu (its own items, the poem's file, "Расставить ударения", "Размер и рифма"),
// its automatic stress marks over the selection or the whole poem, and the window of its verse.

#include "conversion/stress_exceptions.h"
#include "conversion/stress_marks.h"
#include "ui/main_window.h"
#include "ui/verse_window.h"
#include "verse/scansion.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace ruvo::ui {

QMenu *Form1::createText1ContextMenu() {
    QMenu *menu = m_text1->createStandardContextMenu();
    addPoemFileItems(menu);
    menu->addSeparator();
    QAction *mark = menu->addAction(QStringLiteral("Расставить ударения"));
    mark->setObjectName(QStringLiteral("MarkStress"));
    mark->setEnabled(!m_text1->document()->isEmpty());
    // Queued, as the note list's commands are: a command never runs inside the event of a
    // menu that deletes itself when it closes.
    connect(mark, &QAction::triggered, this, &Form1::markStress, Qt::QueuedConnection);
    QAction *verse = menu->addAction(QStringLiteral("Размер и рифма"));
    verse->setObjectName(QStringLiteral("ShowVerse"));
    connect(verse, &QAction::triggered, this, &Form1::showVerseWindow, Qt::QueuedConnection);
    return menu;
}

void Form1::markStress() {
    if (!m_stressSource && m_makeStressSource)
        m_stressSource = m_makeStressSource();
    if (!m_stressSource)
        return;
    if (!m_stressFolder.isEmpty()) {
        // read at every use: `ruvo-cli stress --add` may have added a word meanwhile
        m_stressExceptions = std::make_unique<StressExceptions>(m_stressFolder);
        m_stressExceptions->load();
    }
    // words of two readings take the one their stanza's metre keeps
    verse::VerseReader marker(*m_stressSource, m_stressExceptions.get());

    QTextCursor cursor = m_text1->textCursor();
    const QString text = m_text1->toPlainText();
    const bool selection = cursor.hasSelection();
    const TextEdit edit = marker.markRange(text, selection ? cursor.selectionStart() : 0,
                                           selection ? cursor.selectionEnd() : text.size());
    if (text.mid(edit.begin, edit.end - edit.begin) == edit.text)
        return; // nothing to mark: no edit, no change of Text1
    // One edit block: one step of undo, one change of Text1.
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(edit.begin));
    cursor.setPosition(static_cast<int>(edit.end), QTextCursor::KeepAnchor);
    cursor.insertText(edit.text);
    cursor.endEditBlock();
}

void Form1::showVerseWindow() {
    if (!m_verseWindow) {
        // its own stress source, made on its reading thread: espeak-ng serialises its calls
        m_verseWindow =
            new VerseWindow({m_text1, m_makeStressSource, m_stressFolder, m_store}, this);
    }
    m_verseWindow->show();
    m_verseWindow->raise();
    m_verseWindow->activateWindow();
}

} // namespace ruvo::ui

// The poem as a file: "Открыть…" (Ctrl+O) and "Сохранить как…" (Ctrl+S) in Text1's context
// menu, and text files dropped onto the window.

#include "conversion/poem_file.h"
#include "ui/dialog_folders.h"
#include "ui/main_window.h"
#include "ui/problem_text.h"
#include "ui/store_problem_message.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>

namespace ruvo::ui {

namespace {

const QString kPoemFilter = QStringLiteral("Текст (*.txt);;Все файлы (*)");
const QString kOpenCaption = QStringLiteral("Открыть…");
const QString kSaveCaption = QStringLiteral("Сохранить как…");

/// The local file a drag carries, or empty.
QString draggedFile(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void Form1::buildPoemFileShortcuts() {
    const auto shortcut = [this](const QKeySequence &keys, const char *name, auto slot) {
        auto *s = new QShortcut(keys, this);
        s->setObjectName(QLatin1String(name));
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Open, "OpenPoemShortcut", &Form1::askAndOpenPoem);
    shortcut(QKeySequence::Save, "SavePoemShortcut", &Form1::askAndSavePoem);
    setAcceptDrops(true);
    // Text1 would take a dropped file as the text of its name
    m_text1->viewport()->installEventFilter(this);
}

void Form1::addPoemFileItems(QMenu *menu) {
    menu->addSeparator();
    const auto add = [this, menu](const QString &caption, const char *name,
                                  const QKeySequence &keys, auto slot) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        // shown in the menu; the window's own shortcut is what answers the keys
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // Queued, as the note list's commands are: the dialog never runs inside the event of
        // a menu that deletes itself when it closes.
        connect(action, &QAction::triggered, this, slot, Qt::QueuedConnection);
    };
    add(kOpenCaption, "OpenPoem", QKeySequence::Open, &Form1::askAndOpenPoem);
    add(kSaveCaption, "SavePoem", QKeySequence::Save, &Form1::askAndSavePoem);
}

void Form1::askAndOpenPoem() {
    const QString folder = m_folders->folderFor(DialogFileKind::Poem);
    const QString path =
        m_askOpenPath ? m_askOpenPath(kOpenCaption, kPoemFilter, folder)
                      : QFileDialog::getOpenFileName(this, kOpenCaption, folder, kPoemFilter);
    if (!path.isEmpty())
        openPoem(path);
}

void Form1::askAndSavePoem() {
    const QString suggested =
        m_poemPath.isEmpty() ? QStringLiteral("стихотворение.txt") : m_poemPath;
    const QString folder = m_folders->folderFor(DialogFileKind::Poem);
    const QString path =
        m_askSavePath ? m_askSavePath(kSaveCaption, kPoemFilter, suggested, folder)
                      : QFileDialog::getSaveFileName(this, kSaveCaption,
                                                     QDir(folder).filePath(suggested), kPoemFilter);
    if (!path.isEmpty())
        savePoem(path);
}

void Form1::rememberFolder(DialogFileKind kind, const QString &file) {
    m_folders->remember(kind, file);
    // the folder could not be kept (a settings folder that cannot be written)
    if (m_store)
        showStoreProblems(this, *m_store);
}

bool Form1::openPoem(const QString &path) {
    const PoemFileReading poem = readPoemFile(path, m_textInputLimit);
    if (!poem.ok) {
        showFileMessage("PoemNotOpenedMessage",
                        QStringLiteral("Файл не открыт: %1").arg(russianText(poem.error)), true);
        return false;
    }
    m_poemPath = path;
    rememberFolder(DialogFileKind::Poem, path);
    // One edit, as typing makes it: one change of Text1, one step of undo.
    QTextCursor cursor(m_text1->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(poem.text);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    m_text1->setTextCursor(cursor);
    if (poem.windows1251)
        showFileMessage("Windows1251Message",
                        QStringLiteral("Файл %1 записан не в UTF-8: он прочитан в кодировке "
                                       "Windows-1251.")
                            .arg(path),
                        false);
    return true;
}

bool Form1::savePoem(const QString &path) {
    Problem error;
    // the raw text: toPlainText() would turn the no-break spaces of the poem into spaces
    if (!savePoemFile(path, m_text1->document()->toRawText(), &error)) {
        showFileMessage("PoemNotSavedMessage",
                        QStringLiteral("Стихотворение не сохранено: %1").arg(russianText(error)),
                        true);
        return false;
    }
    m_poemPath = path;
    rememberFolder(DialogFileKind::Poem, path);
    return true;
}

void Form1::showFileMessage(const char *name, const QString &text, bool warning) {
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Ruvo"), text, QMessageBox::Ok, this);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void Form1::dragEnterEvent(QDragEnterEvent *event) {
    if (!draggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event) {
    const QString path = draggedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    parkFocus();
    openPoem(path);
}

bool Form1::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_text1->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (draggedFile(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (draggedFile(drop->mimeData()).isEmpty())
            return false;
        dropEvent(drop);
        return true;
    }
    default:
        return false;
    }
}

} // namespace ruvo::ui

// The score window's pages: printed, and saved as PDF or SVG through the one safe save.

#include "engraving/score_pages.h"
#include "files/file_update.h"
#include "ui/dialog_folders.h"
#include "ui/problem_text.h"
#include "ui/save_path_dialog.h"
#include "ui/score_view.h"
#include "ui/score_window.h"

#include <QDir>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace ruvo::ui {

namespace {

/// Why a painter did not start on a file.
Problem notDrawn(const QString &path) {
    return Problem(Problem::Kind::CannotWrite, path)
        .because(Problem::text(QStringLiteral("не удалось начать рисунок")));
}

} // namespace

// The lambda reads the view's score and m_title when saveScore's write step runs it, so both must
// still belong to the same score then.
bool ScoreWindow::savePdf(const QString &path) {
    return saveScore(
        path, [this](QIODevice &out) { return writeScorePdf(m_view->score(), out, m_title); });
}

bool ScoreWindow::saveSvg(const QString &path) {
    return saveScore(
        path, [this](QIODevice &out) { return writeScoreSvg(m_view->score(), out, m_title); });
}

// PDF and SVG share this path: `write` only draws into the device it is given, while opening the
// file and reporting a failure stay here. `error` is read only when saveFile returns false.
bool ScoreWindow::saveScore(const QString &path, const std::function<bool(QIODevice &)> &write) {
    Problem error;
    const bool saved = files::saveFile(
        path,
        [&](QIODevice &out, Problem *problem) {
            if (write(out))
                return true;
            // what the safe save found wrong with the file comes first; else the drawing
            *problem = notDrawn(path);
            return false;
        },
        &error);
    if (!saved)
        showFailure(QStringLiteral("Ноты не сохранены: %1").arg(russianText(error)));
    return saved;
}

bool ScoreWindow::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title.isEmpty() ? windowTitle() : m_title);
    // The paper and margins are set before the question is asked, so they are its starting values
    // and whatever the user picks there stands.
    const PageSetup setup;
    printer.setPageSize(setup.size);
    printer.setPageMargins(setup.margins, QPageLayout::Point);
    // The printer goes by reference: the choices made in the question are the ones paintScorePages
    // draws with.
    const bool chosen = m_askPrinter ? m_askPrinter(printer) : askPrinter(printer);
    if (!chosen)
        return false;
    if (paintScorePages(m_view->score(), printer))
        return true;
    showFailure(QStringLiteral("Ноты не напечатаны: принтер не начал печать."));
    return false;
}

bool ScoreWindow::askPrinter(QPrinter &printer) {
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintScoreDialog"));
    return dialog.exec() == QDialog::Accepted;
}

// `save` reports its own failures, so its result only decides here whether the folder is
// remembered.
void ScoreWindow::askAndSave(const QString &caption, const QString &filter, const QString &name,
                             bool (ScoreWindow::*save)(const QString &)) {
    const QString folder =
        m_folders ? m_folders->folderFor(DialogFileKind::Score) : QDir::homePath();
    // A replaced question gets name and folder apart, the file dialog one joined path: "/home/u"
    // and "a.pdf" give "/home/u/a.pdf".
    const QString path = m_askSavePath
                             ? m_askSavePath(caption, filter, name, folder)
                             : askSavePath(this, caption, QDir(folder).filePath(name), filter);
    if (path.isEmpty())
        return;
    // A cancelled or failed save leaves the remembered folder as it was.
    if ((this->*save)(path) && m_folders)
        m_folders->remember(DialogFileKind::Score, path);
}

void ScoreWindow::showFailure(const QString &text) {
    // Not blocking, as the main window's messages about files are not.
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Ruvo"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ScoreFailureMessage"));
    // open() returns at once, so the box outlives this call: it deletes itself when closed, or
    // goes with its parent window if that is destroyed first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace ruvo::ui

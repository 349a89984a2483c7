/*
 * Takes the store's pending problems and, only when there are some, joins them into the detail
 * text of a single warning box, with a blank line between one problem and the next.
 */
#include "ui/store_problem_message.h"

#include "interfaces/settings_store.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace ruvo::ui {

QMessageBox *showWarning(QWidget *owner, const QString &name, const QString &text,
                         const QString &details) {
    // A hidden window (the settings window loaded for a reader) has no place to show it.
    QWidget *over = owner && owner->isVisible() ? owner : QApplication::activeWindow();
    // When the owner is hidden and no window is active, the hidden owner still becomes the parent,
    // so the box goes with it at the latest.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ruvo"), text, QMessageBox::Ok,
                                over ? over : owner);
    box->setObjectName(name);
    box->setInformativeText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Returns at once with the box still open; the returned pointer dangles after the user closes
    // it.
    box->show();
    return box;
}

QMessageBox *showStoreProblems(QWidget *owner, SettingsStore &store) {
    const QStringList problems = store.takeProblems();
    if (problems.isEmpty())
        return nullptr;
    return showWarning(owner, QStringLiteral("StoreProblemMessage"),
                       QStringLiteral("Файл настроек прочитан или сохранён не так, как нужно."),
                       problems.join(QStringLiteral("\n\n")));
}

} // namespace ruvo::ui

/*
 * Builds the warnings about stored settings and the texts that go into them. showWarning is the
 * common way to the screen, also for callers elsewhere, and returns at once without waiting for an
 * answer. The text functions only format what they are given, while showStoreProblems also takes
 * the problems out of the store.
 */
#include "ui/store_problem_message.h"

#include "interfaces/settings_store.h"
#include "ui/problem_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace ruvo::ui {

QMessageBox *showWarning(QWidget *owner, const QString &name, const QString &text,
                         const QString &details) {
    // A hidden window (the settings window loaded for a reader) has no place to show it.
    QWidget *over = owner && owner->isVisible() ? owner : QApplication::activeWindow();
    // With neither a visible owner nor an active window, the hidden owner still becomes the
    // parent, so the box is deleted with it at the latest. If owner is null too, the box has no
    // parent and goes only when closed.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ruvo"), text, QMessageBox::Ok,
                                over ? over : owner);
    box->setObjectName(name);
    box->setInformativeText(details);
    // The returned pointer dangles once the user closes the box; a caller that keeps it needs a
    // QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), because Qt does not apply a changed modality to a window already visible.
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

QMessageBox *showStoreProblems(QWidget *owner, SettingsStore &store) {
    const QList<Problem> problems = store.takeProblems();
    if (problems.isEmpty())
        return nullptr;
    return showWarning(owner, QStringLiteral("StoreProblemMessage"),
                       QStringLiteral("Файл настроек прочитан или сохранён не так, как нужно."),
                       problemsText(problems));
}

QString problemsText(const QList<Problem> &problems) {
    QStringList texts;
    for (const Problem &problem : problems) {
        QString text = russianText(problem);
        // each one a sentence of its own
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        texts << text + u'.';
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString unplayableCodesText(const QList<UnplayableCode> &codes) {
    QStringList lines;
    // Row names come from a default table, so the codes alone are enough to name their rows.
    const VowelTable defaults; // the rows' names
    for (const UnplayableCode &code : codes) {
        const VowelRow &row = defaults.row(code.row);
        // The arguments go into a single arg() call, which fills all places in one pass: a stored
        // code that itself contains %1 is shown literally. A stressed code 9Z in the row of а
        // gives "строка «а'», ударный код: «9Z»".
        lines << QStringLiteral("строка «%1», %2 код: «%3»")
                     .arg(code.stressed ? row.stressedKey : row.vowel,
                          code.stressed ? QStringLiteral("ударный") : QStringLiteral("безударный"),
                          code.code);
    }
    return lines.join(u'\n');
}

QString noteCodeRuleText() {
    return QStringLiteral("Код ноты — длительность (1, 2 или 4), буква ноты (C D E F G A B), "
                          "необязательный диез (#) и цифра октавы, например 1E3 или 2F#4; "
                          "пауза — длительность и P, например 1P. Пустой код тоже допустим.");
}

} // namespace ruvo::ui

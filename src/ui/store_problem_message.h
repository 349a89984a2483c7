#pragma once
// The user hears of a settings store that could not be read or saved: one message that does
// not block, naming the file and the reason. The store tells each problem once, so a damaged
// file is shown once however often it is read.

#include "notation/vowel_table.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace ruvo {
class Problem;
class SettingsStore;
} // namespace ruvo

namespace ruvo::ui {

/// Shows the problems `store` met since the last look, if any, in one message over `owner`
/// (or over the active window while `owner` is hidden). Returns the message, or nullptr
/// when there was nothing to tell.
QMessageBox *showStoreProblems(QWidget *owner, SettingsStore &store);

/// A warning over `owner` that does not block: `text`, with `details` below it. Object name
/// `name`, deleted when closed.
QMessageBox *showWarning(QWidget *owner, const QString &name, const QString &text,
                         const QString &details);

/// `problems` in Russian, each a sentence of its own, an empty line between them.
QString problemsText(const QList<Problem> &problems);

/// One line per code, naming its row as the settings window shows it: «а'» for the stressed
/// code of the row of а, «а» for its unstressed one.
QString unplayableCodesText(const QList<UnplayableCode> &codes);

/// What a note code looks like, for the messages that refuse or warn of one.
QString noteCodeRuleText();

} // namespace ruvo::ui

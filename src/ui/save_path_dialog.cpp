/*
 * Asks for a path to save to and completes a name typed without an extension from the filter the
 * user chose.
 */
#include "ui/save_path_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ruvo::ui {

QString firstExtensionOf(const QString &filter) {
    const qsizetype star = filter.indexOf(QStringLiteral("(*."));
    if (star < 0)
        return {};
    // Skips "(*" but keeps the dot; a filter such as "(*)" has no "(*." and gives an empty string,
    // so nothing is appended.
    const qsizetype begin = star + 2;
    qsizetype end = begin;
    while (end < filter.size() && filter[end] != u' ' && filter[end] != u')')
        ++end;
    return filter.mid(begin, end - begin);
}

QString askSavePath(QWidget *parent, const QString &caption, const QString &suggested,
                    const QString &filter) {
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(parent, caption, suggested, filter, &chosenFilter);
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += firstExtensionOf(chosenFilter);
    return path;
}

} // namespace ruvo::ui

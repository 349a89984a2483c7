#pragma once
// The file dialog of every save of the windows.

#include <QString>

class QWidget;

namespace ruvo::ui {

/// The first extension of a file dialog's filter ("MusicXML (*.musicxml *.mxl)": ".musicxml"),
/// or empty.
QString firstExtensionOf(const QString &filter);

/// The file dialog's answer, empty when cancelled; a name typed without an extension gets that
/// of the chosen filter.
QString askSavePath(QWidget *parent, const QString &caption, const QString &suggested,
                    const QString &filter);

} // namespace ruvo::ui

#pragma once
// Captions of the fixed layout must fit their controls whatever font the desktop offers.

#include <QList>
#include <QString>

class QComboBox;
class QWidget;

namespace ruvo::ui {

/// Pixels a control of this kind needs around its caption (frame, margins, indicator).
int captionReserve(const QWidget *widget);

/// Width in pixels that `caption` takes in the widget's font.
int captionWidth(const QWidget *widget, const QString &caption);

/// True when `caption` and the control's reserve fit its width and its font its height.
bool captionFits(const QWidget *widget, const QString &caption);

/// Makes the widget's font smaller, half a point at a time down to 5 points, until `caption`
/// fits.
void fitCaption(QWidget *widget, const QString &caption);

/// Fits each widget's caption (its text), then gives them all the smallest of their fonts, so
/// that controls side by side look alike.
void fitCaptionsAlike(const QList<QWidget *> &widgets);

/// Lets the drop-down list of `combo` grow as wide as its longest entry, however narrow the
/// box itself is, so that no name is cut short.
void fitPopupToItems(QComboBox *combo);

/// The caption of a button or a label: its text.
QString captionOf(const QWidget *widget);

} // namespace ruvo::ui

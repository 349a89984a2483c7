/*
 * Measures captions in a widget's current font and lowers that font until they fit. The fitting
 * functions rest on captionFits, which adds the caption's width to the space the control itself
 * takes. Widgets need their final size first, since it is the limit measured against.
 */
#include "ui/caption_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace ruvo::ui {

int captionReserve(const QWidget *widget) {
    const QStyle *style = widget->style();
    if (qobject_cast<const QRadioButton *>(widget))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, widget) + 2;
    // The margin is halved as an integer, then counted on both sides: margin 6 and frame 2 give 2
    // * (3 + 2) + 2 = 12.
    if (qobject_cast<const QPushButton *>(widget))
        return 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) / 2 +
                    style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget)) +
               2;
    return 0;
}

int captionWidth(const QWidget *widget, const QString &caption) {
    return QFontMetrics(widget->font()).horizontalAdvance(caption);
}

bool captionFits(const QWidget *widget, const QString &caption) {
    const QFontMetrics metrics(widget->font());
    return captionWidth(widget, caption) + captionReserve(widget) <= widget->width() &&
           metrics.height() <= widget->height();
}

void fitCaption(QWidget *widget, const QString &caption) {
    QFont font = widget->font();
    // The font is set on the widget at every step because captionFits reads it from there. A
    // caption too long even at 5 points stays too long.
    while (!captionFits(widget, caption) && font.pointSizeF() > 5.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
    }
}

QString captionOf(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    return {};
}

void fitCaptionsAlike(const QList<QWidget *> &widgets) {
    double smallest = 1000;
    for (QWidget *widget : widgets) {
        fitCaption(widget, captionOf(widget));
        smallest = std::min(smallest, widget->font().pointSizeF());
    }
    // A second pass is needed because the smallest size is known only after every widget has been
    // fitted.
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setPointSizeF(smallest);
        widget->setFont(font);
    }
}

void fitPopupToItems(QComboBox *combo) {
    QAbstractItemView *view = combo->view();
    const int longest = view->sizeHintForColumn(0);
    // Room for the scroll bar is always counted: a frame of 1 and a bar of 16 widen a longest
    // entry of 150 to 168. Entries added later are not measured.
    const int frame = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(std::max(combo->width(), longest + frame));
}

} // namespace ruvo::ui

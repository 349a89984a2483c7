#pragma once
// The keyboard focus of the windows. Their handlers park the focus, so that the next key goes
// to no control; and the controls that lie out of sight take no focus at all, so Tab passes
// only what shows and a key never reaches a control nobody sees.

#include <QWidget>
#include <initializer_list>

namespace ruvo::ui {

/// Takes the focus from whatever control of `window` has it: the window keeps the keyboard,
/// no control gets the keys.
inline void parkFocusIn(QWidget *window) {
    if (QWidget *focused = window->focusWidget())
        focused->clearFocus();
}

/// The controls out of sight never take the focus, by Tab, click or program.
inline void keepOutOfFocus(std::initializer_list<QWidget *> controls) {
    for (QWidget *control : controls)
        control->setFocusPolicy(Qt::NoFocus);
}

/// Tab goes through `controls` in their order.
inline void setTabChain(std::initializer_list<QWidget *> controls) {
    QWidget *previous = nullptr;
    for (QWidget *control : controls) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

} // namespace ruvo::ui

#pragma once
// The windows' icons, drawn rather than shipped: a note on the colours of the vowels for the
// main window, a letter i for the about window.

#include <QIcon>

namespace ruvo::ui {

QIcon mainWindowIcon();
QIcon aboutWindowIcon();

} // namespace ruvo::ui

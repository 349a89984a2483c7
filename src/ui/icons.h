#pragma once
// The windows' icons, drawn rather than shipped: a note on the colours of the vowels for the
// main window, a letter i for the about window. Each is drawn at the size it is asked for when
// it is first asked for, as a scalable (SVG) icon is: a window that is being built draws none.

#include <QIcon>

namespace ruvo::ui {

QIcon mainWindowIcon();
QIcon aboutWindowIcon();

} // namespace ruvo::ui

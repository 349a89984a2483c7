#pragma once
// The window program needs a display. Without one, Qt's platform plugin ends the program by
// abort() with advice to reinstall it; ruvo says instead that no display was found and what to
// run without one, and ends with status 1.

namespace ruvo::app {

/// Whether the window toolkit is told of a display: DISPLAY or WAYLAND_DISPLAY set, or a
/// platform of its own chosen (QT_QPA_PLATFORM, Qt's -platform option). False: prints why the
/// program cannot start and what to run instead.
bool displayNamed(int argc, char **argv);

/// From here on, a display that is named but cannot be opened ends the program with a message
/// to that effect and status 1, instead of Qt's abort. Every other message of Qt goes where it
/// went before.
void endQuietlyWhenNoDisplayOpens();

} // namespace ruvo::app

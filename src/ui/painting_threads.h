#pragma once
// The threads Qt paints with. Qt 6.4's raster engine splits a large fill (and an image
// conversion) into parts for the global thread pool and waits until every part is done; a part
// whose pool thread the system refused to start (a thread limit, no room for its stack) is lost
// and the window waits for it forever.

#include <QString>

namespace ruvo::ui {

/// Starts the global pool's threads now, as many as the system gives (a few at most), and
/// keeps them for the life of the program (they never expire), so that the pool never starts
/// one again: a part given to it later always runs. Empty when at least one started; else why
/// none could ("cannot start a thread: Resource temporarily unavailable"): the windows cannot
/// paint. Call it once the application object exists, before anything is drawn.
QString startPaintingThreads();

} // namespace ruvo::ui

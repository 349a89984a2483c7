#pragma once
// A long export run off the window thread: the window keeps drawing and answering while a WAV
// file renders, a progress dialog shows how far it got and can cancel it.

#include "export/export_file.h"

#include <QString>
#include <functional>

class QWidget;

namespace ruvo::ui {

/// What the work reports and asks while it runs on its own thread.
struct ExportControl {
    /// The part done, 0 to 1.
    std::function<void(double done)> progress;
    /// True once the user cancelled.
    std::function<bool()> cancelled;
};

/// The result of an export run by runInBackground; `cancelled` when the user stopped it (then
/// nothing was written and an existing file is as it was).
struct BackgroundExportResult {
    ExportResult result;
    bool cancelled = false;
};

/// Runs `work` on a thread of its own and returns its result; meanwhile the window's events
/// run, and after a moment a window-modal progress dialog titled `caption` shows the progress
/// and offers "Отмена". `work` must use nothing of the window: give it copies.
BackgroundExportResult runInBackground(QWidget *parent, const QString &caption,
                                       std::function<ExportResult(const ExportControl &)> work);

} // namespace ruvo::ui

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
    /// True while the work waits for another save of the same file to finish, false once it
    /// goes on.
    std::function<void(bool waiting)> waitingForFile;
};

/// The result of an export run by runInBackground; `cancelled` when the user stopped it (then
/// nothing was written and an existing file is as it was).
struct BackgroundExportResult {
    ExportResult result;
    bool cancelled = false;
};

/// Runs `work`, which saves `file`, on a thread of its own and returns its result; meanwhile
/// the window's events run, and after a moment a window-modal progress dialog with the text
/// `caption` shows the progress and offers "Отмена" (Esc too). While the work waits for another
/// save of `file`, the dialog shows at once and says so. `work` must use nothing of the window:
/// give it copies. Should `parent` be destroyed meanwhile, the work is cancelled.
BackgroundExportResult runInBackground(QWidget *parent, const QString &caption, const QString &file,
                                       std::function<ExportResult(const ExportControl &)> work);

} // namespace ruvo::ui

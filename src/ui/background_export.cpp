#include "ui/background_export.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace ruvo::ui {

namespace {

/// The dialog's scale: progress in thousandths.
constexpr int kSteps = 1000;
/// How often the dialog reads the progress, and how long a quick export runs without one.
constexpr int kPollMs = 50;
constexpr int kQuietMs = 300;

} // namespace

BackgroundExportResult runInBackground(QWidget *parent, const QString &caption,
                                       std::function<ExportResult(const ExportControl &)> work) {
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
    BackgroundExportResult outcome;
    const ExportControl control{
        [&done](double part) { done.store(static_cast<int>(part * kSteps)); },
        [&cancelled] { return cancelled.load(); }};

    QThread *thread = QThread::create([&] { outcome.result = work(control); });
    QProgressDialog dialog(caption, QStringLiteral("Отмена"), 0, kSteps, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(kQuietMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    // The button and cancel() (closing the window calls it) both leave wasCanceled() set.
    QObject::connect(&dialog, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, &done, &cancelled] {
        if (dialog.wasCanceled())
            cancelled = true;
        else
            dialog.setValue(std::min(done.load(), kSteps - 1));
    });
    poll.start(kPollMs);

    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    poll.stop();
    outcome.cancelled = cancelled.load();
    return outcome;
}

} // namespace ruvo::ui

#include "ui/background_export.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <new>
#include <system_error>

namespace ruvo::ui {

namespace {

/// The dialog's scale: progress in thousandths.
constexpr int kSteps = 1000;
/// How often the dialog reads the progress, and how long a quick export runs without one.
constexpr int kPollMs = 50;
constexpr int kQuietMs = 300;

/// What the work tells the window thread, and the window thread's cancel.
struct SharedState {
    std::atomic<int> done{0};
    std::atomic<bool> waitingForFile{false};
    std::atomic<bool> cancelled{false};
};

QProgressDialog *makeDialog(QWidget *parent, const QString &caption) {
    auto *dialog = new QProgressDialog(caption, QStringLiteral("Отмена"), 0, kSteps, parent);
    // A bar of our own, set directly: the dialog's setValue runs the pending events itself
    // once it shows, a second event loop inside the one that waits for the export, where the
    // window, and the dialog with it, could go while setValue still runs.
    dialog->setBar(new QProgressBar);
    dialog->setRange(0, kSteps);
    dialog->setWindowModality(Qt::WindowModal);
    // its own title, where Qt would give it the program's name
    QString title = caption;
    if (title.endsWith(u'…'))
        title.chop(1);
    dialog->setWindowTitle(title);
    dialog->setMinimumDuration(kQuietMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    return dialog;
}

QString waitingText(const QString &file) {
    return QStringLiteral("Файл «%1» сейчас записывает другое сохранение. Ожидание, пока оно "
                          "закончится…")
        .arg(QFileInfo(file).fileName());
}

/// Shows on `dialog` what `state` says now.
void showState(QProgressDialog &dialog, const SharedState &state, const QString &caption,
               const QString &waiting) {
    const bool waits = state.waitingForFile.load();
    const QString &text = waits ? waiting : caption;
    if (dialog.labelText() != text)
        dialog.setLabelText(text);
    // a wait for another save may be long: say so at once
    if (waits && !dialog.isVisible())
        dialog.show();
    if (auto *bar = dialog.findChild<QProgressBar *>())
        bar->setValue(std::min(state.done.load(), kSteps - 1));
}

/// What `work` gives, or why it could not go on: memory running out anywhere in it ends the
/// export there, as a failed one.
ExportResult exportOrFailure(const std::function<ExportResult(const ExportControl &)> &work,
                             const ExportControl &control) {
    try {
        return work(control);
    } catch (const std::bad_alloc &) {
        return {false, Problem(Problem::Kind::OutOfMemory)};
    } catch (const std::system_error &error) {
        return {false, Problem(Problem::Kind::ThreadNotStarted)
                           .because(Problem::system(error.code().value()))};
    }
}

} // namespace

BackgroundExportResult runInBackground(QWidget *parent, const QString &caption, const QString &file,
                                       std::function<ExportResult(const ExportControl &)> work) {
    SharedState state;
    BackgroundExportResult outcome;
    const ExportControl control{
        [&state](double part) { state.done.store(static_cast<int>(part * kSteps)); },
        [&state] { return state.cancelled.load(); },
        [&state](bool waiting) { state.waitingForFile.store(waiting); }};

    // The dialog is the parent's child: should the parent go while the file renders, the
    // dialog goes with it, and the export ends as a cancelled one.
    const QPointer<QProgressDialog> dialog = makeDialog(parent, caption);
    // The button, Esc and cancel() (closing the window calls it) all leave wasCanceled() set;
    // but Esc may reach the dialog as a plain key press, which rejects it (hides it) and
    // cancels nothing: a rejected dialog cancels too.
    QObject::connect(dialog, &QProgressDialog::canceled, [&state] { state.cancelled = true; });
    QObject::connect(dialog, &QDialog::rejected, [&state] { state.cancelled = true; });
    QObject::connect(dialog, &QObject::destroyed, [&state] { state.cancelled = true; });
    QTimer poll;
    const QString waiting = waitingText(file);
    QObject::connect(&poll, &QTimer::timeout, dialog, [&, dialog] {
        if (dialog->wasCanceled())
            state.cancelled = true;
        else
            showState(*dialog, state, caption, waiting);
    });
    poll.start(kPollMs);

    QThread *thread = QThread::create([&] { outcome.result = exportOrFailure(work, control); });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (thread->isRunning() || thread->isFinished())
        loop.exec();
    else // the system gives no thread: the work runs here, and the window waits for it
        outcome.result = exportOrFailure(work, control);
    // Closing the window cancels the dialog and ends every event loop at once, before the poll
    // has seen it: the work must hear of it here, or the wait below would last the whole render.
    if (dialog && dialog->wasCanceled())
        state.cancelled = true;
    thread->wait();
    delete thread;
    poll.stop();
    outcome.cancelled = state.cancelled.load();
    delete dialog.data();
    return outcome;
}

} // namespace ruvo::ui

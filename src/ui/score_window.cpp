#include "ui/score_window.h"

#include "ui/score_view.h"
#include "ui/window_place.h"

#include <QAction>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <system_error>

namespace ruvo::ui {

namespace {

/// Its name among the places kept in windows.ini.
const QString kPlace = QStringLiteral("Score");

/// The first size, before one is kept: a page's width of the score at zoom 1.
constexpr QSize kFirstSize(760, 700);
/// How much of the score around the lit note stays in view, in pixels.
constexpr int kLitMargin = 48;

} // namespace

ScoreWindow::ScoreWindow(SettingsStore *store, DialogFolders *folders, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_store(store), m_folders(folders) {
    setObjectName(QStringLiteral("ScoreWindow"));
    setWindowTitle(QStringLiteral("Ноты"));
    m_view = new ScoreView;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScoreScroll"));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(m_scroll);
    connect(m_view, &ScoreView::entryClicked, this, &ScoreWindow::entryClicked);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("StopShortcut"));
    connect(escape, &QShortcut::activated, this, &ScoreWindow::stopRequested);
    buildMenus();
    resize(kFirstSize);
    restorePlace(this, m_store, kPlace);
}

ScoreWindow::~ScoreWindow() {
    // The engraving thread posts its score to this window: it ends before the window does,
    // and what it posted goes with the window.
    if (m_worker.joinable())
        m_worker.join();
}

void ScoreWindow::buildMenus() {
    const auto add = [this](QMenu *menu, const char *name, const QString &caption,
                            const QList<QKeySequence> &keys, auto slot) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    add(file, "SaveScorePdf", QStringLiteral("Сохранить ноты как PDF…"), {}, [this] {
        askAndSave(QStringLiteral("Сохранить ноты как PDF…"), QStringLiteral("PDF (*.pdf)"),
                   QStringLiteral("ноты.pdf"), &ScoreWindow::savePdf);
    });
    add(file, "SaveScoreSvg", QStringLiteral("Сохранить ноты как SVG…"), {}, [this] {
        askAndSave(QStringLiteral("Сохранить ноты как SVG…"), QStringLiteral("SVG (*.svg)"),
                   QStringLiteral("ноты.svg"), &ScoreWindow::saveSvg);
    });
    file->addSeparator();
    add(file, "PrintScore", QStringLiteral("Печать…"), {QKeySequence::Print}, [this] { print(); });
    file->addSeparator();
    add(file, "CloseScore", QStringLiteral("Закрыть"), {QKeySequence::Close}, [this] { close(); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    add(view, "ZoomIn", QStringLiteral("Крупнее"),
        {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [this] { m_view->zoomIn(); });
    add(view, "ZoomOut", QStringLiteral("Мельче"), {QKeySequence::ZoomOut},
        [this] { m_view->zoomOut(); });
    add(view, "ZoomReset", QStringLiteral("Обычный размер"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
        [this] { m_view->setZoom(1.0); });
}

void ScoreWindow::follow(ScoreMaker make) {
    m_next = std::move(make);
    startNext();
}

void ScoreWindow::startNext() {
    if (m_running || !m_next)
        return;
    ScoreMaker make = std::move(*m_next);
    m_next.reset();
    m_running = true;
    if (m_worker.joinable())
        m_worker.join(); // it has posted its score already
    const auto work = [this](const ScoreMaker &makeScore) {
        const Score score = makeScore();
        auto engraved = std::make_shared<Engraved>(Engraved{engrave(score), score.title});
        {
            const std::lock_guard lock(m_handOver);
            m_engraved = std::move(engraved);
        }
        // By name, not with a functor: the score goes over under the lock, which the
        // window's thread takes too, and nothing of this thread's is read without it.
        QMetaObject::invokeMethod(this, "showEngraved", Qt::QueuedConnection);
    };
    try {
        m_worker = std::jthread(work, make);
    } catch (const std::system_error &) {
        // No thread to be had: the window engraves it itself, late but shown.
        work(make);
    }
}

void ScoreWindow::showEngraved() {
    std::shared_ptr<Engraved> engraved;
    {
        const std::lock_guard lock(m_handOver);
        engraved = std::move(m_engraved);
    }
    if (!engraved)
        return;
    // The thread has posted its last word: joined now, whatever it shared with the window
    // (the vowel table's texts of the settings it copied) is its own no more.
    if (m_worker.joinable())
        m_worker.join();
    m_view->setScore(std::move(engraved->score));
    m_title = engraved->title;
    m_running = false;
    Q_EMIT scoreShown();
    startNext();
}

void ScoreWindow::light(int entry, const QColor &colour) {
    m_view->setLit(entry, colour);
    const QRect box = m_view->entryRectOnScreen(entry);
    if (box.isEmpty())
        return;
    // Only the view moves: the focus stays where the user has it.
    m_scroll->ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + kLitMargin,
                            box.height() / 2 + kLitMargin);
}

void ScoreWindow::hideEvent(QHideEvent *event) {
    savePlace(this, m_store, kPlace);
    QMainWindow::hideEvent(event);
}

} // namespace ruvo::ui

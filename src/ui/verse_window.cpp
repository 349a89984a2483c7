/*
 * Shows the metre and rhyme of a poem in a table that follows its edits. An edit restarts a timer,
 * its timeout hands the whole text to the reading thread, and the finished reading is posted back
 * to the window thread, which refills the table. Request numbers tie the two threads together: a
 * reading is shown only if its number is the latest one asked for. A click goes the other way,
 * from a table row to the line in the poem.
 */
#include "ui/verse_window.h"

#include "ui/window_place.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ruvo::ui {

namespace {

const QString kPlace = QStringLiteral("Verse");

/// Long enough that typing reads the poem once a pause, short enough to seem at once.
constexpr int kDebounceMs = 300;

// The values are column indexes and follow the order of the header labels.
enum Column { LineColumn, PatternColumn, RhymeColumn };

/// The line index a row of a line holds; stanza rows hold none.
constexpr int kLineRole = Qt::UserRole;

// The returned item has no owner until it is added to the table; its line rows belong to it from
// their construction.
QTreeWidgetItem *stanzaItem(const verse::Stanza &stanza, const QFont &fixed) {
    auto *item = new QTreeWidgetItem;
    item->setText(LineColumn, verse::stanzaMetre(stanza));
    item->setText(RhymeColumn, stanza.rhyme);
    item->setFont(RhymeColumn, fixed);
    for (const verse::VerseLine &line : stanza.lines) {
        auto *child = new QTreeWidgetItem(item);
        child->setText(LineColumn, line.text);
        child->setData(LineColumn, kLineRole, line.line);
        child->setText(PatternColumn, line.pattern);
        child->setFont(PatternColumn, fixed);
        child->setText(RhymeColumn, line.rhyme);
        child->setFont(RhymeColumn, fixed);
    }
    return item;
}

} // namespace

VerseWindow::VerseWindow(VerseWindowContext context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_poem(context.poem), m_store(context.store) {
    setObjectName(QStringLiteral("VerseWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Размер и рифма"));

    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("VerseTable"));
    m_table->setColumnCount(3);
    m_table->setHeaderLabels(
        {QStringLiteral("Строка"), QStringLiteral("Схема"), QStringLiteral("Рифма")});
    m_table->setUniformRowHeights(true);
    // The user cannot fold or unfold stanzas, so showReading has to expand them after each refill.
    m_table->setItemsExpandable(false);
    m_table->setRootIsDecorated(false);
    m_table->header()->setSectionResizeMode(LineColumn, QHeaderView::Stretch);
    m_table->header()->setStretchLastSection(false);
    connect(m_table, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // A stanza row yields an invalid QVariant here, so clicking it leaves the poem's selection
        // alone.
        const QVariant line = item->data(LineColumn, kLineRole);
        if (line.isValid())
            selectLine(line.toInt());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_table);
    resize(640, 480);
    restorePlace(this, m_store, kPlace);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &VerseWindow::readPoem);
    // Each edit starts the wait anew: edits at 0, 100 and 200 ms lead to one reading, at 500 ms.
    if (m_poem)
        connect(m_poem, &QPlainTextEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));

    m_reading = std::make_unique<VerseReadingThread>(
        std::move(context.stressSource), context.exceptionsFolder, [this](VerseReading reading) {
            // The callback runs on the reading thread, where widgets must not be touched. The
            // queued call moves the work to this window's thread, and Qt drops it if the window is
            // destroyed first.
            QMetaObject::invokeMethod(
                this, [this, reading = std::move(reading)] { showReading(reading); },
                Qt::QueuedConnection);
        });
    readPoem();
}

VerseWindow::~VerseWindow() {
    // the thread first: once it is joined, nothing more is posted to this window
    m_reading.reset();
    savePlace(this, m_store, kPlace);
}

bool VerseWindow::upToDate() const {
    // For the length of the debounce after an edit both numbers still match, and only the running
    // timer tells that the table is behind.
    return m_shown == m_asked && !m_debounce->isActive();
}

void VerseWindow::closeEvent(QCloseEvent *event) {
    savePlace(this, m_store, kPlace);
    QWidget::closeEvent(event);
}

void VerseWindow::readPoem() {
    m_debounce->stop();
    // Without a poem an empty text is read, so a request is still numbered and answered.
    m_asked = m_reading->read(m_poem ? m_poem->toPlainText() : QString());
}

void VerseWindow::showReading(const VerseReading &reading) {
    // The thread drops readings it knows to be replaced, but one may already be queued here when a
    // newer text is asked for: with request 5 asked, a queued reading 4 stops at this check.
    if (reading.request != m_asked)
        return; // the poem changed meanwhile: its own reading comes next
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QList<QTreeWidgetItem *> items;
    items.reserve(reading.stanzas.size());
    for (const verse::Stanza &stanza : reading.stanzas)
        items.append(stanzaItem(stanza, fixed));
    m_table->setUpdatesEnabled(false);
    // Deletes the old rows, so no item pointer may be kept across readings.
    m_table->clear();
    m_table->addTopLevelItems(items);
    m_table->expandAll();
    m_table->setUpdatesEnabled(true);
    m_shown = reading.request;
    Q_EMIT shown();
}

void VerseWindow::selectLine(int line) {
    if (!m_poem)
        return;
    // toPlainText() puts one line break between blocks, so a line index of the reading is also a
    // block number. The poem may have become shorter since that reading; a block that no longer
    // exists is ignored.
    const QTextBlock block = m_poem->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // The anchor stays at the start of the block, so the selection covers the line without its
    // break.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_poem->setTextCursor(cursor);
    m_poem->ensureCursorVisible();
}

} // namespace ruvo::ui

// How long the event loop waits while "Размер и рифма" reads a poem of 1,000 unmarked lines
// (classic stanzas over and over, every word's stress asked of espeak-ng anew): the window
// opens on the poem, shows its reading, then follows an edit. A timer ticking every
// millisecond measures the longest gap between its ticks; the yardstick is the same timer over
// an idle loop for as long, so the ratio shows what the reading adds to the machine's own
// noise. Several runs, min/median/max. Offscreen unless QT_QPA_PLATFORM says otherwise.

#include "platform/espeak/espeak_stress_source.h"
#include "ui/verse_window.h"

#include "bench/classic_stanzas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 1000; ///< lines of verse, the blank lines between stanzas besides
constexpr int kRuns = 7;

QString poemOfLines(const QStringList &stanzas, int lines) {
    QString poem;
    int count = 0;
    for (qsizetype i = 0; count < lines; ++i) {
        const QString &stanza = stanzas.at(i % stanzas.size());
        poem += stanza + QStringLiteral("\r\n");
        count += int(stanza.count(u'\n'));
    }
    return poem;
}

/// The longest gap between the ticks of a 1 ms timer while `work` runs the event loop.
class GapProbe {
public:
    GapProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    template <typename Work> double longestGapMs(Work &&work) {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
        work();
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

struct Spread {
    double min, median, max;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values.at(values.size() / 2), values.back()};
}

/// Runs the event loop (no sleeps between its passes, as QTest's waits have) until the window
/// shows the reading of the poem as it is; false after a minute without.
bool waitUpToDate(ruvo::ui::VerseWindow &window) {
    QEventLoop loop;
    QObject::connect(&window, &ruvo::ui::VerseWindow::shown, &loop, [&] {
        if (window.upToDate())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!window.upToDate())
        loop.exec();
    return window.upToDate();
}

void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int linesShown(const ruvo::ui::VerseWindow &window) {
    const auto *table = window.findChild<QTreeWidget *>(QStringLiteral("VerseTable"));
    int lines = 0;
    for (int s = 0; table && s < table->topLevelItemCount(); ++s)
        lines += table->topLevelItem(s)->childCount();
    return lines;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList stanzas = ruvo::bench::classicStanzas();
    if (stanzas.isEmpty()) {
        std::fprintf(stderr, "verse_window_bench: no stanzas in tests/data/verse/classics.txt\n");
        return 1;
    }
    if (!ruvo::EspeakStressSource().isAvailable()) {
        std::fprintf(stderr, "verse_window_bench: espeak-ng did not start\n");
        return 1;
    }
    QPlainTextEdit poem;
    poem.setPlainText(poemOfLines(stanzas, kLines));
    poem.show();
    GapProbe probe;
    std::vector<double> stalls;
    std::vector<double> idle;
    std::vector<double> firstReading;
    std::vector<double> afterEdit;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer took;
        double opened = 0;
        double edited = 0;
        bool ok = true;
        stalls.push_back(probe.longestGapMs([&] {
            took.start();
            // a new window, a new stress source: every word is asked of espeak-ng again
            auto *window = new ruvo::ui::VerseWindow(
                {&poem, [] { return std::make_unique<ruvo::EspeakStressSource>(); }, {}, nullptr});
            window->show();
            ok &= waitUpToDate(*window);
            ok &= linesShown(*window) >= kLines;
            opened = took.nsecsElapsed() / 1e6;
            took.restart();
            QTextCursor cursor(poem.document());
            cursor.insertText(QStringLiteral("И "));
            ok &= waitUpToDate(*window);
            edited = took.nsecsElapsed() / 1e6;
            cursor.deletePreviousChar();
            cursor.deletePreviousChar();
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }));
        if (!ok) {
            std::fprintf(stderr, "verse_window_bench: the window did not show its reading\n");
            return 1;
        }
        firstReading.push_back(opened);
        afterEdit.push_back(edited);
        const double busyMs = opened + edited;
        idle.push_back(probe.longestGapMs([&] { runLoopFor(int(busyMs)); }));
    }
    const Spread stall = spreadOf(stalls);
    const Spread quiet = spreadOf(idle);
    const Spread first = spreadOf(firstReading);
    const Spread edit = spreadOf(afterEdit);
    std::printf("\"Размер и рифма\" on a poem of %d unmarked lines, %d runs (min/median/max):\n",
                kLines, kRuns);
    std::printf("  longest wait of the event loop: %.1f / %.1f / %.1f ms\n", stall.min,
                stall.median, stall.max);
    std::printf("  yardstick, the idle loop as long: %.1f / %.1f / %.1f ms; median ratio %.2f\n",
                quiet.min, quiet.median, quiet.max, stall.median / quiet.median);
    std::printf("  the reading shown after opening: %.0f / %.0f / %.0f ms; after an edit (%d ms "
                "of them the pause it waits for): %.0f / %.0f / %.0f ms\n",
                first.min, first.median, first.max, 300, edit.min, edit.median, edit.max);
    return 0;
}

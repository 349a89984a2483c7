// The longest stall of the window's event loop while the score window follows a conversion of
// a 1,000-line poem: a 1 ms timer ticks from the click on "Перевести в ноты" until the new
// score is on the screen (made and engraved on the score window's thread, then shown), and the
// longest gap between two ticks is the stall. The yardstick is the same conversion with no
// score window open. The goal is no stall over 50 ms.
//
//   build/bin/score_follow_bench [RUNS]     (default 5)

#include "bench/ui/score_bench.h"

#include "ui/score_view.h"

#include <cstdlib>

namespace {

using namespace ruvo;
using bench::Clock;

/// Pushkin, "Зимнее утро": its first stanza, with its stresses.
const QString kStanza = QStringLiteral("Моро'з и со'лнце; день чуде'сный!\n"
                                       "Еще' ты дре'млешь, дру'г преле'стный —\n"
                                       "Пора', краса'вица, просни'сь:\n"
                                       "Откро'й сомкну'ты не'гой взо'ры\n"
                                       "Навстре'чу се'верной Авро'ры,\n"
                                       "Звездо'ю се'вера яви'сь!\n");

/// 1,002 lines: the stanza 167 times, a blank line after each.
QString longPoem() {
    QString poem;
    for (int i = 0; i < 167; ++i)
        poem += kStanza + u'\n';
    return poem;
}

struct Follow {
    double stallMs = 0; ///< the longest gap between two ticks
    double shownMs = 0; ///< from the click to the score on the screen
};

/// One conversion of the long poem, the score window open or not.
Follow follow(bool scoreOpen) {
    bench::BenchWindow window(longPoem());
    if (scoreOpen)
        window.openScore(); // empty: nothing converted yet
    Clock::time_point last = Clock::now();
    Follow result;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        result.stallMs = std::max(result.stallMs, bench::msBetween(last, now));
        last = now;
    });
    tick.start(1);
    const Clock::time_point start = Clock::now();
    QTimer::singleShot(0, &window.form, [&window] { window.convert(); });
    bool shown = false;
    if (scoreOpen)
        QObject::connect(window.form.scoreWindow(), &ui::ScoreWindow::scoreShown,
                         window.form.scoreWindow(), [&] {
                             // the new score's first picture too
                             window.form.scoreWindow()->repaint();
                             shown = true;
                         });
    bench::runUntil([&] {
        return !window.form.converting() && !window.form.noteList().isEmpty() &&
               (!scoreOpen || shown);
    });
    tick.stop();
    if (scoreOpen && window.form.scoreWindow()->view().score().systemRects().size() < 1002) {
        std::fprintf(stderr, "score_follow_bench: %zu systems, not the long poem's\n",
                     window.form.scoreWindow()->view().score().systemRects().size());
        std::abort();
    }
    result.shownMs = bench::msBetween(start, Clock::now());
    if (window.form.noteList().size() < 1002) {
        std::fprintf(stderr, "score_follow_bench: %lld entries, not the long poem's\n",
                     static_cast<long long>(window.form.noteList().size()));
        std::abort();
    }
    return result;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> alone, stalls, shown;
    for (int i = 0; i < runs; ++i) {
        alone.push_back(follow(false).stallMs);
        const Follow open = follow(true);
        stalls.push_back(open.stallMs);
        shown.push_back(open.shownMs);
    }
    const double yardstick =
        bench::report("yardstick: longest stall, conversion alone (1,002 lines)", alone);
    bench::report("longest stall, score window following it", stalls, yardstick);
    bench::report("click to the new score on the screen", shown);
    return 0;
}

// How soon the score window shows the note that starts to sound: from the moment the melody
// run sends its tone (the time of its trace line) to the end of the paint that drew the lit
// note on the window's picture, for every note of a speaker-mode run on the real clock. The
// yardstick beside it is the colour panel of the main window, which the same step repaints in
// the same colour: what any window of this program takes to show a change in a run. The goal is
// one frame, 17 ms.
//
//   build/bin/score_light_bench [RUNS]     (default 3; each plays two lines of Pushkin)

#include "bench/ui/score_bench.h"

#include "ui/picture_box.h"
#include "ui/score_view.h"

#include <QScrollBar>
#include <cstdlib>
#include <map>

namespace {

using namespace ruvo;
using bench::Clock;

/// Pushkin, "Евгений Онегин": two lines, eighteen notes.
const QString kPoem = QStringLiteral("Мой дя'дя са'мых че'стных пра'вил,\n"
                                     "Когда' не в шу'тку занемо'г,\n");

/// When the colour panel's paints begin (their end is not seen from outside: the yardstick
/// is a little kinder to the panel than the score window's figure, taken after its paint).
class PanelPaints final : public QObject {
public:
    std::vector<Clock::time_point> paints;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            paints.push_back(Clock::now());
        return false;
    }
};

struct RunTimes {
    std::vector<double> score; ///< each note's lit paint after its tone, ms
    std::vector<double> panel; ///< the colour panel's first paint after the same tone, ms
};

RunTimes oneRun() {
    bench::BenchWindow window(kPoem);
    window.form.findChild<QScrollBar *>(QStringLiteral("HScroll1"))->setValue(50);
    window.convert();
    ui::ScoreWindow &score = window.openScore();
    std::vector<Clock::time_point> tones;
    window.onTrace = [&](const QString &line) {
        if (line.section(u' ', 1, 1) == u"tone")
            tones.push_back(Clock::now());
    };
    std::map<int, Clock::time_point> lit; // each entry's first lit paint
    QObject::connect(&score.view(), &ui::ScoreView::litNotePainted, &score.view(),
                     [&](int entry) { lit.try_emplace(entry, Clock::now()); });
    PanelPaints panel;
    ui::PictureBox *picture2 = window.form.picture2();
    picture2->installEventFilter(&panel);
    window.form.findChild<QPushButton *>(QStringLiteral("Command2"))->click();

    RunTimes times;
    const QString pause = window.tables.currentTable().pauseCode();
    std::size_t tone = 0;
    for (qsizetype entry = 0; entry < window.form.noteList().size(); ++entry) {
        if (window.form.noteList().view(entry) == pause)
            continue;
        if (tone >= tones.size() || !lit.count(static_cast<int>(entry)))
            std::abort(); // a note that did not sound or was never lit
        const Clock::time_point sent = tones[tone++];
        times.score.push_back(bench::msBetween(sent, lit[static_cast<int>(entry)]));
        const auto next = std::lower_bound(panel.paints.begin(), panel.paints.end(), sent);
        if (next != panel.paints.end())
            times.panel.push_back(bench::msBetween(sent, *next));
    }
    return times;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    RunTimes all;
    for (int i = 0; i < runs; ++i) {
        const RunTimes run = oneRun();
        all.score.insert(all.score.end(), run.score.begin(), run.score.end());
        all.panel.insert(all.panel.end(), run.panel.begin(), run.panel.end());
    }
    const double yardstick =
        bench::report("yardstick: colour panel repainted after the tone", all.panel);
    bench::report("score window: note lit on screen after its tone", all.score, yardstick);
    return 0;
}

#pragma once
// What the score window's benchmarks share: the main window on the real services (no sound
// device: a tone waits as long as it lasts, letting the window's events run every 2 ms), on the
// offscreen platform, with its score window open, and the spread of a measurement.

#include "export/music_export.h"
#include "platform/null/null_midi_output.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/trace/tracing_sound_services.h"
#include "ui/main_window.h"
#include "ui/score_window.h"
#include "ui/vowel_table_source.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace ruvo::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// Prints the spread of `ms` and its median against `yardstickMs`; returns the median.
inline double report(const char *what, std::vector<double> ms, double yardstickMs = 0) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-58s runs %4zu  min %8.2f  median %8.2f  max %8.2f ms", what, ms.size(),
                ms.front(), median, ms.back());
    if (yardstickMs > 0)
        std::printf("  median %.2f x yardstick", median / yardstickMs);
    std::printf("\n");
    std::fflush(stdout);
    return median;
}

/// Runs the event loop until `done` holds, checking every millisecond.
template <typename F> void runUntil(F done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    loop.exec();
}

/// The main window of the program on the real clock, without a sound device or settings.
struct BenchWindow {
    RealtimeSoundServices clock{nullptr};
    /// Every trace line of the run, as it is sent.
    std::function<void(const QString &)> onTrace;
    TraceLog log{[this](const QString &line) {
        if (onTrace)
            onTrace(line);
    }};
    TracingSoundServices services{clock, log};
    NullMidiOutput noDevice;
    ui::StoredVowelTableSource tables{nullptr, [] {}};
    FileExport exports;
    ui::Form1 form{ui::Form1Context{services, tables, noDevice, nullptr, {}, &exports}, 96};

    explicit BenchWindow(const QString &poem) {
        form.findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(poem);
        form.show();
    }
    void convert() { form.findChild<QPushButton *>(QStringLiteral("Command1"))->click(); }
    /// The score window, open, once its score is engraved.
    ui::ScoreWindow &openScore() {
        form.showScoreWindow();
        ui::ScoreWindow &score = *form.scoreWindow();
        runUntil([&score] { return !score.engraving() && score.isVisible(); });
        return score;
    }
};

} // namespace ruvo::bench

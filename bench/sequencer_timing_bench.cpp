// Timing of the sequencer's step wait in real time, and the cost of one step.
//
// Plays 2000 steps at XO_Temp 5 and 200 steps at XO_Temp 100 on a real clock with a MIDI
// output that only counts, and prints the distribution of the interval between consecutive
// step starts (microsecond clock) and the process's CPU time over the wall time, for the
// sleeping wait and for the plain busy poll of the millisecond clock. Then Google Benchmark
// measures the work of one step of 64 track lines on the virtual clock.

#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/realtime/steady_step_timing.h"
#include "platform/realtime/timing_priority.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

/// Real time without sound: a monotonic millisecond clock and Qt's event processing.
class RealClock final : public ruvo::SoundServices {
public:
    void tone(int, int ms) override { sleep(ms); }
    void sleep(int ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::uint32_t clockMs() override {
        return static_cast<std::uint32_t>((nowUs() - m_originUs) / 1000);
    }
    void yield() override { QCoreApplication::processEvents(); }

private:
    std::int64_t m_originUs = nowUs();
};

class CountingMidi final : public ruvo::MidiOutput {
public:
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("count"); }
    bool open(int) override { return true; }
    void close() override {}
    bool sendShortMessage(std::uint32_t) override {
        ++messages;
        return true;
    }
    long messages = 0;
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

QString stepsOfNotes(int steps) {
    QString line = QStringLiteral("0001:");
    for (int i = 0; i < steps; ++i)
        line += i % 4 == 0 ? QStringLiteral("3C") : QStringLiteral("..");
    return line;
}

/// The programs' steady wait with at best `priority`; notes down which kind was granted.
class AtMostPriorityStepTiming final : public ruvo::SteadyStepTiming {
public:
    AtMostPriorityStepTiming(ruvo::TimingPriority best, ruvo::TimingPriority &granted)
        : m_best(best), m_granted(granted) {}
    std::shared_ptr<void> raisePriority() override {
        ruvo::RaisedTimingPriority raised = ruvo::raiseTimingPriority(m_best);
        m_granted = raised.kind;
        return raised.restore;
    }

private:
    ruvo::TimingPriority m_best;
    ruvo::TimingPriority &m_granted;
};

/// The sleeping wait with at best `priority` (what the programs use: the best the system
/// grants), or without `priority` the plain busy poll of the millisecond clock.
void measureWait(int temp, int steps, std::optional<ruvo::TimingPriority> priority) {
    RealClock clock;
    CountingMidi midi;
    ruvo::Out xo(midi, clock);
    xo.XO_Init(0, -1);
    ruvo::TimingPriority granted = ruvo::TimingPriority::Unchanged;
    if (priority) {
        xo.setStepTiming(std::make_shared<AtMostPriorityStepTiming>(*priority, granted));
    }
    std::vector<std::int64_t> starts;
    starts.reserve(static_cast<std::size_t>(steps));
    xo.Tact = [&starts](int) { starts.push_back(nowUs()); };
    xo.XO_Temp(temp);
    xo.XO_Loud(100);
    xo.XO_Load(QStringLiteral("0"), stepsOfNotes(steps));

    const double cpuBefore = cpuSeconds();
    const std::int64_t wallBefore = nowUs();
    xo.XO_Play();
    const double wall = static_cast<double>(nowUs() - wallBefore) * 1e-6;
    const double cpu = cpuSeconds() - cpuBefore;

    std::vector<double> intervals;
    for (std::size_t i = 1; i < starts.size(); ++i)
        intervals.push_back(static_cast<double>(starts[i] - starts[i - 1]) / 1000.0);
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&intervals](double q) {
        return intervals[static_cast<std::size_t>(q * static_cast<double>(intervals.size() - 1))];
    };
    const char *label = priority ? ruvo::timingPriorityName(granted) : "busy poll";
    std::printf("%-20s XO_Temp %3d, %4d steps: interval min %.3f median %.3f p99 %.3f max %.3f"
                " ms (goal %d); CPU %.1f %% of one core\n",
                label, temp, steps, intervals.front(), at(0.5), at(0.99), intervals.back(),
                temp + 1, 100.0 * cpu / wall);
    std::fflush(stdout);
}

/// One step of 64 mode-1 track lines, each with a note in every cell.
void BM_Step64Tracks(benchmark::State &state) {
    constexpr int kLines = 64;
    constexpr int kSteps = 1000;
    QString line = QStringLiteral("0071:");
    for (int i = 0; i < kSteps; ++i)
        line += i % 2 == 0 ? QStringLiteral("3C") : QStringLiteral("3E");
    QStringList lines;
    for (int i = 0; i < kLines; ++i)
        lines << QStringLiteral("%1").arg(i % 16, 1, 16) + line.mid(1);
    const QString data = lines.join(QStringLiteral("\r\n"));

    ruvo::VirtualSoundServices clock;
    CountingMidi midi;
    ruvo::Out xo(midi, clock);
    xo.XO_Init(0, -1);
    xo.Note = [](int note) { benchmark::DoNotOptimize(note); };
    // A negative period makes every step due at once: only the steps' work is timed.
    xo.XO_Temp(-1);
    xo.XO_Loud(100);
    xo.XO_Load(QStringLiteral("0"), data);
    for (auto _ : state)
        xo.XO_Play();
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["us_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSteps) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step64Tracks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bool quick = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--quick");
    const int fastSteps = quick ? 200 : 2000;
    const int slowSteps = quick ? 20 : 200;
    // The sleeping wait with each kind of priority the system grants, best first; the first
    // line of each step time is what the programs get.
    using ruvo::TimingPriority;
    for (const int temp : {5, 100}) {
        const int steps = temp == 5 ? fastSteps : slowSteps;
        for (const TimingPriority best :
             {TimingPriority::RealTime, TimingPriority::ShortSlice, TimingPriority::Unchanged})
            measureWait(temp, steps, best);
        measureWait(temp, steps, std::nullopt);
    }
    return 0;
}

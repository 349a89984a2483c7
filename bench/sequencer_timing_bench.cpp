// Timing of the sequencer's step wait in real time, and the cost of one step.
//
// Plays 2000 steps at XO_Temp 5 and 200 steps at XO_Temp 100 on a real clock with a MIDI
// output that only counts, and prints the distribution of the interval between consecutive
// step starts (microsecond clock) and the process's CPU time over the wall time, for the
// sleeping wait and for the plain busy poll of the millisecond clock. For every interval more
// than 1 ms over its goal it tells how long the last sleep before the step overslept, how long
// the thread waited to run in it, and the thread's scheduling then (whether the granted
// priority held). Then Google Benchmark measures the work of one step of 64 track lines on the
// virtual clock. --quick plays a tenth of the steps; --without-readings leaves out the reads of
// the scheduler statistics around each sleep (their cost is in the CPU figures otherwise).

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
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

/// The calling thread's time spent waiting to run, from the kernel's scheduler statistics
/// (nanoseconds; 0 when they cannot be read). The file stays open: a step's reading costs one
/// read call, not an open.
class RunQueueWait {
public:
    RunQueueWait() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunQueueWait(const RunQueueWait &) = delete;
    RunQueueWait &operator=(const RunQueueWait &) = delete;

    std::int64_t ns() const {
        char text[128];
        const ssize_t got = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (got <= 0)
            return 0;
        text[got] = 0;
        long long running = 0;
        long long waiting = 0;
        return std::sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : 0;
    }

private:
    int m_fd;
};

/// Whether the wait reads the kernel's scheduler statistics around each sleep (a read call
/// before and after it); off with --without-readings, to see what they cost.
bool g_readings = true;

/// The last sleep of a step wait: how long it was asked to last, how long it took, how long
/// the thread waited to run meanwhile, and its scheduling when it woke.
struct SleepRecord {
    std::int64_t askedUs = 0;
    std::int64_t tookUs = 0;
    std::int64_t waitedToRunNs = 0;
    std::optional<ruvo::ThreadScheduling> scheduling;
    std::int64_t endUs = 0;
};

/// The programs' steady wait with at best `priority`; notes down which kind was granted and
/// what each sleep was like. The readings are taken around the sleeps, so that they add nothing
/// to a step's work (the next step's wait counts from its end).
class AtMostPriorityStepTiming final : public ruvo::SteadyStepTiming {
public:
    AtMostPriorityStepTiming(ruvo::TimingPriority best, ruvo::TimingPriority &granted)
        : m_best(best), m_granted(granted) {}
    std::shared_ptr<void> raisePriority() override {
        ruvo::RaisedTimingPriority raised = ruvo::raiseTimingPriority(m_best);
        m_granted = raised.kind;
        return raised.restore;
    }
    void pollPause(std::int64_t remainingUs) override {
        const std::int64_t asked = sleepUs(remainingUs);
        if (asked == 0)
            return;
        const std::int64_t waitedBefore = g_readings ? m_runQueue.ns() : 0;
        const std::int64_t before = nowUs();
        SteadyStepTiming::pollPause(remainingUs);
        const std::int64_t took = nowUs() - before;
        // the scheduling only where it may explain something: one call less for most sleeps
        constexpr std::int64_t kWorthAskingUs = 500;
        const bool worthAsking = g_readings && took - asked > kWorthAskingUs;
        m_lastSleep = {asked, took, g_readings ? m_runQueue.ns() - waitedBefore : 0,
                       worthAsking ? ruvo::currentThreadScheduling() : std::nullopt, before + took};
    }
    /// The last sleep before now; cleared for the next step.
    SleepRecord takeLastSleep() { return std::exchange(m_lastSleep, SleepRecord{}); }

private:
    ruvo::TimingPriority m_best;
    ruvo::TimingPriority &m_granted;
    RunQueueWait m_runQueue;
    SleepRecord m_lastSleep;
};

/// The machine's stolen time (a virtual machine's processor given to others by its host), in
/// clock ticks over all processors.
long long stolenTicks() {
    std::FILE *file = std::fopen("/proc/stat", "r");
    if (!file)
        return 0;
    long long fields[8] = {};
    const int read =
        std::fscanf(file, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &fields[0], &fields[1],
                    &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]);
    std::fclose(file);
    return read == 8 ? fields[7] : 0;
}

/// What one step start found: when, and the sleep just before it.
struct StepStart {
    std::int64_t atUs = 0;
    SleepRecord lastSleep;
};

const char *policyName(int policy) {
    switch (policy) {
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
    default:
        return "other policy";
    }
}

/// Whether the thread still runs with what was granted at the start of the playback.
bool stillGranted(ruvo::TimingPriority granted, const ruvo::ThreadScheduling &now) {
    switch (granted) {
    case ruvo::TimingPriority::RealTime:
        return now.policy == SCHED_FIFO && now.priority >= 1;
    case ruvo::TimingPriority::ShortSlice:
        return now.policy == SCHED_OTHER && now.sliceNs == ruvo::kShortestTimeSliceNs;
    case ruvo::TimingPriority::Unchanged:
        break;
    }
    return true;
}

/// The median and the 99th percentile of `values` (sorted here), in milliseconds.
std::pair<double, double> medianAndP99Ms(std::vector<std::int64_t> values) {
    if (values.empty())
        return {0, 0};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) {
        return static_cast<double>(
                   values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))]) *
               1e-3;
    };
    return {at(0.5), at(0.99)};
}

/// How late the last sleep before each step woke, and how long the wait then polled until
/// the step started.
void reportSleeps(const std::vector<StepStart> &starts) {
    std::vector<std::int64_t> overslept;
    std::vector<std::int64_t> polled;
    for (const StepStart &step : starts) {
        if (step.lastSleep.askedUs == 0)
            continue;
        overslept.push_back(step.lastSleep.tookUs - step.lastSleep.askedUs);
        polled.push_back(step.atUs - step.lastSleep.endUs);
    }
    if (overslept.empty())
        return;
    const auto [oversleptMedian, oversleptP99] = medianAndP99Ms(overslept);
    const auto [polledMedian, polledP99] = medianAndP99Ms(polled);
    std::printf("    the last sleep before a step overslept median %.3f p99 %.3f ms; then polled "
                "median %.3f p99 %.3f ms\n",
                oversleptMedian, oversleptP99, polledMedian, polledP99);
}

/// One interval more than 1 ms over its goal, and where its lateness arose.
struct LateStep {
    std::size_t index = 0;
    std::int64_t lateUs = 0;
};

void printLateStep(const StepStart &step, const LateStep &late, ruvo::TimingPriority granted) {
    const std::optional<ruvo::ThreadScheduling> &scheduling = step.lastSleep.scheduling;
    const bool held = !scheduling || stillGranted(granted, *scheduling);
    std::printf("    step %zu %.3f ms late: last sleep %.3f ms asked, %.3f overslept, waited to "
                "run %.3f ms in it; then %s priority %d slice %.0f us (%s)\n",
                late.index, static_cast<double>(late.lateUs) * 1e-3,
                static_cast<double>(step.lastSleep.askedUs) * 1e-3,
                static_cast<double>(step.lastSleep.tookUs - step.lastSleep.askedUs) * 1e-3,
                static_cast<double>(step.lastSleep.waitedToRunNs) * 1e-6,
                scheduling ? policyName(scheduling->policy) : "(read after late sleeps only)",
                scheduling ? scheduling->priority : 0,
                scheduling ? static_cast<double>(scheduling->sliceNs) * 1e-3 : 0.0,
                held ? "as granted" : "NOT as granted");
}

/// For each interval more than 1 ms over its goal: how long the last sleep before its step
/// overslept and how long the thread waited to run in it, and the thread's scheduling then.
/// The latest few are written out; the summary sorts them all by where the time went.
void reportLateSteps(const std::vector<StepStart> &starts, int goalMs, ruvo::TimingPriority granted,
                     long long stolen) {
    constexpr std::int64_t kLateUs = 1000;
    constexpr std::size_t kShown = 8;
    std::vector<LateStep> late;
    int waitingToRun = 0; // the sleep ended late because others ran on the processor
    int wokeLate = 0;     // the sleep ended late without a wait to run: the timer or the host
    int lost = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const StepStart &step = starts[i];
        const std::int64_t lateUs = step.atUs - starts[i - 1].atUs - goalMs * 1000;
        if (lateUs <= kLateUs)
            continue;
        late.push_back({i, lateUs});
        const std::int64_t overslept = step.lastSleep.tookUs - step.lastSleep.askedUs;
        // Late in the sleep: the sleep's own overshoot covers most of the lateness.
        if (overslept * 2 >= lateUs) {
            if (step.lastSleep.waitedToRunNs / 1000 * 2 >= overslept)
                ++waitingToRun;
            else
                ++wokeLate;
        }
        const std::optional<ruvo::ThreadScheduling> &scheduling = step.lastSleep.scheduling;
        if (scheduling && !stillGranted(granted, *scheduling))
            ++lost;
    }
    if (late.empty())
        return;
    if (g_readings)
        std::printf("    %zu intervals over 1 ms late: %d in the last sleep waiting to run, %d in "
                    "it without (a late timer or the host), %zu after it (polling, the step); %d "
                    "without the granted scheduling; %lld clock ticks stolen by the host\n",
                    late.size(), waitingToRun, wokeLate, late.size() - waitingToRun - wokeLate,
                    lost, stolen);
    else
        std::printf("    %zu intervals over 1 ms late: %d in the last sleep, %zu after it "
                    "(polling, the step); %lld clock ticks stolen by the host\n",
                    late.size(), waitingToRun + wokeLate, late.size() - waitingToRun - wokeLate,
                    stolen);
    std::sort(late.begin(), late.end(),
              [](const LateStep &a, const LateStep &b) { return a.lateUs > b.lateUs; });
    for (std::size_t i = 0; i < std::min(kShown, late.size()); ++i)
        printLateStep(starts[late[i].index], late[i], granted);
}

/// The sleeping wait with at best `priority` (what the programs use: the best the system
/// grants), or without `priority` the plain busy poll of the millisecond clock.
void measureWait(int temp, int steps, std::optional<ruvo::TimingPriority> priority) {
    RealClock clock;
    CountingMidi midi;
    ruvo::Out xo(midi, clock);
    xo.XO_Init(0, -1);
    ruvo::TimingPriority granted = ruvo::TimingPriority::Unchanged;
    std::shared_ptr<AtMostPriorityStepTiming> timing;
    if (priority) {
        timing = std::make_shared<AtMostPriorityStepTiming>(*priority, granted);
        xo.setStepTiming(timing);
    }
    std::vector<StepStart> starts;
    starts.reserve(static_cast<std::size_t>(steps));
    xo.Tact = [&starts, &timing](int) {
        StepStart step;
        step.atUs = nowUs();
        if (timing)
            step.lastSleep = timing->takeLastSleep();
        starts.push_back(step);
    };
    xo.XO_Temp(temp);
    xo.XO_Loud(100);
    xo.XO_Load(QStringLiteral("0"), stepsOfNotes(steps));

    const long long stolenBefore = stolenTicks();
    const double cpuBefore = cpuSeconds();
    const std::int64_t wallBefore = nowUs();
    xo.XO_Play();
    const double wall = static_cast<double>(nowUs() - wallBefore) * 1e-6;
    const double cpu = cpuSeconds() - cpuBefore;

    std::vector<double> intervals;
    for (std::size_t i = 1; i < starts.size(); ++i)
        intervals.push_back(static_cast<double>(starts[i].atUs - starts[i - 1].atUs) / 1000.0);
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&intervals](double q) {
        return intervals[static_cast<std::size_t>(q * static_cast<double>(intervals.size() - 1))];
    };
    const char *label = priority ? ruvo::timingPriorityName(granted) : "busy poll";
    std::printf("%-20s XO_Temp %3d, %4d steps: interval min %.3f median %.3f p99 %.3f max %.3f"
                " ms (goal %d); CPU %.1f %% of one core\n",
                label, temp, steps, intervals.front(), at(0.5), at(0.99), intervals.back(),
                temp + 1, 100.0 * cpu / wall);
    reportSleeps(starts);
    reportLateSteps(starts, temp + 1, granted, stolenTicks() - stolenBefore);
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
    const QStringList args = QCoreApplication::arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    g_readings = !args.contains(QStringLiteral("--without-readings"));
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

#include "export/midi_beats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ruvo {

namespace {

constexpr std::int64_t kMaxUsPerQuarter = 0xFFFFFF; // three bytes in the tempo event
constexpr std::int64_t kUs480PerMs = std::int64_t{1000} * kTicksPerQuarter;

/// The tempo where no written note sets it: an auto-composition's step is an eighth note (the
/// step time and the poll that ends its wait), a speaker melody's whole note 5 x tempo.
double defaultUsPerQuarter(const Performance &performance) {
    if (performance.autoComposition)
        return (performance.stepMs + 1) * 2000.0;
    if (performance.speaker && performance.tempo > 0)
        return performance.tempo * 1250.0;
    return 500000;
}

std::uint32_t firstOnsetMs(const ScoreSystem &system) {
    return system.notes.front().written.onsetMs;
}

} // namespace

MidiBeats::MidiBeats(const Performance &performance)
    : m_performance(performance), m_reader(performance) {}

MidiBeats::Bar MidiBeats::unwrittenBar() const {
    Bar bar;
    bar.tempo.usPerQuarter = static_cast<std::uint32_t>(
        std::clamp<double>(std::round(defaultUsPerQuarter(m_performance)), 1, kMaxUsPerQuarter));
    bar.last = true;
    return bar;
}

std::optional<MidiBeats::Bar> MidiBeats::pullBar() {
    if (m_finished)
        return std::nullopt;
    if (!m_started) {
        m_started = true;
        m_next = m_reader.next();
        if (!m_next) { // nothing written: one tempo for the whole file, from the run's start
            m_finished = true;
            return unwrittenBar();
        }
        // the file starts with the first note: what came before it (the program change, the
        // first sequencer step) is at tick 0
        m_barUs480 = firstOnsetMs(*m_next) * kUs480PerMs;
    }
    const ScoreSystem system = std::move(*m_next);
    m_next = m_reader.next();
    const std::uint32_t endMs = m_next ? firstOnsetMs(*m_next) : m_performance.endMs;
    Bar bar = layBar(system, endMs);
    bar.last = !m_next;
    m_finished = bar.last;
    return bar;
}

MidiBeats::Bar MidiBeats::layBar(const ScoreSystem &system, std::uint32_t endMs) {
    const std::int64_t ticks = std::int64_t{system.quarters} * kTicksPerQuarter;
    Bar bar;
    bar.tempo.startTick = m_barTick;
    bar.tempo.startUs480 = m_barUs480;
    bar.tempo.quarters = system.quarters;
    // the tempo of the bar before where it keeps this bar's notes on their beats, so that a
    // steady melody reads with one tempo; else the one that brings the bar's end to its time,
    // from the time the bar really starts at, so that rounding never adds up
    bar.tempo.usPerQuarter = m_lastUsPerQuarter;
    if (m_lastUsPerQuarter == 0 || !keepsBeats(bar.tempo, system, endMs))
        bar.tempo.usPerQuarter = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(std::llround(double(endMs * kUs480PerMs - m_barUs480) /
                                                  double(std::max<std::int64_t>(ticks, 1))),
                                     1, kMaxUsPerQuarter));
    m_lastUsPerQuarter = bar.tempo.usPerQuarter;
    bar.endMs = endMs;
    const auto endTick = static_cast<std::uint32_t>(m_barTick + ticks);
    std::uint32_t beat = m_barTick;
    for (const ScoreNote &note : system.notes) {
        const std::uint32_t ms = note.written.onsetMs;
        const std::uint32_t tick = std::min(noteTick(bar.tempo, ms, beat), endTick);
        if (bar.anchors.empty() || ms > bar.anchors.back().ms)
            bar.anchors.push_back(
                {ms, bar.anchors.empty() ? tick : std::max(tick, bar.anchors.back().tick)});
        beat += static_cast<std::uint32_t>(note.written.quarters * kTicksPerQuarter);
    }
    if (endMs > bar.anchors.back().ms)
        bar.anchors.push_back({endMs, endTick});
    m_barTick = endTick;
    m_barUs480 += ticks * bar.tempo.usPerQuarter;
    return bar;
}

bool MidiBeats::keepsBeats(const TempoSegment &tempo, const ScoreSystem &system,
                           std::uint32_t endMs) {
    std::uint32_t beat = tempo.startTick;
    for (const ScoreNote &note : system.notes) {
        if (!onBeat(tempo, note.written.onsetMs, beat))
            return false;
        beat += static_cast<std::uint32_t>(note.written.quarters * kTicksPerQuarter);
    }
    return onBeat(tempo, endMs, beat);
}

bool MidiBeats::onBeat(const TempoSegment &tempo, std::uint32_t ms, std::uint32_t beatTick) {
    const std::int64_t beatUs480 =
        tempo.startUs480 + std::int64_t{beatTick - tempo.startTick} * tempo.usPerQuarter;
    return std::llabs(beatUs480 - ms * kUs480PerMs) <= kOnBeatToleranceMs * kUs480PerMs;
}

std::uint32_t MidiBeats::noteTick(const TempoSegment &tempo, std::uint32_t ms,
                                  std::uint32_t beatTick) {
    return onBeat(tempo, ms, beatTick) ? beatTick : tempo.tickAt(ms);
}

std::optional<TempoSegment> MidiBeats::nextSegment() {
    if (const auto bar = pullBar())
        return bar->tempo;
    return std::nullopt;
}

std::uint32_t MidiBeats::tickAt(std::uint32_t ms) {
    while (!m_current || (!m_current->last && ms >= m_current->endMs)) {
        auto next = pullBar();
        if (!next)
            break;
        m_current = std::move(next);
        m_anchor = 0;
    }
    return m_current ? interpolate(ms) : 0;
}

std::uint32_t MidiBeats::interpolate(std::uint32_t ms) {
    const std::vector<Anchor> &anchors = m_current->anchors;
    if (anchors.empty())
        return m_current->tempo.tickAt(ms);
    if (ms < anchors.front().ms)
        return anchors.front().tick;
    while (m_anchor + 1 < anchors.size() && anchors[m_anchor + 1].ms <= ms)
        ++m_anchor;
    const Anchor &from = anchors[m_anchor];
    if (m_anchor + 1 == anchors.size()) // past the run's end
        return std::max(from.tick, m_current->tempo.tickAt(ms));
    // between two notes the ticks go evenly, so that an event between them keeps its time
    // as closely as they keep theirs
    const Anchor &to = anchors[m_anchor + 1];
    const double share = double(ms - from.ms) / double(to.ms - from.ms);
    return from.tick + static_cast<std::uint32_t>(std::lround(share * (to.tick - from.tick)));
}

std::uint32_t TempoSegment::tickAt(std::uint32_t ms) const {
    const double us480 = double(ms) * 1000 * kTicksPerQuarter - double(startUs480);
    // a file holds no later tick than 2^32 - 1, however slow a tempo the clamps left
    const double latest = double(std::numeric_limits<std::uint32_t>::max() - startTick);
    const double ticks = std::clamp(std::round(us480 / usPerQuarter), 0.0, latest);
    return startTick + static_cast<std::uint32_t>(ticks);
}

} // namespace ruvo

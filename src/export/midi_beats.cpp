#include "export/midi_beats.h"

#include "export/music_xml.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruvo {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMaxUsPerQuarter = 0xFFFFFF; // three bytes in the tempo event
constexpr int kTicksPerSixteenth = kTicksPerQuarter / 4;

/// The tempo where no written note sets it: an auto-composition's step is an eighth note (the
/// step time and the poll that ends its wait), a speaker melody's whole note 5 x tempo.
double defaultUsPerQuarter(const Performance &performance) {
    if (performance.autoComposition)
        return (performance.stepMs + 1) * 2000.0;
    if (performance.speaker && performance.tempo > 0)
        return performance.tempo * 1250.0;
    return 500000;
}

} // namespace

MidiBeats::MidiBeats(const Performance &performance)
    : m_performance(performance), m_reader(performance),
      m_defaultUsPerQuarter(defaultUsPerQuarter(performance)) {}

std::optional<MidiBeats::Anchor> MidiBeats::nextAnchor() {
    if (!m_started) {
        m_started = true;
        return Anchor{0, 0};
    }
    while (const auto note = m_reader.next()) {
        if (m_gridTick == 0) {
            // what sounds before the first note: a pickup of whole sixteenths at the score's
            // speed, none when it is shorter than half of one
            const double sixteenthMs = wholeNoteMs(m_performance) / 16;
            if (sixteenthMs > 0)
                m_gridOffset =
                    static_cast<std::uint32_t>(std::lround(note->onsetMs / sixteenthMs)) *
                    kTicksPerSixteenth;
        }
        const Anchor anchor{static_cast<double>(note->onsetMs), m_gridOffset + m_gridTick};
        m_gridTick += static_cast<std::uint32_t>(note->quarters * kTicksPerQuarter);
        if (anchor.tick > 0)
            return anchor;
    }
    if (!m_endGiven && !m_performance.autoComposition && m_gridTick > 0) {
        m_endGiven = true;
        return Anchor{static_cast<double>(m_performance.endMs), m_gridOffset + m_gridTick};
    }
    return std::nullopt;
}

void MidiBeats::add(const Anchor &a) {
    const Anchor &last = m_candidate ? *m_candidate : m_start;
    if (a.ms <= last.ms || a.tick <= last.tick)
        return; // no time or no ticks between them: the next anchor covers it
    if (!m_candidate) {
        m_candidate = a;
        m_interior = 0;
        m_lowSlope = -kInfinity;
        m_highSlope = kInfinity;
        return;
    }
    const Anchor &c = *m_candidate;
    const double span = c.ms - m_start.ms;
    const double rise = static_cast<double>(c.tick) - m_start.tick;
    const double low = std::max(m_lowSlope, (rise - kBeatToleranceTicks) / span);
    const double high = std::min(m_highSlope, (rise + kBeatToleranceTicks) / span);
    const double slope = (static_cast<double>(a.tick) - m_start.tick) / (a.ms - m_start.ms);
    if (m_interior + 1 < kMaxNotesPerSegment && slope >= low && slope <= high) {
        m_lowSlope = low;
        m_highSlope = high;
        ++m_interior;
        m_candidate = a;
        return;
    }
    close(c);
    m_candidate = a;
    m_interior = 0;
    m_lowSlope = -kInfinity;
    m_highSlope = kInfinity;
}

void MidiBeats::close(const Anchor &end) {
    const std::int64_t ticks = end.tick - m_start.tick;
    const std::int64_t endUs480 = std::llround(end.ms * 1000 * kTicksPerQuarter);
    // from the time the segment really starts at, so that rounding never adds up
    const std::int64_t tempo = std::clamp<std::int64_t>(
        std::llround(double(endUs480 - m_startUs480) / double(ticks)), 1, kMaxUsPerQuarter);
    Segment segment;
    segment.tempo.startTick = m_start.tick;
    segment.tempo.usPerQuarter = static_cast<std::uint32_t>(tempo);
    segment.tempo.startUs480 = m_startUs480;
    segment.endMs = end.ms;
    m_closed.push_back(segment);
    m_startUs480 += ticks * tempo;
    m_start = end;
    m_candidate.reset();
}

std::optional<MidiBeats::Segment> MidiBeats::pullSegment() {
    while (m_closed.empty() && !m_finished) {
        if (const auto anchor = nextAnchor()) {
            if (anchor->tick == 0)
                m_start = *anchor;
            else
                add(*anchor);
            continue;
        }
        m_finished = true;
        if (m_candidate)
            close(*m_candidate);
        if (m_closed.empty()) { // nothing written: one tempo for the whole file
            Segment only;
            only.tempo.usPerQuarter = static_cast<std::uint32_t>(
                std::clamp<double>(std::round(m_defaultUsPerQuarter), 1, kMaxUsPerQuarter));
            m_closed.push_back(only);
        }
        m_closed.back().endMs = kInfinity; // the last tempo goes on to the end of the file
    }
    if (m_closed.empty())
        return std::nullopt;
    Segment segment = m_closed.front();
    m_closed.pop_front();
    if (m_finished && m_closed.empty())
        segment.endMs = kInfinity;
    return segment;
}

std::optional<TempoSegment> MidiBeats::nextSegment() {
    if (const auto segment = pullSegment())
        return segment->tempo;
    return std::nullopt;
}

std::uint32_t MidiBeats::tickAt(std::uint32_t ms) {
    while (!m_current || ms >= m_current->endMs) {
        auto next = pullSegment();
        if (!next)
            break;
        m_current = next;
    }
    return m_current->tempo.tickAt(ms);
}

std::uint32_t TempoSegment::tickAt(std::uint32_t ms) const {
    const double us480 = double(ms) * 1000 * kTicksPerQuarter - double(startUs480);
    const double ticks = std::max(0.0, std::round(us480 / usPerQuarter));
    return startTick + static_cast<std::uint32_t>(ticks);
}

} // namespace ruvo

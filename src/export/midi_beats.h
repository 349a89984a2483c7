#pragma once
// The beats of an exported MIDI file: 480 ticks a quarter note, laid on the written melody so
// that a notation program reads a half note as a half, and tempo changes that keep every event
// at the time it was played (to within half a tick, with no drift however long the run).

#include "export/performance.h"
#include "export/written_melody.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace ruvo {

/// Ticks per quarter note of the exported file.
inline constexpr int kTicksPerQuarter = 480;

/// One stretch of the tempo map: from `startTick` on, a quarter note lasts `usPerQuarter`.
struct TempoSegment {
    std::uint32_t startTick = 0;
    std::uint32_t usPerQuarter = 500000;
    std::int64_t startUs480 = 0; ///< the real time at startTick, in 1/480 microseconds

    /// The nearest tick of the run's time `ms` at this tempo.
    std::uint32_t tickAt(std::uint32_t ms) const;
};

/// The tempo map of a performance, made as it is read: a melody's written notes begin on
/// their beat, within kBeatToleranceTicks (one tempo stretches over as many notes as keeps
/// them there); an auto-composition's steps are eighth notes. Each user of the map reads it
/// from the start on: the conductor track its segments, every track the ticks of its times.
class MidiBeats {
public:
    /// How far from its beat a written note may begin where one tempo covers several notes.
    static constexpr int kBeatToleranceTicks = 30;
    /// The most written notes one tempo covers, which bounds how far the map reads ahead.
    static constexpr int kMaxNotesPerSegment = 32;

    explicit MidiBeats(const Performance &performance);

    /// The tick of the run's time `ms`. Times must not decrease from call to call.
    std::uint32_t tickAt(std::uint32_t ms);
    /// The next segment of the map, in order; nullopt after the last.
    std::optional<TempoSegment> nextSegment();

private:
    struct Anchor {
        double ms = 0;
        std::uint32_t tick = 0;
    };
    struct Segment {
        TempoSegment tempo;
        double endMs = 0; ///< where the next segment starts (infinity for the last)
    };

    /// The next anchor of the melody; nullopt after the run's end.
    std::optional<Anchor> nextAnchor();
    /// Takes anchor `a` into the segment being built, closing that segment where `a` cannot
    /// join it.
    void add(const Anchor &a);
    /// Ends the segment being built at `end`.
    void close(const Anchor &end);
    /// The next segment, reading anchors until it is closed; nullopt after the last.
    std::optional<Segment> pullSegment();

    const Performance &m_performance;
    WrittenMelodyReader m_reader;
    std::uint32_t m_gridOffset = 0; ///< ticks before the first written note (its pickup)
    std::uint32_t m_gridTick = 0;   ///< where the next written note begins on the grid
    bool m_started = false;
    bool m_endGiven = false;
    double m_defaultUsPerQuarter = 500000;

    // the segment being built: its start, its last anchor, the slopes that keep the anchors
    // between them on their beats
    Anchor m_start;
    std::int64_t m_startUs480 = 0;
    std::optional<Anchor> m_candidate;
    int m_interior = 0;
    double m_lowSlope = 0;
    double m_highSlope = 0;
    bool m_finished = false;

    std::deque<Segment> m_closed;     ///< closed and not yet pulled
    std::optional<Segment> m_current; ///< the segment tickAt is in
};

} // namespace ruvo

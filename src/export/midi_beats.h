#pragma once
// The beats of an exported MIDI file: 480 ticks a quarter note, laid on the score's systems
// so that a notation program reads each poem line as one bar that starts with its first note,
// under one tempo a bar. The file starts at the melody's first note, and every event keeps
// the time it was played from there to within kOnBeatToleranceMs.

#include "export/performance.h"
#include "export/score_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ruvo {

/// Ticks per quarter note of the exported file.
inline constexpr int kTicksPerQuarter = 480;

/// One stretch of the tempo map: from `startTick` on, a quarter note lasts `usPerQuarter`.
struct TempoSegment {
    std::uint32_t startTick = 0;
    std::uint32_t usPerQuarter = 500000;
    std::int64_t startUs480 = 0; ///< the run's time at startTick, in 1/480 microseconds
    int quarters = 0; ///< the length of the system it is the bar of; 0 where no score sets it

    /// The nearest tick of the run's time `ms` at this tempo (startTick for an earlier time).
    std::uint32_t tickAt(std::uint32_t ms) const;
};

/// The tempo map of a performance, made system by system as it is read. A system is a bar of
/// its written length with one tempo, the one that brings the next system's first note to its
/// time; a written note inside it begins on its beat where that is within kOnBeatToleranceMs
/// of its time, and at its time otherwise. (MIDI mode plays a pause, and a quarter note,
/// longer than its share of the written line: the pause that ends a line lasts 5 x tempo and
/// a step, not the 4 x (tempo + 1) of a whole note, and one tempo for the line spreads that
/// over its notes.) An auto-composition has one tempo: its steps are eighth notes.
/// Each user of the map reads it from the start on: the conductor track its segments, every
/// track the ticks of its times.
class MidiBeats {
public:
    /// How far from its time a note may be moved to stand on its beat.
    static constexpr int kOnBeatToleranceMs = 5;

    explicit MidiBeats(const Performance &performance);

    /// The tick of the run's time `ms`. Times must not decrease from call to call.
    std::uint32_t tickAt(std::uint32_t ms);
    /// The next segment of the map, one a system, in order; nullopt after the last.
    std::optional<TempoSegment> nextSegment();

private:
    struct Anchor {
        std::uint32_t ms = 0;
        std::uint32_t tick = 0;
    };
    /// A system laid on the map: its tempo and where its notes fall, up to and with the next
    /// system's first note (the run's end after the last).
    struct Bar {
        TempoSegment tempo;
        std::vector<Anchor> anchors;
        std::uint32_t endMs = 0; ///< where the next bar starts
        bool last = false;
    };

    /// The next bar; nullopt after the last.
    std::optional<Bar> pullBar();
    /// The one bar of a performance that has no score.
    Bar unwrittenBar() const;
    /// Lays `system` on the map from where the last bar ended, to end at the run's time
    /// `endMs`.
    Bar layBar(const ScoreSystem &system, std::uint32_t endMs);
    /// Whether every note of `system`, and the next system's first note at `endMs`, stands
    /// within kOnBeatToleranceMs of its time on its beat under `tempo`.
    static bool keepsBeats(const TempoSegment &tempo, const ScoreSystem &system,
                           std::uint32_t endMs);
    /// Whether the beat `beatTick` under `tempo` is within kOnBeatToleranceMs of `ms`.
    static bool onBeat(const TempoSegment &tempo, std::uint32_t ms, std::uint32_t beatTick);
    /// Where the written note of run time `ms` and beat `beatTick` goes under `tempo`.
    static std::uint32_t noteTick(const TempoSegment &tempo, std::uint32_t ms,
                                  std::uint32_t beatTick);
    /// The tick of `ms` between the bar's anchors.
    std::uint32_t interpolate(std::uint32_t ms);

    const Performance &m_performance;
    ScoreReader m_reader;
    std::optional<ScoreSystem> m_next; ///< read ahead: its first note ends the bar before it
    bool m_started = false;
    bool m_finished = false;
    std::uint32_t m_barTick = 0;          ///< where the next bar starts
    std::int64_t m_barUs480 = 0;          ///< the time there, in 1/480 microseconds
    std::uint32_t m_lastUsPerQuarter = 0; ///< the tempo of the bar before; 0 before the first

    std::optional<Bar> m_current; ///< the bar tickAt is in
    std::size_t m_anchor = 0;     ///< the anchor of m_current at or before the last time asked
};

} // namespace ruvo

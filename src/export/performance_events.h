#pragma once
// The events of a recorded performance, kept packed: a few bytes an event, and every full block
// of them compressed, so that the recording of a long poem takes a small part of the poem's
// own size. They are read back one by one, in the order they were recorded.

#include "playback/compressed_bytes.h"

#include <QByteArray>
#include <cstdint>
#include <iterator>
#include <vector>

namespace ruvo {

/// One thing that sounds (a short MIDI message or a speaker tone), or the start of an entry of
/// the note list.
struct PerformanceEvent {
    enum Kind { Midi, Tone, EntryStart };
    Kind kind = Midi;
    std::uint32_t ms = 0;      ///< when it was sent or began, ms from the start of the run
    std::uint32_t message = 0; ///< Midi: status | data1 << 8 | data2 << 16
    int hz = 0;                ///< Tone: frequency in hertz
    int durationMs = 0;        ///< Tone: length in milliseconds
    /// Index of the note-list entry playing (EntryStart: the entry that starts), -1 outside a
    /// melody run
    int entry = -1;
    /// EntryStart: the entry's written length in quarter notes as the run takes it (4 whole,
    /// 2 half, 1 quarter, 0 none yet), and whether it is a pause
    int quarters = 0;
    bool pause = false;

    friend bool operator==(const PerformanceEvent &, const PerformanceEvent &) = default;
};

/// The events of a performance in the order they were appended.
class PerformanceEvents {
public:
    /// Appends `event`; its `entry` is not stored but follows from the EntryStart events
    /// before it (-1 before the first).
    void append(const PerformanceEvent &event);

    std::int64_t size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    /// Bit c set when a MIDI message on channel c (the status byte's low four bits) was
    /// appended.
    std::uint16_t midiChannels() const { return m_midiChannels; }
    /// Bytes the events take, compressed blocks and the open block.
    std::int64_t storedBytes() const { return m_bytes.storedBytes(); }

    class Reader;
    class const_iterator;
    const_iterator begin() const;
    std::default_sentinel_t end() const { return {}; }

private:
    friend class Reader;

    CompressedBytes m_bytes; ///< the records, one after the other
    std::uint32_t m_lastMs = 0;
    int m_lastEntry = -1;
    std::int64_t m_count = 0;
    std::uint16_t m_midiChannels = 0;
};

/// Reads the events back, one block in memory at a time.
class PerformanceEvents::Reader {
public:
    explicit Reader(const PerformanceEvents &events);
    /// The next event into `event`; false after the last one.
    bool next(PerformanceEvent &event);

private:
    bool loadBlock();
    std::uint32_t varLen();
    std::uint8_t byte() { return static_cast<std::uint8_t>(m_block[m_at++]); }

    const PerformanceEvents *m_events;
    qsizetype m_nextBlock = 0;
    QByteArray m_block;
    qsizetype m_at = 0;
    bool m_done = false;
    std::uint32_t m_ms = 0;
    int m_entry = -1;
};

/// An input iterator over the events, for range-for loops.
class PerformanceEvents::const_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PerformanceEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = const PerformanceEvent *;
    using reference = const PerformanceEvent &;

    explicit const_iterator(const PerformanceEvents &events) : m_reader(events) { ++*this; }
    reference operator*() const { return m_event; }
    pointer operator->() const { return &m_event; }
    const_iterator &operator++() {
        m_atEnd = !m_reader.next(m_event);
        return *this;
    }
    friend bool operator==(const const_iterator &it, std::default_sentinel_t) { return it.m_atEnd; }

private:
    Reader m_reader;
    PerformanceEvent m_event;
    bool m_atEnd = false;
};

inline PerformanceEvents::const_iterator PerformanceEvents::begin() const {
    return const_iterator(*this);
}

} // namespace ruvo

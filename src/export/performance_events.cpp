#include "export/performance_events.h"

namespace ruvo {

// Every event is a record: the milliseconds since the previous record (variable length, seven
// bits a byte, the last byte without its top bit), a type byte, and what the type needs:
//   0x80-0xEF  a MIDI message in its own bytes: the status, then one data byte for program
//              and channel pressure changes, two for the others (each below 0x80);
//   kRawMidi   any other message: its four bytes, lowest first;
//   kTone      hertz and milliseconds, each zigzag-coded and of variable length;
//   kNextEntry the start of the entry after the last one started;
//   kEntry     the start of the entry whose zigzag-coded index follows;
// an entry's start ends with one byte: its written length in quarters, plus kPauseBit.
// A recording is mostly steps of the same few messages at the same few intervals, which
// compress several times over; every record stays whole in one block.

namespace {

constexpr std::uint8_t kRawMidi = 0xF0;
constexpr std::uint8_t kTone = 0xF1;
constexpr std::uint8_t kNextEntry = 0xF2;
constexpr std::uint8_t kEntry = 0xF3;
constexpr std::uint8_t kPauseBit = 0x40;

std::uint32_t zigzag(int value) {
    return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

int unzigzag(std::uint32_t value) {
    return static_cast<int>((value >> 1) ^ (0u - (value & 1u)));
}

/// Data bytes of a MIDI message with status `status`, when it is written in its own bytes.
int dataBytes(std::uint32_t status) {
    const std::uint32_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

/// Whether `message` is written as its status and data bytes, which read back the same.
bool isPlainMessage(std::uint32_t message) {
    const std::uint32_t status = message & 0xFF;
    const std::uint32_t data1 = (message >> 8) & 0xFF;
    const std::uint32_t data2 = (message >> 16) & 0xFF;
    if (status < 0x80 || status > 0xEF || (message >> 24) != 0 || data1 > 0x7F || data2 > 0x7F)
        return false;
    return dataBytes(status) == 2 || data2 == 0;
}

} // namespace

/// One record being put together.
class Record {
public:
    void put(std::uint8_t byte) { m_bytes[m_size++] = static_cast<char>(byte); }
    void putVarLen(std::uint32_t value) {
        while (value >= 0x80) {
            put(static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
            value >>= 7;
        }
        put(static_cast<std::uint8_t>(value));
    }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes, m_size); }

private:
    char m_bytes[16]; // the longest: a five-byte time, a type and two five-byte numbers
    qsizetype m_size = 0;
};

void PerformanceEvents::append(const PerformanceEvent &event) {
    Record record;
    record.putVarLen(event.ms - m_lastMs); // wraps like the clock
    m_lastMs = event.ms;
    switch (event.kind) {
    case PerformanceEvent::Midi:
        m_midiChannels |= static_cast<std::uint16_t>(1u << (event.message & 0x0F));
        if (isPlainMessage(event.message)) {
            const int length = 1 + dataBytes(event.message & 0xFF);
            for (int i = 0; i < length; ++i)
                record.put(static_cast<std::uint8_t>((event.message >> (8 * i)) & 0xFF));
        } else {
            record.put(kRawMidi);
            for (int i = 0; i < 4; ++i)
                record.put(static_cast<std::uint8_t>((event.message >> (8 * i)) & 0xFF));
        }
        break;
    case PerformanceEvent::Tone:
        record.put(kTone);
        record.putVarLen(zigzag(event.hz));
        record.putVarLen(zigzag(event.durationMs));
        break;
    case PerformanceEvent::EntryStart:
        if (event.entry == m_lastEntry + 1) {
            record.put(kNextEntry);
        } else {
            record.put(kEntry);
            record.putVarLen(zigzag(event.entry));
        }
        record.put(
            static_cast<std::uint8_t>((event.quarters & 0x3F) | (event.pause ? kPauseBit : 0)));
        m_lastEntry = event.entry;
        break;
    }
    m_bytes.append(record.bytes());
    ++m_count;
}

PerformanceEvents::Reader::Reader(const PerformanceEvents &events) : m_events(&events) {
    m_done = !loadBlock();
}

bool PerformanceEvents::Reader::loadBlock() {
    m_at = 0;
    while (m_nextBlock < m_events->m_bytes.blockCount()) {
        m_block = m_events->m_bytes.block(m_nextBlock++);
        if (!m_block.isEmpty())
            return true;
    }
    m_block.clear();
    return false;
}

std::uint32_t PerformanceEvents::Reader::varLen() {
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = byte();
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return value;
    }
}

bool PerformanceEvents::Reader::next(PerformanceEvent &event) {
    if (m_done)
        return false;
    if (m_at >= m_block.size() && !loadBlock()) {
        m_done = true;
        return false;
    }
    event = PerformanceEvent{};
    m_ms += varLen();
    event.ms = m_ms;
    const std::uint8_t type = byte();
    if (type >= 0x80 && type <= 0xEF) {
        event.kind = PerformanceEvent::Midi;
        event.message = type;
        for (int i = 1; i <= dataBytes(type); ++i)
            event.message |= static_cast<std::uint32_t>(byte()) << (8 * i);
    } else if (type == kRawMidi) {
        event.kind = PerformanceEvent::Midi;
        for (int i = 0; i < 4; ++i)
            event.message |= static_cast<std::uint32_t>(byte()) << (8 * i);
    } else if (type == kTone) {
        event.kind = PerformanceEvent::Tone;
        event.hz = unzigzag(varLen());
        event.durationMs = unzigzag(varLen());
    } else {
        event.kind = PerformanceEvent::EntryStart;
        m_entry = type == kNextEntry ? m_entry + 1 : unzigzag(varLen());
        const std::uint8_t written = byte();
        event.quarters = written & 0x3F;
        event.pause = (written & kPauseBit) != 0;
    }
    event.entry = m_entry;
    return true;
}

} // namespace ruvo

#include "export/midi_file.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ruvo {

namespace {

/// Buffered writes to the file, which remember whether every one reached it.
class ByteSink {
public:
    explicit ByteSink(QIODevice &device) : m_device(device) { m_buffer.reserve(kBufferBytes); }

    void put(char byte) {
        m_buffer.append(byte);
        if (m_buffer.size() >= kBufferBytes)
            flush();
    }
    void put(const QByteArray &bytes) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kBufferBytes)
            flush();
    }
    void putBigEndian(std::uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            put(static_cast<char>((value >> shift) & 0xFF));
    }
    void putVarLen(std::uint32_t value) {
        char groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<char>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            put(static_cast<char>(groups[--count] | 0x80));
        put(groups[0]);
    }

    /// Writes what is buffered; false once any write failed.
    bool flush() {
        if (!m_buffer.isEmpty() && m_device.write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_buffer.truncate(0);
        return m_ok;
    }
    QIODevice &device() { return m_device; }

private:
    static constexpr qsizetype kBufferBytes = qsizetype{64} * 1024;

    QIODevice &m_device;
    QByteArray m_buffer;
    bool m_ok = true;
};

/// A track being written, event by event, that follows which notes are sounding, so that
/// every note gets exactly one note-off.
class TrackWriter {
public:
    TrackWriter(ByteSink &sink, const QString &name) : m_sink(sink) {
        meta(0, 0x03, name.toUtf8());
    }

    void meta(std::uint32_t tick, int type, const QByteArray &data) {
        startEvent(tick);
        m_sink.put(char(0xFF));
        m_sink.put(char(type));
        m_sink.putVarLen(static_cast<std::uint32_t>(data.size()));
        m_sink.put(data);
    }

    /// A message as played: note-ons and note-offs are tracked, the rest passes.
    void message(std::uint32_t tick, std::uint32_t packed) {
        const int status = static_cast<int>(packed & 0xFF);
        const int channel = status & 0x0F;
        const int note = static_cast<int>((packed >> 8) & 0x7F);
        const int velocity = static_cast<int>((packed >> 16) & 0x7F);
        const int kind = status & 0xF0;
        if (kind == 0x80 || (kind == 0x90 && velocity == 0)) {
            noteOff(tick, channel, note);
            return;
        }
        if (kind == 0x90) {
            noteOff(tick, channel, note); // a note struck again ends its previous sounding
            m_sounding[key(channel, note)] = tick;
        }
        startEvent(tick);
        const int length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        for (int i = 0; i < length; ++i)
            m_sink.put(static_cast<char>((packed >> (8 * i)) & (i == 0 ? 0xFF : 0x7F)));
    }

    void noteOff(std::uint32_t tick, int channel, int note) {
        const auto found = m_sounding.find(key(channel, note));
        if (found == m_sounding.end())
            return;
        m_sounding.erase(found);
        startEvent(tick);
        m_sink.put(static_cast<char>(0x80 | channel));
        m_sink.put(static_cast<char>(note));
        m_sink.put(char(0));
    }

    /// Turns off every sounding note of `channel` (all channels when -1) that began before
    /// `tick`.
    void endNotesBefore(std::uint32_t tick, int channel = -1) {
        std::vector<int> ending;
        for (const auto &[k, began] : m_sounding) {
            if (began < tick && (channel < 0 || k >> 8 == channel))
                ending.push_back(k);
        }
        for (int k : ending)
            noteOff(tick, k >> 8, k & 0x7F);
    }

    void endAllNotes(std::uint32_t tick) {
        std::vector<int> ending;
        for (const auto &entry : m_sounding)
            ending.push_back(entry.first);
        for (int k : ending)
            noteOff(tick, k >> 8, k & 0x7F);
    }

    /// Turns off what still sounds and ends the track at `endTick` or at its last event.
    void finish(std::uint32_t endTick) {
        endAllNotes(endTick);
        m_sink.putVarLen(endTick > m_tick ? endTick - m_tick : 0);
        m_sink.put(QByteArray("\xFF\x2F\x00", 3));
    }

private:
    static int key(int channel, int note) { return channel << 8 | note; }

    /// The delta time of an event at `tick`. Events arrive in time order; a later event is
    /// never earlier than the last one.
    void startEvent(std::uint32_t tick) {
        tick = std::max(tick, m_tick);
        m_sink.putVarLen(tick - m_tick);
        m_tick = tick;
    }

    ByteSink &m_sink;
    std::uint32_t m_tick = 0;
    std::map<int, std::uint32_t> m_sounding; ///< channel << 8 | note -> tick it began
};

using TrackContent = std::function<void(TrackWriter &)>;

/// One track chunk, "MTrk" with its length and the events `content` writes. The length is
/// filled in once the events are written.
bool writeTrack(ByteSink &sink, const QString &name, const TrackContent &content) {
    QIODevice &device = sink.device();
    sink.put(QByteArray("MTrk"));
    if (!sink.flush())
        return false;
    const qint64 lengthAt = device.pos();
    sink.putBigEndian(0, 4);
    TrackWriter track(sink, name);
    content(track);
    if (!sink.flush())
        return false;
    const qint64 end = device.pos();
    if (!device.seek(lengthAt))
        return false;
    sink.putBigEndian(static_cast<std::uint32_t>(end - lengthAt - 4), 4);
    return sink.flush() && device.seek(end);
}

QByteArray tempoBytes(std::uint32_t usPerQuarter) {
    QByteArray bytes(3, Qt::Uninitialized);
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<char>((usPerQuarter >> (8 * (2 - i))) & 0xFF);
    return bytes;
}

/// The time signature event of a bar of `quarters` quarter notes (4/4 where no score sets
/// it), with a metronome click a beat and eight 32nds a quarter.
QByteArray timeSignatureBytes(int quarters) {
    const TimeSignature time = timeSignature(quarters);
    const int log2BeatType = time.beatType == 2 ? 1 : 2;
    constexpr int kClocksPerQuarter = 24;
    const int clocksPerBeat = kClocksPerQuarter * 4 / time.beatType;
    QByteArray bytes;
    bytes.append(static_cast<char>(time.beats));
    bytes.append(static_cast<char>(log2BeatType));
    bytes.append(static_cast<char>(clocksPerBeat));
    bytes.append(char(8));
    return bytes;
}

/// The bars and the tempo map: a time signature at each system's start, a tempo where it
/// changes, and the end at the run's time `endMs`.
void conductorTrack(TrackWriter &track, const Performance &performance, std::uint32_t endMs) {
    MidiBeats beats(performance);
    std::optional<TempoSegment> last;
    while (const auto segment = beats.nextSegment()) {
        if (!last || segment->quarters > 0)
            track.meta(segment->startTick, 0x58, timeSignatureBytes(segment->quarters));
        if (!last || segment->usPerQuarter != last->usPerQuarter)
            track.meta(segment->startTick, 0x51, tempoBytes(segment->usPerQuarter));
        last = segment;
    }
    track.finish(last ? last->tickAt(endMs) : 0);
}

bool isNoteOn(std::uint32_t packed) {
    return (packed & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) != 0;
}

void midiMelodyTrack(TrackWriter &track, const Performance &performance) {
    MidiBeats beats(performance);
    bool firstEntry = true;
    int lyricEntry = -1; // the entry whose lyric was written last
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind == PerformanceEvent::EntryStart) {
            // every note ends where the next entry of the note list starts
            if (!firstEntry)
                track.endAllNotes(beats.tickAt(event.ms));
            firstEntry = false;
            continue;
        }
        if (event.kind != PerformanceEvent::Midi)
            continue;
        const std::uint32_t tick = beats.tickAt(event.ms);
        if (isNoteOn(event.message) && event.entry != lyricEntry) {
            const QByteArray lyric = performance.lyrics.sungAt(event.entry).text.toUtf8();
            if (!lyric.isEmpty())
                track.meta(tick, 0x05, lyric);
            lyricEntry = event.entry;
        }
        track.message(tick, event.message);
    }
    track.finish(beats.tickAt(performance.endMs));
}

void speakerMelodyTrack(TrackWriter &track, const Performance &performance) {
    MidiBeats beats(performance);
    track.message(0, 0xC0 | kSpeakerProgram << 8);
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0)
            continue;
        const int note = speakerToneNote(event.hz);
        if (note < 0)
            continue;
        const std::uint32_t tick = beats.tickAt(event.ms);
        const QByteArray lyric = performance.lyrics.sungAt(event.entry).text.toUtf8();
        if (!lyric.isEmpty())
            track.meta(tick, 0x05, lyric);
        track.message(tick, 0x90 | static_cast<std::uint32_t>(note) << 8 | 100u << 16);
        track.noteOff(beats.tickAt(event.ms + static_cast<std::uint32_t>(event.durationMs)), 0,
                      note);
    }
    track.finish(beats.tickAt(performance.endMs));
}

QString channelTrackName(int channel) {
    switch (channel) {
    case 0:
        return QStringLiteral("Мелодия");
    case 1:
        return QStringLiteral("Бас");
    case 9:
        return QStringLiteral("Ударные");
    default:
        return QStringLiteral("Канал %1").arg(channel + 1);
    }
}

/// The messages of one channel of an auto-composition.
void channelTrack(TrackWriter &track, const Performance &performance, int channel) {
    MidiBeats beats(performance);
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Midi ||
            static_cast<int>(event.message & 0x0F) != channel)
            continue;
        const std::uint32_t tick = beats.tickAt(event.ms);
        // mode-0 tracks (melody, drums) never turn a note off: the next note does
        if (isNoteOn(event.message))
            track.endNotesBefore(tick, channel);
        track.message(tick, event.message);
    }
    track.finish(beats.tickAt(performance.endMs + static_cast<std::uint32_t>(performance.stepMs)));
}

struct NamedTrack {
    QString name;
    TrackContent content;
};

/// The tracks after the conductor track: one per channel of an auto-composition, in channel
/// order; one melody track otherwise.
std::vector<NamedTrack> musicTracks(const Performance &performance) {
    std::vector<NamedTrack> tracks;
    if (performance.autoComposition) {
        for (int channel = 0; channel < 16; ++channel) {
            if (performance.events.midiChannels() & (1u << channel))
                tracks.push_back({channelTrackName(channel), [&performance, channel](auto &t) {
                                      channelTrack(t, performance, channel);
                                  }});
        }
    } else if (performance.speaker) {
        tracks.push_back({QStringLiteral("Мелодия"),
                          [&performance](auto &t) { speakerMelodyTrack(t, performance); }});
    } else {
        tracks.push_back({QStringLiteral("Мелодия"),
                          [&performance](auto &t) { midiMelodyTrack(t, performance); }});
    }
    return tracks;
}

} // namespace

int speakerToneNote(int hz) {
    // The speaker sounds nothing below 37 Hz; above note 127 MIDI has no key.
    if (hz < 37)
        return -1;
    const long note = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
    return note > 127 ? -1 : static_cast<int>(note);
}

bool writeStandardMidiFile(const Performance &performance, QIODevice &out) {
    const std::vector<NamedTrack> tracks = musicTracks(performance);
    std::uint32_t end = performance.endMs;
    if (performance.autoComposition)
        end += static_cast<std::uint32_t>(performance.stepMs);
    ByteSink sink(out);
    sink.put(QByteArray("MThd"));
    sink.putBigEndian(6, 4);
    sink.putBigEndian(1, 2); // format 1: tracks that play together
    sink.putBigEndian(static_cast<std::uint32_t>(tracks.size() + 1), 2);
    sink.putBigEndian(kTicksPerQuarter, 2);
    if (!writeTrack(sink, QStringLiteral("Ruvo"),
                    [&performance, end](auto &t) { conductorTrack(t, performance, end); }))
        return false;
    for (const NamedTrack &track : tracks)
        if (!writeTrack(sink, track.name, track.content))
            return false;
    return sink.flush();
}

QByteArray standardMidiFile(const Performance &performance) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeStandardMidiFile(performance, buffer);
    return bytes;
}

} // namespace ruvo

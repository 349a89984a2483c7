#include "export/midi_file.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ruvo {

namespace {

/// One event of a track at an absolute time in milliseconds (ticks).
struct TrackEvent {
    std::uint32_t tick = 0;
    QByteArray bytes; ///< a channel message, or a meta event from its FF on
};

/// A track under construction that follows which notes are sounding, so that every note gets
/// exactly one note-off.
class TrackBuilder {
public:
    explicit TrackBuilder(const QString &name) { meta(0, 0x03, name.toUtf8()); }

    void meta(std::uint32_t tick, int type, const QByteArray &data) {
        QByteArray bytes;
        bytes.append(char(0xFF));
        bytes.append(char(type));
        appendVarLen(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.append(data);
        add(tick, std::move(bytes));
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
        add(tick, shortMessage(packed));
    }

    void noteOff(std::uint32_t tick, int channel, int note) {
        const auto found = m_sounding.find(key(channel, note));
        if (found == m_sounding.end())
            return;
        m_sounding.erase(found);
        QByteArray bytes;
        bytes.append(char(0x80 | channel));
        bytes.append(char(note));
        bytes.append(char(0));
        add(tick, std::move(bytes));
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

    /// The track chunk, "MTrk" with its length, ending at `endTick` or at its last event.
    QByteArray chunk(std::uint32_t endTick) {
        endAllNotes(endTick);
        QByteArray body;
        std::uint32_t now = 0;
        for (const TrackEvent &event : m_events) {
            appendVarLen(body, event.tick - now);
            body.append(event.bytes);
            now = event.tick;
        }
        appendVarLen(body, endTick > now ? endTick - now : 0);
        body.append("\xFF\x2F\x00", 3);
        QByteArray out("MTrk");
        appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
        return out + body;
    }

    static void appendVarLen(QByteArray &out, std::uint32_t value) {
        char groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<char>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            out.append(static_cast<char>(groups[--count] | 0x80));
        out.append(groups[0]);
    }

    static void appendBigEndian(QByteArray &out, std::uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.append(static_cast<char>((value >> shift) & 0xFF));
    }

private:
    static int key(int channel, int note) { return channel << 8 | note; }

    static QByteArray shortMessage(std::uint32_t packed) {
        QByteArray bytes;
        const int kind = static_cast<int>(packed & 0xF0);
        const int length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        for (int i = 0; i < length; ++i)
            bytes.append(static_cast<char>((packed >> (8 * i)) & (i == 0 ? 0xFF : 0x7F)));
        return bytes;
    }

    // Events arrive in time order; a later event is never earlier than the last one.
    void add(std::uint32_t tick, QByteArray bytes) {
        if (!m_events.empty() && tick < m_events.back().tick)
            tick = m_events.back().tick;
        m_events.push_back({tick, std::move(bytes)});
    }

    std::vector<TrackEvent> m_events;
    std::map<int, std::uint32_t> m_sounding; ///< channel << 8 | note -> tick it began
};

QByteArray conductorTrack(std::uint32_t endTick) {
    TrackBuilder track(QStringLiteral("Ruvo"));
    // 1,000,000 microseconds a quarter note: 60 quarter notes a minute, one tick a millisecond
    track.meta(0, 0x51, QByteArray("\x0F\x42\x40", 3));
    track.meta(0, 0x58, QByteArray("\x04\x02\x18\x08", 4));
    return track.chunk(endTick);
}

QString lyricOf(const Performance &performance, int entry) {
    if (entry < 0 || entry >= performance.lyrics.size())
        return {};
    return performance.lyrics.at(entry);
}

bool isNoteOn(std::uint32_t packed) {
    return (packed & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) != 0;
}

QByteArray midiMelodyTrack(const Performance &performance) {
    TrackBuilder track(QStringLiteral("Мелодия"));
    std::size_t nextEntry = 1;
    const auto endNotesAtEntryStarts = [&](std::uint32_t upTo) {
        for (; nextEntry < performance.entryStarts.size() &&
               performance.entryStarts[nextEntry] <= upTo;
             ++nextEntry)
            track.endAllNotes(performance.entryStarts[nextEntry]);
    };
    int lyricEntry = -1; // the entry whose lyric was written last
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        endNotesAtEntryStarts(event.ms);
        if (isNoteOn(event.message) && event.entry != lyricEntry) {
            const QString lyric = lyricOf(performance, event.entry);
            if (!lyric.isEmpty())
                track.meta(event.ms, 0x05, lyric.toUtf8());
            lyricEntry = event.entry;
        }
        track.message(event.ms, event.message);
    }
    endNotesAtEntryStarts(performance.endMs);
    return track.chunk(performance.endMs);
}

QByteArray speakerMelodyTrack(const Performance &performance) {
    TrackBuilder track(QStringLiteral("Мелодия"));
    track.message(0, 0xC0 | kSpeakerProgram << 8);
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0)
            continue;
        const int note = speakerToneNote(event.hz);
        if (note < 0)
            continue;
        const QString lyric = lyricOf(performance, event.entry);
        if (!lyric.isEmpty())
            track.meta(event.ms, 0x05, lyric.toUtf8());
        track.message(event.ms, 0x90 | static_cast<std::uint32_t>(note) << 8 | 100u << 16);
        track.noteOff(event.ms + static_cast<std::uint32_t>(event.durationMs), 0, note);
    }
    return track.chunk(performance.endMs);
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

QList<QByteArray> autoCompositionTracks(const Performance &performance) {
    std::map<int, TrackBuilder> tracks; // by channel, in channel order
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        const int channel = static_cast<int>(event.message & 0x0F);
        auto found = tracks.find(channel);
        if (found == tracks.end())
            found = tracks.emplace(channel, TrackBuilder(channelTrackName(channel))).first;
        // mode-0 tracks (melody, drums) never turn a note off: the next note does
        if (isNoteOn(event.message))
            found->second.endNotesBefore(event.ms, channel);
        found->second.message(event.ms, event.message);
    }
    const std::uint32_t end = performance.endMs + static_cast<std::uint32_t>(performance.stepMs);
    QList<QByteArray> chunks;
    for (auto &[channel, track] : tracks)
        chunks.append(track.chunk(end));
    return chunks;
}

} // namespace

int speakerToneNote(int hz) {
    // The speaker sounds nothing below 37 Hz; above note 127 MIDI has no key.
    if (hz < 37)
        return -1;
    const long note = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
    return note > 127 ? -1 : static_cast<int>(note);
}

QByteArray standardMidiFile(const Performance &performance) {
    QList<QByteArray> tracks;
    std::uint32_t end = performance.endMs;
    if (performance.autoComposition) {
        tracks = autoCompositionTracks(performance);
        end += static_cast<std::uint32_t>(performance.stepMs);
    } else if (performance.speaker) {
        tracks.append(speakerMelodyTrack(performance));
    } else {
        tracks.append(midiMelodyTrack(performance));
    }
    QByteArray file("MThd");
    TrackBuilder::appendBigEndian(file, 6, 4);
    TrackBuilder::appendBigEndian(file, 1, 2); // format 1: tracks that play together
    TrackBuilder::appendBigEndian(file, static_cast<std::uint32_t>(tracks.size() + 1), 2);
    TrackBuilder::appendBigEndian(file, kTicksPerQuarter, 2);
    file += conductorTrack(end);
    for (const QByteArray &track : tracks)
        file += track;
    return file;
}

} // namespace ruvo

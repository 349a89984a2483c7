#pragma once
// Helpers of the export tests: an independent reading of MIDI files (Debian's python3-mido),
// the traced runs of ruvo-cli to compare against, and WAV samples read back.

#include "support/process_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace ruvo::testing {

/// One event of a track as mido reads it, at its absolute tick.
struct MidiEvent {
    int tick = 0;
    double ms = 0; ///< the time of `tick` under the first track's tempo map, milliseconds
    QString type;  ///< mido's type: note_on, note_off, program_change, lyrics, ...
    int channel = -1;
    int note = -1; ///< note_on / note_off
    int velocity = -1;
    int program = -1;
    int tempo = -1;       ///< set_tempo: microseconds a quarter note
    int numerator = -1;   ///< time_signature
    int denominator = -1; ///< time_signature
    QString text;         ///< lyrics, track_name
};

struct MidiTrack {
    QString name;
    std::vector<MidiEvent> events;
    /// Events of one type, in order.
    std::vector<MidiEvent> ofType(const QString &type) const {
        std::vector<MidiEvent> found;
        for (const MidiEvent &e : events)
            if (e.type == type)
                found.push_back(e);
        return found;
    }
};

struct MidiFileReading {
    bool ok = false;
    QString error;
    int type = -1;
    int ticksPerBeat = 0;
    std::vector<int> tempos; ///< set_tempo values of the file
    std::vector<MidiTrack> tracks;
};

/// How far from the time the run played it, counted from the first note, an event of an
/// exported MIDI file may sound.
inline constexpr double kRunToleranceMs = 5;

/// Reads `path` with /usr/bin/python3 and mido (meta texts decoded as UTF-8).
MidiFileReading readMidiFile(const QString &path);

/// The times of `events` in the file, rounded to the nearest millisecond: the performance's
/// times, when the file keeps them.
std::vector<int> msOf(const std::vector<MidiEvent> &events);

/// The time of `tick` under `file`'s tempo map, milliseconds.
double msAtTick(const MidiFileReading &file, int tick);

/// The length of each measure of a MusicXML score, in quarter notes.
std::vector<int> musicXmlMeasureQuarters(const QString &path);

/// How far an event of the file may lie from its millisecond: half of the longest tick of
/// `file`'s tempo map.
double halfTickMs(const MidiFileReading &file);

/// A traced line of ruvo-cli: "T what args...".
struct TraceLine {
    int t = 0;
    QStringList fields;
};
std::vector<TraceLine> traceLines(const QByteArray &out);

/// Interleaved samples of a WAV file as read back by libsndfile.
struct WavReading {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0; ///< libsndfile's format word
    std::vector<float> samples;
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    /// RMS of the first channel from `fromMs` to `toMs`.
    double rms(double fromMs, double toMs) const;
    /// Peak of every channel over the last `ms` milliseconds.
    double peakOfLast(double ms) const;
};
WavReading readWav(const QString &path);

QString samplePoemPath();

/// What MuseScore 3 makes of a MIDI or MusicXML file, read from the score it saves
/// (`mscore3 -o OUT.mscx`, on the offscreen platform) and from the MIDI file it plays it as
/// (`mscore3 -o OUT.mid`).
struct MuseScoreReading {
    bool ok = false;
    QString error;
    QStringList title;           ///< the texts of the title frame
    QStringList partNames;       ///< each part's track and long name
    QStringList lyrics;          ///< in the order of the notes
    QStringList syllabics;       ///< each lyric's <syllabic>, "single" where none is given
    QList<int> pitches;          ///< every note of the score, in order
    int accents = 0;             ///< accent articulations
    int systemBreaks = 0;        ///< line breaks of the layout
    QStringList timeSignatures;  ///< "17/2", ...
    int shownTimeSignatures = 0; ///< those of them that are drawn
    QStringList barLines;        ///< the barlines other than a measure's plain one ("end", ...)
    QStringList tempoTexts;      ///< as shown above the staff
    int measures = 0;            ///< bars of the staff
    int ties = 0;                ///< notes tied to the next
    int tiesAcrossBars = 0;      ///< of them, those tied to a note of a later bar
    MidiFileReading played;      ///< the MIDI file MuseScore plays the score as
};

/// True when mscore3 is installed.
bool haveMuseScore();
MuseScoreReading readWithMuseScore(const QString &path, const QString &workDir);

} // namespace ruvo::testing

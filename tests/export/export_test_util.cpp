/*
 * Turns exported files and traced output into plain structs the tests can compare. MIDI files go
 * through a Python script that prints JSON, which readMidiFile copies into a MidiFileReading;
 * msAtTick and halfTickMs then work out times from that. readWithMuseScore has MuseScore save its
 * input as a score and as a MIDI file, parses the first with readMscx and hands the second to
 * readMidiFile. The readings with an `ok` flag start out false and become true only after a
 * complete read, so a caller checks it before using the rest.
 */
#include "export_test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace ruvo::testing {

namespace {

// Prints one JSON document: the file's type, resolution, tempos and every track's events.
const char *const kMidoDump = R"PY(
import json, sys, mido
f = mido.MidiFile(sys.argv[1], charset='utf-8')
out = {'type': f.type, 'ticks_per_beat': f.ticks_per_beat, 'tempos': [], 'tracks': []}
# the tempo map of the first track: (tick, microseconds a quarter) from tick 0 on
changes = [(0, 500000)]
now = 0
for m in f.tracks[0] if f.tracks else []:
    now += m.time
    if m.type == 'set_tempo':
        if changes[-1][0] == now:
            changes[-1] = (now, m.tempo)
        else:
            changes.append((now, m.tempo))
def ms_at(tick):
    us = 0.0
    for i, (start, tempo) in enumerate(changes):
        end = changes[i + 1][0] if i + 1 < len(changes) else None
        if end is not None and tick > end:
            us += (end - start) * tempo / f.ticks_per_beat
        else:
            return (us + (tick - start) * tempo / f.ticks_per_beat) / 1000
    return us / 1000
for track in f.tracks:
    now = 0
    events = []
    for m in track:
        now += m.time
        e = {'tick': now, 'ms': ms_at(now), 'type': m.type}
        for key in ('channel', 'note', 'velocity', 'program', 'text', 'name', 'tempo',
                    'numerator', 'denominator'):
            if hasattr(m, key):
                e[key] = getattr(m, key)
        if m.type == 'set_tempo':
            out['tempos'].append(m.tempo)
        events.append(e)
    out['tracks'].append({'name': track.name, 'events': events})
print(json.dumps(out, ensure_ascii=True))
)PY";

} // namespace

// The path reaches the script as sys.argv[1]. An exception in Python, such as a missing module or
// a malformed file, ends it with a nonzero code, and the traceback becomes `error`.
MidiFileReading readMidiFile(const QString &path) {
    MidiFileReading reading;
    const ProcessRun result =
        runProcess(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(kMidoDump), path});
    if (result.exitCode != 0) {
        reading.error = QString::fromUtf8(result.err);
        return reading;
    }
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    reading.type = root.value(u"type").toInt();
    reading.ticksPerBeat = root.value(u"ticks_per_beat").toInt();
    for (const QJsonValue &tempo : root.value(u"tempos").toArray())
        reading.tempos.push_back(tempo.toInt());
    for (const QJsonValue &trackValue : root.value(u"tracks").toArray()) {
        const QJsonObject track = trackValue.toObject();
        MidiTrack parsed;
        parsed.name = track.value(u"name").toString();
        for (const QJsonValue &eventValue : track.value(u"events").toArray()) {
            const QJsonObject e = eventValue.toObject();
            MidiEvent event;
            event.tick = e.value(u"tick").toInt();
            event.ms = e.value(u"ms").toDouble();
            event.type = e.value(u"type").toString();
            // The script leaves out keys a message does not have. The default of -1 keeps "absent"
            // apart from a real 0, such as channel 0 or a note_on with velocity 0.
            event.channel = e.value(u"channel").toInt(-1);
            event.note = e.value(u"note").toInt(-1);
            event.velocity = e.value(u"velocity").toInt(-1);
            event.program = e.value(u"program").toInt(-1);
            event.tempo = e.value(u"tempo").toInt(-1);
            event.numerator = e.value(u"numerator").toInt(-1);
            event.denominator = e.value(u"denominator").toInt(-1);
            // mido keeps a lyric in `text` but a track name in `name`; an event with neither gets
            // an empty string.
            event.text =
                e.contains(u"text") ? e.value(u"text").toString() : e.value(u"name").toString();
            parsed.events.push_back(event);
        }
        reading.tracks.push_back(parsed);
    }
    reading.ok = true;
    return reading;
}

// Keeps order and duplicates, so the result lines up with `events` index by index. 499.6 becomes
// 500.
std::vector<int> msOf(const std::vector<MidiEvent> &events) {
    std::vector<int> times;
    for (const MidiEvent &e : events)
        times.push_back(static_cast<int>(std::lround(e.ms)));
    return times;
}

// Adds up the stretches between tempo changes. With 480 ticks a beat and a change from 500000 to
// 250000 at tick 480, tick 960 is 500 + 250 = 750 ms. `file.ticksPerBeat` must not be 0, as it is
// in a reading that failed.
double msAtTick(const MidiFileReading &file, int tick) {
    // the tempo map of the first track, as the dump reads it: 500000 until the first change
    int fromTick = 0;
    int tempo = 500000;
    double us = 0;
    for (const MidiEvent &e :
         file.tracks.empty() ? std::vector<MidiEvent>{} : file.tracks.front().ofType("set_tempo")) {
        // A change at `tick` itself can be left out too, since no time has passed under it yet.
        if (e.tick >= tick)
            break;
        // The conversion to double comes before the product: 4800 ticks times 500000 is 2.4e9,
        // more than a 32-bit int holds.
        us += double(e.tick - fromTick) * tempo / file.ticksPerBeat;
        fromTick = e.tick;
        tempo = e.tempo;
    }
    return (us + double(tick - fromTick) * tempo / file.ticksPerBeat) / 1000;
}

// Gives an empty list when the file does not open. Every <duration> in a measure is added, so the
// sum is the measure's length only for a single voice without chords.
std::vector<int> musicXmlMeasureQuarters(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    std::vector<int> measures;
    // Kept from one measure to the next, because MusicXML states it only where it changes. The
    // std::max below keeps a zero or unreadable value from becoming a divisor.
    int divisions = 1;
    int duration = 0; // in divisions, of the measure being read
    while (!xml.atEnd()) {
        xml.readNext();
        // Whole quarters: with 2 divisions a quarter, a duration of 8 gives 4, and a remainder is
        // dropped.
        if (xml.isEndElement() && xml.name() == u"measure")
            measures.push_back(duration / divisions);
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"measure")
            duration = 0;
        else if (xml.name() == u"divisions")
            divisions = std::max(1, xml.readElementText().toInt());
        else if (xml.name() == u"duration")
            duration += xml.readElementText().toInt();
    }
    return measures;
}

// The slowest tempo has the longest tick, and an event rounded to a whole tick moves by at most
// half of one. At 500000 and 480 ticks a beat that is about 0.52 ms. The default tempo counts only
// when the file sets none.
double halfTickMs(const MidiFileReading &file) {
    int longest = 500000;
    if (!file.tempos.empty())
        longest = *std::max_element(file.tempos.begin(), file.tempos.end());
    return longest / 1000.0 / file.ticksPerBeat / 2;
}

std::vector<TraceLine> traceLines(const QByteArray &out) {
    std::vector<TraceLine> lines;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, so two spaces in a row do not shift the later ones. The line
        // itself is not empty, so takeFirst always has a field to take.
        QStringList fields = line.split(u' ');
        TraceLine parsed;
        parsed.t = fields.takeFirst().toInt();
        parsed.fields = fields;
        lines.push_back(parsed);
    }
    return lines;
}

WavReading readWav(const QString &path) {
    WavReading reading;
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return reading;
    reading.sampleRate = info.samplerate;
    reading.channels = info.channels;
    reading.format = info.format;
    // Widened before the product, and sized before the read, which writes straight into this
    // storage.
    reading.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    // sf_readf_float counts frames, not samples. A short read leaves `ok` false, with zeros after
    // the part that was read.
    reading.ok = sf_readf_float(file, reading.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return reading;
}

double WavReading::rms(double fromMs, double toMs) const {
    // A negative start is raised to 0 first, as converting a negative double to an unsigned type
    // is undefined. 10 to 20 ms at 44100 Hz are the frames 441 up to, not including, 882.
    const auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * sampleRate / 1000);
    const auto to = std::min(frames(), static_cast<std::size_t>(toMs * sampleRate / 1000));
    // Covers a window that is empty or starts past the end, and keeps the division below from
    // being by zero.
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i * channels]) * samples[i * channels];
    return std::sqrt(sum / double(to - from));
}

double WavReading::peakOfLast(double ms) const {
    // Cut to whole frames before multiplying by the channels, so the window starts on a frame: 10
    // ms of stereo at 44100 Hz are 441 frames, 882 samples. A longer `ms` than the file takes in
    // the whole file.
    const auto count =
        std::min(samples.size(), static_cast<std::size_t>(ms * sampleRate / 1000) * channels);
    double peak = 0.0;
    for (std::size_t i = samples.size() - count; i < samples.size(); ++i)
        peak = std::max(peak, double(std::fabs(samples[i])));
    return peak;
}

QString samplePoemPath() {
    return QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");
}

namespace {

/// Reads the parts of MuseScore's own score file that the tests compare.
void readMscx(const QByteArray &mscx, MuseScoreReading &reading) {
    QXmlStreamReader xml(mscx);
    // The open elements from the root down. The same tag means different things under different
    // parents, as <text> does under Lyrics, Text and Tempo, so most branches check the parent too.
    QStringList path;
    // Held from the start of a Lyrics element to its <text>, so a <syllabic> counts only when it
    // comes first. The reset at each Lyrics keeps the last one from carrying over.
    QString syllabic;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            const QString name = path.last();
            const QString parent = path.size() > 1 ? path.at(path.size() - 2) : QString();
            if (name == u"Lyrics")
                syllabic = QStringLiteral("single");
            else if (name == u"syllabic" && parent == u"Lyrics")
                syllabic = xml.readElementText();
            else if (name == u"text" && parent == u"Lyrics") {
                // Both lists grow together, so one index finds a lyric and its syllabic. Without
                // IncludeChildElements a tag inside the lyric's text raises an XML error, which
                // ends the reading.
                reading.lyrics << xml.readElementText();
                reading.syllabics << syllabic;
            } else if (name == u"text" && parent == u"Text" && path.contains(u"VBox"))
                reading.title << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == u"text" && parent == u"Tempo")
                reading.tempoTexts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == u"Measure")
                ++reading.measures;
            else if (name == u"Tie" && parent == u"Spanner")
                ++reading.ties;
            else if (name == u"measures" && parent == u"location" && path.contains(u"next"))
                ++reading.tiesAcrossBars; // the tied note is in a later bar
            else if (name == u"pitch" && parent == u"Note")
                reading.pitches << xml.readElementText().toInt();
            else if (name == u"subtype" && parent == u"Articulation")
                reading.accents += xml.readElementText().startsWith(u"articAccent");
            else if (name == u"subtype" && parent == u"BarLine")
                reading.barLines << xml.readElementText();
            else if (name == u"subtype" && parent == u"LayoutBreak")
                reading.systemBreaks += xml.readElementText() == u"line";
            else if ((name == u"trackName" || name == u"longName") && path.contains(u"Part"))
                reading.partNames << xml.readElementText();
            else if (name == u"TimeSig") {
                // Read in a loop of its own, since the signature can be stored only once both
                // numbers are known, in whatever order they come. Without a <visible> child it
                // counts as shown.
                QString n, d;
                bool shown = true;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"visible")
                        shown = xml.readElementText() != u"0";
                    else if (xml.name() == u"sigN")
                        n = xml.readElementText();
                    else if (xml.name() == u"sigD")
                        d = xml.readElementText();
                    else
                        xml.skipCurrentElement();
                }
                reading.timeSignatures << n + u'/' + d;
                reading.shownTimeSignatures += shown;
                // The inner loop stopped on the end tag of TimeSig, so its entry is removed here,
                // and `continue` skips the removal below, which would take the parent's as well.
                path.removeLast();
                continue;
            }
            // readElementText consumed the end element
            if (xml.isEndElement())
                path.removeLast();
        } else if (xml.isEndElement()) {
            // Closes the elements no branch read to their end. Each name added to `path` is
            // removed once; one removal too many would give every later element the wrong parent.
            path.removeLast();
        }
    }
    // Malformed XML also makes atEnd() true, so only this check tells a broken score from a
    // finished one. What was gathered before it stays in `reading`.
    if (xml.hasError())
        reading.error = xml.errorString();
}

} // namespace

bool haveMuseScore() {
    return !QStandardPaths::findExecutable(QStringLiteral("mscore3")).isEmpty();
}

MuseScoreReading readWithMuseScore(const QString &path, const QString &workDir) {
    MuseScoreReading reading;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets MuseScore, a Qt program with windows, run where there is no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // MuseScore keeps its settings and caches under HOME: a folder of the test's own
    environment.insert(QStringLiteral("HOME"), workDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir);
    // The added ".read" keeps the output off the input when both are in `workDir`: song.mid is
    // saved again as song.read.mid.
    const QString base =
        workDir + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".read");
    // One run for each output, as mscore3 picks the format from the extension after -o.
    for (const QString &suffix : {QStringLiteral(".mscx"), QStringLiteral(".mid")}) {
        const ProcessRun run = runProcess(QStringLiteral("mscore3"), {"-o", base + suffix, path},
                                          inEnvironment(environment, 120000));
        // An exit code of 0 is not enough: the output must exist too, or the reading ends here
        // with what MuseScore printed.
        if (run.exitCode != 0 || !QFileInfo::exists(base + suffix)) {
            reading.error = QStringLiteral("mscore3 -o %1 failed: %2")
                                .arg(base + suffix, QString::fromUtf8(run.out + run.err));
            return reading;
        }
    }
    QFile mscx(base + QStringLiteral(".mscx"));
    if (!mscx.open(QIODevice::ReadOnly)) {
        reading.error = mscx.errorString();
        return reading;
    }
    readMscx(mscx.readAll(), reading);
    reading.played = readMidiFile(base + QStringLiteral(".mid"));
    // Tested before the MIDI error is copied, so a parse error of the score counts as well. When
    // both fail, the MIDI reader's message is the one kept.
    reading.ok = reading.error.isEmpty() && reading.played.ok;
    if (!reading.played.ok)
        reading.error = reading.played.error;
    return reading;
}

} // namespace ruvo::testing

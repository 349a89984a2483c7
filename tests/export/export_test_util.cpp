#include "export_test_util.h"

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
for track in f.tracks:
    now = 0
    events = []
    for m in track:
        now += m.time
        e = {'tick': now, 'type': m.type}
        for key in ('channel', 'note', 'velocity', 'program', 'text', 'name'):
            if hasattr(m, key):
                e[key] = getattr(m, key)
        if m.type == 'set_tempo':
            out['tempos'].append(m.tempo)
        events.append(e)
    out['tracks'].append({'name': track.name, 'events': events})
print(json.dumps(out, ensure_ascii=True))
)PY";

} // namespace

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
            event.type = e.value(u"type").toString();
            event.channel = e.value(u"channel").toInt(-1);
            event.note = e.value(u"note").toInt(-1);
            event.velocity = e.value(u"velocity").toInt(-1);
            event.program = e.value(u"program").toInt(-1);
            event.text =
                e.contains(u"text") ? e.value(u"text").toString() : e.value(u"name").toString();
            parsed.events.push_back(event);
        }
        reading.tracks.push_back(parsed);
    }
    reading.ok = true;
    return reading;
}

std::vector<TraceLine> traceLines(const QByteArray &out) {
    std::vector<TraceLine> lines;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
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
    SF_INFO info{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return reading;
    reading.sampleRate = info.samplerate;
    reading.channels = info.channels;
    reading.format = info.format;
    reading.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    reading.ok = sf_readf_float(file, reading.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return reading;
}

double WavReading::rms(double fromMs, double toMs) const {
    const auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * sampleRate / 1000);
    const auto to = std::min(frames(), static_cast<std::size_t>(toMs * sampleRate / 1000));
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i * channels]) * samples[i * channels];
    return std::sqrt(sum / double(to - from));
}

double WavReading::peakOfLast(double ms) const {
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

} // namespace ruvo::testing

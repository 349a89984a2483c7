// The singing voice's speed.
//
//   build/bin/voice_bench [RUNS]
//
// Rendering: the sample poem eight times over (about 100 s of song) sung by each voice on one
// thread, every syllable spoken by espeak-ng anew (a fresh voice each run), against the sound's
// length (goal: at least 20 times faster than real time); beside it, as the yardstick, espeak-ng
// speaking the same syllables once each, which is what the voice cannot do without.
// Live start: `ruvo-cli sing` of the sample poem on a private PulseAudio server, from the
// program's start to the first sample above -60 dBFS recorded from the sink's monitor (goal:
// 100 ms at most); beside it `ruvo-cli note 1A4 --play`, the speaker's one note, measured alike.
// Each figure is the minimum / median / maximum of the runs.

#include "conversion/conversion.h"
#include "export/performance.h"
#include "export/sung_melody.h"
#include "platform/espeak/espeak_speech_sounds.h"
#include "platform/virtual/virtual_sound_services.h"
#include "support/process_run.h"
#include "support/pulse_server.h"
#include "support/timed_recording.h"
#include "voice/sung_voice.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const QString kPoem = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");
constexpr int kRate = 44100;

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void print(const char *what, const Spread &s, const char *unit) {
    std::printf("  %-58s %8.2f / %8.2f / %8.2f %s\n", what, s.min, s.median, s.max, unit);
}

/// The melody of the sample poem `times` over, recorded in MIDI mode.
ruvo::Performance melody(int times) {
    QFile file(kPoem);
    (void)file.open(QIODevice::ReadOnly);
    const QString once =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QString text;
    for (int i = 0; i < times; ++i)
        text += once + QStringLiteral("\r\n");
    const ruvo::VowelTable table;
    ruvo::EntrySources sources;
    const ruvo::NoteList notes =
        ruvo::convertToNotes(text, ruvo::defaultStripSet(), table, table.pauseCode(), &sources);
    ruvo::MelodySettings settings;
    settings.midiMode = true;
    ruvo::VirtualSoundServices clock;
    return ruvo::recordMelody(notes, ruvo::entryLyrics(text, std::move(sources)), settings, clock);
}

/// Seconds taken to render `notes` by `voice`, and the seconds of sound.
std::pair<double, double> renderOnce(const std::vector<ruvo::SungNote> &notes,
                                     ruvo::SingingVoice voice) {
    ruvo::EspeakSpeechSounds speech;
    const auto start = Clock::now();
    ruvo::SungVoice sung(notes, speech, ruvo::speakingVoiceOf(voice), kRate);
    const std::int64_t last = static_cast<std::int64_t>(notes.back().endMs + 600) * kRate / 1000;
    std::vector<float> block(1024);
    float sum = 0;
    while (sung.position() < last) {
        std::fill(block.begin(), block.end(), 0.0f);
        sung.render(block.data(), static_cast<int>(block.size()));
        sum += block[7];
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::isnan(sum))
        std::printf("(nan)\n");
    return {seconds, static_cast<double>(last) / kRate};
}

/// Seconds espeak-ng takes to speak every different syllable of `notes` once.
double speakOnce(const std::vector<ruvo::SungNote> &notes, ruvo::SingingVoice voice) {
    ruvo::EspeakSpeechSounds speech;
    QSet<QString> said;
    const auto start = Clock::now();
    for (const ruvo::SungNote &note : notes)
        if (!said.contains(note.letters)) {
            said.insert(note.letters);
            (void)speech.speak(note.letters, ruvo::speakingVoiceOf(voice));
        }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void rendering(int runs) {
    const ruvo::Performance performance = melody(8);
    std::printf("Rendering the sample poem eight times over, one thread (min / median / max of "
                "%d runs):\n",
                runs);
    for (const auto voice : {ruvo::SingingVoice::High, ruvo::SingingVoice::Low}) {
        const std::vector<ruvo::SungNote> notes = ruvo::sungNotes(performance, voice);
        std::vector<double> speed;
        std::vector<double> ms;
        std::vector<double> yardstick;
        std::vector<double> ratio;
        double sound = 0;
        for (int run = 0; run < runs; ++run) {
            const auto [seconds, length] = renderOnce(notes, voice);
            const double spoken = speakOnce(notes, voice);
            sound = length;
            speed.push_back(length / seconds);
            ms.push_back(seconds * 1000);
            yardstick.push_back(spoken * 1000);
            ratio.push_back(seconds / spoken);
        }
        const char *name = voice == ruvo::SingingVoice::High ? "high" : "low";
        std::printf(" voice %s, %zu notes, %.1f s of sound:\n", name, notes.size(), sound);
        print("render time", spreadOf(ms), "ms");
        print("times faster than real time", spreadOf(speed), "x");
        print("yardstick: espeak-ng speaking its syllables once each", spreadOf(yardstick), "ms");
        print("render time against the yardstick", spreadOf(ratio), "x");
    }
}

/// Milliseconds from the start of ruvo-cli with `args` to the first sample the sink heard of
/// it; negative when nothing was heard.
double firstSoundMs(const QStringList &args) {
    ruvo::testing::PulseServer server;
    if (!server.started())
        return -1;
    ruvo::testing::TimedMonitorRecording recording(server);
    if (!recording.waitUntilRecording())
        return -1;
    QProcess cli;
    cli.setProcessEnvironment(server.clientEnvironment());
    const auto started = Clock::now();
    cli.start(ruvo::testing::cliPath(), args + QStringList{"--audio", "pulse"});
    const auto limit = started + std::chrono::seconds(10);
    while (!recording.heardAbove(0.001f) && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<float> samples = recording.stop();
    cli.kill();
    cli.waitForFinished(5000);
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 0.001f; });
    if (first == samples.end())
        return -1;
    const std::int64_t heardNs =
        recording.timeOfSample(static_cast<std::size_t>(first - samples.begin()));
    const std::int64_t startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    return static_cast<double>(heardNs - startNs) / 1e6;
}

void liveStart(int runs) {
    std::printf("Live start on a private PulseAudio server, from the program's start to the "
                "first heard sample (min / median / max of %d runs):\n",
                runs);
    std::vector<double> sung;
    std::vector<double> note;
    for (int run = 0; run < runs; ++run) {
        sung.push_back(firstSoundMs({"sing", "--defaults", kPoem}));
        note.push_back(firstSoundMs({"note", "1A4", "--play"}));
    }
    print("ruvo-cli sing (the sample poem)", spreadOf(sung), "ms");
    print("yardstick: ruvo-cli note 1A4 --play (the speaker's note)", spreadOf(note), "ms");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    rendering(runs);
    liveStart(runs);
    return 0;
}

// ruvo-cli sing: the melody of a poem sung live on the audio output by the voice высокий or
// низкий, on the MIDI mode's times. The run is recorded on the virtual clock first (at once),
// then the voice, rendered ahead on a thread of its own, plays into the one audio stream from
// its first consonant on; a stop signal ends it, and the stream drops what it holds.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/run_environment.h"
#include "app/cli/voice_options.h"
#include "export/live_singer.h"
#include "export/performance.h"
#include "platform/audio/audio_output.h"
#include "platform/espeak/espeak_speech_sounds.h"
#include "platform/realtime/stop_signals.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace ruvo::cli {

namespace {

/// How often the run looks for its end and for a stop signal.
constexpr std::chrono::milliseconds kPoll{5};

/// The melody of `input` as the run plays it in MIDI mode, recorded on the virtual clock.
Performance recordedMelody(MelodyInput &input) {
    MelodySettings settings;
    settings.tempo = input.window.tempo;
    settings.table = input.window.table;
    const EntryLyrics lyrics = entryLyrics(input.text, std::move(input.sources));
    return recordedMidiMelody(input.notes, lyrics, settings);
}

/// Plays `source` on `audio` until it has finished or a stop signal came.
void singUntilDone(AudioOutput &audio, const std::shared_ptr<SungVoiceSource> &source,
                   const StopSignals &stop) {
    audio.addSource(source);
    while (!source->finished() && stop.received() == 0)
        std::this_thread::sleep_for(kPoll);
    audio.removeSource(source);
}

/// The exit code of a run that `stop` may have ended: 128 + its signal, else `code`.
int exitCode(const StopSignals &stop, int code) {
    return stop.received() != 0 ? 128 + stop.received() : code;
}

int runSing(const QCommandLineParser &parser) {
    const auto voice = singingVoice(parser);
    if (!voice)
        return kExitUsage;
    const auto api = chosenAudioApi(parser);
    if (!api)
        return kExitUsage;
    auto input = readMelodyInput(parser, true, true);
    if (!input)
        return kExitUsage;
    // SIGINT, SIGTERM or SIGHUP stop the song where it stands, and the stream drops what it
    // holds, so that it falls silent at once
    const StopSignals stop;
    const auto audio = std::make_shared<AudioOutput>(*api);
    audio->setStopSignals(&stop);
    if (!audio->ensureOpen()) {
        printError(QStringLiteral("sing: no sound output to sing on (--audio %1)").arg(*api));
        return kExitFailure;
    }
    EspeakSpeechSounds speech;
    if (!speech.isAvailable()) {
        printError(QStringLiteral("sing: the voice cannot sing: %1").arg(speech.errorText()));
        return kExitFailure;
    }
    const SingingVoice chosen = voice->value_or(SingingVoice::High);
    std::vector<SungNote> notes = sungNotes(recordedMelody(*input), chosen);
    input.reset();
    if (notes.empty())
        return exitCode(stop, kExitOk);
    try {
        singUntilDone(*audio,
                      liveVoiceSource(std::move(notes), speech, chosen, audio->sampleRate()), stop);
    } catch (const std::system_error &) {
        printError(QStringLiteral("sing: cannot start a thread"));
        return kExitFailure;
    }
    return exitCode(stop, kExitOk);
}

} // namespace

Command singCommand() {
    const OptionGroup voice{
        {{kVoiceOption,
          QStringLiteral("The voice: high (высокий, the default) or low (низкий, an octave "
                         "below the melody)."),
          QStringLiteral("high|low")}}};
    QList<CommandPart> parts = sungMelodyOptions();
    parts << voice << OptionGroup{{audioOption()}, OptionGroup::Shape::HelpOnly} << poemArgument();
    return {QStringLiteral("sing"),
            QStringLiteral("sings the melody of a poem, a syllable of the poem on every note"),
            parts, runSing};
}

} // namespace ruvo::cli

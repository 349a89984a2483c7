// The real sound and timing services of a command that plays: tones on the audio output
// (--audio ID picks its API; "null" is silence of the tones' durations).

#include "app/cli/cli_io.h"
#include "app/cli/run_environment.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/realtime/stop_signals.h"

namespace ruvo::cli {

namespace {

/// The audio stream and its speaker, kept for the run. The stream opens at the first tone,
/// so commands that never sound one never touch the audio server.
struct AudioSpeaker {
    explicit AudioSpeaker(std::shared_ptr<AudioOutput> stream)
        : output(std::move(stream)), tones(*output) {}
    std::shared_ptr<AudioOutput> output;
    AudioToneSink tones;
};

const QString kAudio = QStringLiteral("audio");

} // namespace

std::optional<QString> chosenAudioApi(const QCommandLineParser &parser) {
    const QString id = parser.isSet(kAudio) ? parser.value(kAudio) : QStringLiteral("auto");
    const QStringList known = AudioOutput::choiceIds();
    if (known.contains(id))
        return id;
    printError(QStringLiteral("--audio takes one of %1, not \"%2\"")
                   .arg(known.join(QStringLiteral(", ")), id));
    return std::nullopt;
}

QCommandLineOption audioOption() {
    return {kAudio, QStringLiteral("Audio API: %1.").arg(alternatives(AudioOutput::choiceIds())),
            QStringLiteral("ID")};
}

bool makeRealServices(const QCommandLineParser &parser, RunEnvironment &env) {
    const std::optional<QString> api = chosenAudioApi(parser);
    if (!api)
        return false;
    // A stop signal cuts the sleeps and the tones short, and the stream drops what it holds,
    // so that the run ends, and falls silent, at once.
    if (*api == u"null") {
        auto services = std::make_unique<RealtimeSoundServices>();
        services->setStopSignals(env.stopSignals.get());
        env.timing = std::move(services);
        return true;
    }
    env.audio = std::make_shared<AudioOutput>(*api);
    env.audio->setStopSignals(env.stopSignals.get());
    auto speaker = std::make_shared<AudioSpeaker>(env.audio);
    speaker->tones.setStopSignals(env.stopSignals.get());
    auto services = std::make_unique<RealtimeSoundServices>(&speaker->tones);
    services->setStopSignals(env.stopSignals.get());
    env.timing = std::move(services);
    env.keepAlive = std::move(speaker);
    return true;
}

} // namespace ruvo::cli

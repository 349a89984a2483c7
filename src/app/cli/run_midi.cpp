// The machine's MIDI output of a command that plays: the built-in synthesizer, the ALSA and
// JACK ports, the tracer and null, in that order.

#include "app/cli/cli_io.h"
#include "app/cli/midi_backends.h"
#include "app/cli/played_out_midi.h"
#include "app/cli/run_environment.h"
#include "platform/synth/sound_font.h"

namespace ruvo::cli {

namespace {

const QString kMidiBackends = QStringLiteral("midi-backends");

std::shared_ptr<AudioOutput> synthAudio(const QCommandLineParser &parser) {
    const QString audio = QStringLiteral("audio");
    const bool hasAudioOption = parser.optionNames().contains(audio);
    const QString api = hasAudioOption ? parser.value(audio) : QStringLiteral("auto");
    if (api == u"null" || !AudioOutput::choiceIds().contains(api))
        return nullptr;
    // The stream opens when the synthesizer does, so listing devices touches no audio server.
    return std::make_shared<AudioOutput>(api);
}

} // namespace

QString configuredSoundFont() {
    const QString setting = QStringLiteral("RUVO_SOUND_FONT");
    const SoundFontChoice choice = chooseSoundFont(qEnvironmentVariable("RUVO_SOUND_FONT"));
    const QString refusal = soundFontRefusal(choice, setting);
    if (!refusal.isEmpty())
        printError(refusal);
    return choice.path;
}

OptionGroup midiBackendsOption() {
    return {{{kMidiBackends,
              QStringLiteral("MIDI backends of the device list, in order: some of %1, or none.")
                  .arg(MachineMidiOptions::knownBackendIds().join(u',')),
              QStringLiteral("LIST")}},
            OptionGroup::Shape::HelpOnly};
}

std::optional<QStringList> chosenMidiBackends(const QCommandLineParser &parser) {
    // --midi-backends LIST, else the setting in the environment
    const bool fromOption = parser.optionNames().contains(kMidiBackends);
    const QString backends =
        fromOption ? parser.value(kMidiBackends) : qEnvironmentVariable("RUVO_MIDI");
    if (backends.isEmpty() && !fromOption)
        return MachineMidiOptions::defaultBackendIds();
    auto parsed = MachineMidiOptions::parseBackendList(backends);
    if (!parsed) {
        printError(
            QStringLiteral("%1 takes \"none\" or a list of %2, not \"%3\"")
                .arg(fromOption ? QStringLiteral("--midi-backends") : QStringLiteral("RUVO_MIDI"),
                     MachineMidiOptions::knownBackendIds().join(u','), backends));
    }
    return parsed;
}

std::optional<MachineMidiOptions> machineMidiOptions(const QCommandLineParser &parser) {
    MachineMidiOptions options;
    const std::optional<QStringList> backends = chosenMidiBackends(parser);
    if (!backends)
        return std::nullopt;
    options.backends = *backends;
    // Only a device list with the synthesizer has a use for its font.
    if (options.backends.contains(QStringLiteral("synth")))
        options.soundFont = configuredSoundFont();
    options.audio = synthAudio(parser);
    options.traceSink = [](const QString &line) {
        writeOut(line + u'\n');
        flushOut();
    };
    return options;
}

bool makeMachineMidi(const QCommandLineParser &parser, RunEnvironment &env) {
    std::optional<MachineMidiOptions> options = machineMidiOptions(parser);
    if (!options)
        return false;
    options->traceClock = env.timing.get();
    // the tones' stream, when the run has one: one audio stream for the whole run
    if (env.audio)
        options->audio = env.audio;
    if (!options->traceClock)
        options->traceSink = nullptr;
    // The output owns its synthesizer and audio stream, so they outlive every use by the run.
    env.midi = makeMachineMidiOutput(*options);
    // In real time the device closes once it has played out what it was sent.
    if (!env.onVirtualClock())
        env.midi = std::make_unique<PlayedOutMidiOutput>(std::move(env.midi), *env.stopSignals);
    return true;
}

} // namespace ruvo::cli

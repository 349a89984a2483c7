// The window program's backends module, ruvo-backends.so: the backends of window_backends.h
// as the window program used to make them itself, and the entry that hands them out.

#include "app/window/window_backends.h"
#include "export/live_singer.h"
#include "export/music_export.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/espeak/espeak_stress_source.h"
#include "platform/midi/machine_midi_output.h"
#include "platform/synth/sound_font.h"

#include <cstdio>

namespace ruvo {

namespace {

/// The MIDI options of the run: the backend list, and the sound font chosen (a refused one is
/// told on stderr, as the program did when it started).
MachineMidiOptions midiOptionsOf(const BackendsOptions &options,
                                 std::shared_ptr<AudioOutput> audio) {
    MachineMidiOptions midi;
    midi.audio = std::move(audio);
    midi.soundFont = options.soundFont;
    if (!options.midiBackends.isEmpty())
        midi.backends = MachineMidiOptions::parseBackendList(options.midiBackends)
                            .value_or(MachineMidiOptions::defaultBackendIds());
    if (midi.backends.contains(QStringLiteral("synth"))) {
        const SoundFontChoice font = chooseSoundFont(midi.soundFont);
        const QString refusal = soundFontRefusal(font, QStringLiteral("RUVO_SOUND_FONT"));
        if (!refusal.isEmpty())
            std::fprintf(stderr, "ruvo: %s\n", qPrintable(refusal));
        midi.soundFont = font.path;
    }
    return midi;
}

class ModuleBackends final : public WindowBackends {
public:
    explicit ModuleBackends(const BackendsOptions &options)
        : m_audio(std::make_shared<AudioOutput>(options.audioId)), m_tones(*m_audio),
          m_midiOptions(midiOptionsOf(options, m_audio)),
          m_midi(makeMachineMidiOutput(m_midiOptions)), m_singer(m_audio) {
        m_tones.setStopSignals(options.stop);
    }

    ToneSink &tones() override { return m_tones; }
    MidiOutput &midi() override { return *m_midi; }
    std::unique_ptr<MidiOutput> makeMidiOutput() override {
        return makeMachineMidiOutput(m_midiOptions);
    }
    std::unique_ptr<StressSource> makeStressSource() override {
        return std::make_unique<EspeakStressSource>();
    }
    MusicExport &exports() override { return m_exports; }
    SongSinger &singer() override { return m_singer; }
    SoundOutputStatus &soundOutput() override { return *m_audio; }

private:
    // One audio stream for the speaker's tones and the built-in synthesizer; the MIDI outputs
    // go before it.
    std::shared_ptr<AudioOutput> m_audio;
    AudioToneSink m_tones;
    MachineMidiOptions m_midiOptions;
    std::unique_ptr<MachineMidiOutput> m_midi;
    FileExport m_exports;
    AudioSinger m_singer;
};

class Module final : public BackendsModule {
public:
    QStringList audioChoiceIds() const override { return AudioOutput::choiceIds(); }
    QStringList midiBackendIds() const override { return MachineMidiOptions::knownBackendIds(); }
    bool isMidiBackendList(const QString &list) const override {
        return MachineMidiOptions::parseBackendList(list).has_value();
    }
    std::unique_ptr<WindowBackends> makeBackends(const BackendsOptions &options) const override {
        return std::make_unique<ModuleBackends>(options);
    }
};

} // namespace

} // namespace ruvo

extern "C" __attribute__((visibility("default"))) const ruvo::BackendsModule *ruvoBackendsModule() {
    static const ruvo::Module module;
    return &module;
}

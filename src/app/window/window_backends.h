#pragma once
// What the window program takes from its backends module (ruvo-backends.so): the speaker's
// tones on the program's one audio output, the machine's MIDI outputs with the built-in
// synthesizer, the stress source of espeak-ng and the export that renders with the
// synthesizer. These load large libraries (FluidSynth, RtAudio, RtMidi, JACK, PulseAudio,
// espeak-ng, libsndfile); the module keeps them out of the program until its window has been
// drawn or one of them is needed (backends_loader.h). The program and the module share this
// header and nothing else of each other's code but the core, which the module resolves
// against the program's own copy.

#include "export/live_song.h"
#include "interfaces/midi_output.h"
#include "interfaces/sound_output_status.h"
#include "interfaces/stress_source.h"
#include "interfaces/tone_sink.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ruvo {

class MusicExport;
class SongSinger;
class StopSignals;

/// What the backends of a run are made with: the window program's options and environment.
struct BackendsOptions {
    /// The audio API, one of BackendsModule::audioChoiceIds().
    QString audioId = QStringLiteral("auto");
    /// The MIDI backends of the device list as --midi-backends takes them (a list that
    /// BackendsModule::isMidiBackendList accepted); empty: the default list.
    QString midiBackends;
    /// The built-in synthesizer's sound font (RUVO_SOUND_FONT); empty: the default one.
    QString soundFont;
    /// After a stop signal a tone is no longer waited out; null: every tone is.
    const StopSignals *stop = nullptr;
};

/// The backends of one run of the window program.
class WindowBackends {
public:
    virtual ~WindowBackends() = default;
    /// The speaker: tones on the program's audio output (it opens at the first sound).
    virtual ToneSink &tones() = 0;
    /// The main window's MIDI output: the machine's devices, the built-in synthesizer first.
    virtual MidiOutput &midi() = 0;
    /// Another MIDI output on the same devices, for a sequencer of its own (opening a device
    /// of one output closes the device that output had open).
    virtual std::unique_ptr<MidiOutput> makeMidiOutput() = 0;
    /// The stress of Russian words, for "Расставить ударения".
    virtual std::unique_ptr<StressSource> makeStressSource() = 0;
    /// The saves of the main window's List1 menu; safe to use from any thread.
    virtual MusicExport &exports() = 0;
    /// The voice that sings the melody on the program's audio output, for "Спеть мелодию".
    virtual SongSinger &singer() = 0;
    /// Why the audio output could not be opened, once it was tried.
    virtual SoundOutputStatus &soundOutput() = 0;
};

/// The module's one entry: the ids its backends answer to, and the backends themselves.
class BackendsModule {
public:
    /// Every id --audio takes: "auto" first, the audio APIs of this build, "null" last.
    virtual QStringList audioChoiceIds() const = 0;
    /// Every id a MIDI backend list may hold.
    virtual QStringList midiBackendIds() const = 0;
    /// Whether `list` is a MIDI backend list: "none", or some of midiBackendIds() separated by
    /// commas, each once.
    virtual bool isMidiBackendList(const QString &list) const = 0;
    /// The backends of a run. Made on any thread; used on the window thread after that (the
    /// export on its own threads too).
    virtual std::unique_ptr<WindowBackends> makeBackends(const BackendsOptions &options) const = 0;

protected:
    ~BackendsModule() = default;
};

/// The name of the module's entry: extern "C" const BackendsModule *ruvoBackendsModule().
inline constexpr char kBackendsModuleEntry[] = "ruvoBackendsModule";
using BackendsModuleEntry = const BackendsModule *();

} // namespace ruvo

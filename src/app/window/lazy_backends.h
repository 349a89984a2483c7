#pragma once
// The window program's backends as the windows see them, behind their interfaces, before the
// module that holds them is loaded: each call that needs a backend gets it from the loader
// (which makes them at the first such call, or waits while they are being made), and the
// calls that need none (closing a device that was never opened) answer without loading.

#include "app/window/backends_loader.h"
#include "export/live_song.h"
#include "export/music_export.h"
#include "interfaces/midi_output.h"
#include "interfaces/sound_output_status.h"
#include "interfaces/tone_sink.h"

namespace ruvo {

/// The speaker of the backends: the first tone loads them.
class LazyToneSink final : public ToneSink {
public:
    explicit LazyToneSink(BackendsLoader &loader) : m_loader(loader) {}
    bool playTone(int hz, int ms, const std::function<bool()> &whileSounding) override;
    using ToneSink::playTone;

private:
    BackendsLoader &m_loader;
};

/// The main window's MIDI output of the backends: listing or opening a device loads them;
/// until they are there no device is open, so closing, sending and asking whether the sound
/// has played out answer as a closed output does.
class LazyMidiOutput final : public MidiOutput {
public:
    explicit LazyMidiOutput(BackendsLoader &loader) : m_loader(loader) {}
    int deviceCount() override;
    QString deviceName(int index) override;
    bool open(int index) override;
    void close() override;
    bool sendShortMessage(std::uint32_t message) override;
    bool playedOut() override;
    bool readyToSound() override;

private:
    BackendsLoader &m_loader;
};

/// Why the backends' audio output could not be opened; before they are made nothing has
/// tried it.
class LazySoundOutputStatus final : public SoundOutputStatus {
public:
    explicit LazySoundOutputStatus(BackendsLoader &loader) : m_loader(loader) {}
    std::optional<SoundOutputFailure> takeOpenFailure() override;

private:
    BackendsLoader &m_loader;
};

/// The saves of the backends: the first save (or the first look at its sound files) loads
/// them.
class LazyMusicExport final : public MusicExport {
public:
    explicit LazyMusicExport(BackendsLoader &loader) : m_loader(loader) {}
    ExportResult melody(const NoteList &notes, QString poem, EntrySources sources,
                        const MelodySettings &settings, const QString &path,
                        const WavOptions &wav) override;
    ExportResult autoComposition(const QString &text5, int tempo, const QString &path,
                                 const WavOptions &wav) override;
    std::vector<SoundFileKind> soundFileKinds() override;
    Score score(const NoteList &notes, QString poem, EntrySources sources,
                const MelodySettings &settings) override;

private:
    BackendsLoader &m_loader;
};

/// The voice of the backends: the first song loads them.
class LazySongSinger final : public SongSinger {
public:
    explicit LazySongSinger(BackendsLoader &loader) : m_loader(loader) {}
    SongStart sing(const NoteList &notes, QString poem, EntrySources sources,
                   const MelodySettings &settings, SingingVoice voice) override;

private:
    BackendsLoader &m_loader;
};

} // namespace ruvo

/*
 * Forwards each call to the matching backend, fetched anew through the loader, so no wrapper keeps
 * a pointer to a backend. Calls that need a real answer go straight to backends(), which may load
 * the module or wait for it; the others ask made() first and give a fixed answer until it is true.
 */
#include "app/window/lazy_backends.h"

namespace ruvo {

bool LazyToneSink::playTone(int hz, int ms, const std::function<bool()> &whileSounding) {
    return m_loader.backends().tones().playTone(hz, ms, whileSounding);
}

int LazyMidiOutput::deviceCount() {
    return m_loader.backends().midi().deviceCount();
}

QString LazyMidiOutput::deviceName(int index) {
    return m_loader.backends().midi().deviceName(index);
}

bool LazyMidiOutput::open(int index) {
    return m_loader.backends().midi().open(index);
}

void LazyMidiOutput::close() {
    // Tested first because backends() would itself load the module, only to close a device that
    // was never opened.
    if (m_loader.made())
        m_loader.backends().midi().close();
}

bool LazyMidiOutput::sendShortMessage(std::uint32_t message) {
    // The short circuit keeps a message from loading anything: before the backends are made it is
    // dropped and the result is false.
    return m_loader.made() && m_loader.backends().midi().sendShortMessage(message);
}

bool LazyMidiOutput::playedOut() {
    // True before loading, since nothing has been sent that could still sound; a caller waiting
    // for silence is not held up.
    return !m_loader.made() || m_loader.backends().midi().playedOut();
}

bool LazyMidiOutput::readyToSound() {
    return !m_loader.made() || m_loader.backends().midi().readyToSound();
}

std::optional<SoundOutputFailure> LazySoundOutputStatus::takeOpenFailure() {
    // Nothing is taken here, so a failure that arises after loading is still reported by a later
    // call.
    if (!m_loader.made())
        return std::nullopt;
    return m_loader.backends().soundOutput().takeOpenFailure();
}

ExportResult LazyMusicExport::melody(const NoteList &notes, QString poem, EntrySources sources,
                                     const MelodySettings &settings, const QString &path,
                                     const WavOptions &wav) {
    // The poem and the sources arrive by value and are moved on, which spares a second copy.
    return m_loader.backends().exports().melody(notes, std::move(poem), std::move(sources),
                                                settings, path, wav);
}

ExportResult LazyMusicExport::autoComposition(const QString &text5, int tempo, const QString &path,
                                              const WavOptions &wav) {
    return m_loader.backends().exports().autoComposition(text5, tempo, path, wav);
}

std::vector<SoundFileKind> LazyMusicExport::soundFileKinds() {
    return m_loader.backends().exports().soundFileKinds();
}

Score LazyMusicExport::score(const NoteList &notes, QString poem, EntrySources sources,
                             const MelodySettings &settings) {
    return m_loader.backends().exports().score(notes, std::move(poem), std::move(sources),
                                               settings);
}

SongStart LazySongSinger::sing(const NoteList &notes, QString poem, EntrySources sources,
                               const MelodySettings &settings, SingingVoice voice) {
    return m_loader.backends().singer().sing(notes, std::move(poem), std::move(sources), settings,
                                             voice);
}

} // namespace ruvo

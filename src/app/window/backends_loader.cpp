#include "app/window/backends_loader.h"

#include "export/music_export.h"
#include "files/native_path.h"
#include "interfaces/midi_output.h"
#include "interfaces/tone_sink.h"

#include <QDir>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#ifndef RUVO_BACKENDS_FROM_BIN
#error "RUVO_BACKENDS_FROM_BIN: the backends module's path from the window program's folder"
#endif

namespace ruvo {

namespace {

/// A MIDI output without devices.
class NoMidiDevices final : public MidiOutput {
public:
    int deviceCount() override { return 0; }
    QString deviceName(int) override { return {}; }
    bool open(int) override { return false; }
    void close() override {}
    bool sendShortMessage(std::uint32_t) override { return false; }
};

/// A speaker that sounds nothing: the caller waits each tone's duration itself.
class NoTones final : public ToneSink {
public:
    bool playTone(int, int, const std::function<bool()> &) override { return false; }
    using ToneSink::playTone;
};

/// Saves refused with the reason why the module is missing.
class NoExports final : public MusicExport {
public:
    explicit NoExports(QString reason) : m_reason(std::move(reason)) {}
    ExportResult melody(const NoteList &, QString, EntrySources, const MelodySettings &,
                        const QString &, const WavOptions &) override {
        return {false, Problem::text(m_reason)};
    }
    ExportResult autoComposition(const QString &, int, const QString &,
                                 const WavOptions &) override {
        return {false, Problem::text(m_reason)};
    }
    std::vector<SoundFileKind> soundFileKinds() override { return {}; }
    /// No score: the window shows an empty one.
    Score score(const NoteList &, QString, EntrySources, const MelodySettings &) override {
        return {};
    }

private:
    QString m_reason;
};

/// The voice of a program without its module: it tells why it cannot sing.
class NoSinger final : public SongSinger {
public:
    explicit NoSinger(QString reason) : m_reason(std::move(reason)) {}
    SongStart sing(const NoteList &, QString, EntrySources, const MelodySettings &,
                   SingingVoice) override {
        return {nullptr, m_reason};
    }

private:
    QString m_reason;
};

class NoBackends final : public WindowBackends {
public:
    // The reason is copied first and moved second, which holds only while m_exports is declared
    // before m_singer: members are initialized in declaration order.
    explicit NoBackends(QString reason) : m_exports(reason), m_singer(std::move(reason)) {}
    ToneSink &tones() override { return m_tones; }
    MidiOutput &midi() override { return m_midi; }
    std::unique_ptr<MidiOutput> makeMidiOutput() override {
        return std::make_unique<NoMidiDevices>();
    }
    std::unique_ptr<StressSource> makeStressSource() override { return nullptr; }
    MusicExport &exports() override { return m_exports; }
    SongSinger &singer() override { return m_singer; }
    /// Nothing was tried: why the module is missing went to stderr.
    SoundOutputStatus &soundOutput() override { return m_soundOutput; }

private:
    class NothingTried final : public SoundOutputStatus {
    public:
        std::optional<SoundOutputFailure> takeOpenFailure() override { return std::nullopt; }
    };
    NoTones m_tones;
    NothingTried m_soundOutput;
    NoMidiDevices m_midi;
    NoExports m_exports;
    NoSinger m_singer;
};

} // namespace

/// What the program runs with when its module cannot be opened.
class AbsentBackendsModule final : public BackendsModule {
public:
    explicit AbsentBackendsModule(QString reason) : m_reason(std::move(reason)) {}
    QStringList audioChoiceIds() const override {
        return {QStringLiteral("auto"), QStringLiteral("null")};
    }
    QStringList midiBackendIds() const override { return {}; }
    // Spaces around the word are accepted but capitals are not: " none " passes, "None" does not.
    bool isMidiBackendList(const QString &list) const override { return list.trimmed() == u"none"; }
    std::unique_ptr<WindowBackends> makeBackends(const BackendsOptions &) const override {
        return std::make_unique<NoBackends>(m_reason);
    }

private:
    QString m_reason;
};

QString backendsModuleBesideProgram() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return QStringLiteral(RUVO_BACKENDS_FROM_BIN);
    QByteArray folder(self, length);
    // Keeps the last slash: "/usr/bin/ruvo" becomes "/usr/bin/", to which the relative module path
    // is appended before cleanPath resolves any "..".
    folder.truncate(folder.lastIndexOf('/') + 1);
    return QDir::cleanPath(files::pathFromNative(folder + RUVO_BACKENDS_FROM_BIN));
}

BackendsLoader::BackendsLoader(QString path) : m_path(std::move(path)) {
    int fds[2] = {-1, -1};
    // Without a pipe both ends stay -1, which madeFd() hands on and make() and the destructor test
    // for. Non-blocking, so that the write in make() cannot stall.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_madeRead = fds[0];
        m_madeWrite = fds[1];
    }
}

BackendsLoader::~BackendsLoader() {
    // Joined before the pipe is closed, because make() writes to it as its last step.
    if (m_maker.joinable())
        m_maker.join();
    for (const int fd : {m_madeRead, m_madeWrite})
        if (fd >= 0)
            ::close(fd);
}

const BackendsModule &BackendsLoader::module() {
    // Held through dlopen, so that a second thread waits for the first one's result instead of
    // opening the module again.
    const std::lock_guard<std::mutex> lock(m_moduleMutex);
    if (m_module)
        return *m_module;
    // RTLD_LOCAL: the module's names stay its own; the core it uses resolves against the
    // program's copy, which the program exports.
    void *handle = ::dlopen(files::nativePath(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    auto *entry =
        handle ? reinterpret_cast<BackendsModuleEntry *>(::dlsym(handle, kBackendsModuleEntry))
               : nullptr;
    if (entry)
        m_module = entry();
    if (!m_module) {
        // dlerror's text begins with the path as it was given
        const char *error = ::dlerror();
        QString why = error ? QString::fromLocal8Bit(error) : QStringLiteral("no entry");
        // Drops the path and the two characters ": " after it, since the message built below names
        // the path itself.
        if (why.startsWith(m_path + QStringLiteral(": ")))
            why.remove(0, m_path.size() + 2);
        const QString reason = QStringLiteral("cannot load %1: %2").arg(m_path, why);
        std::fprintf(stderr, "ruvo: %s\n", qPrintable(reason));
        m_absentModule = std::make_unique<AbsentBackendsModule>(reason);
        m_module = m_absentModule.get();
    }
    return *m_module;
}

void BackendsLoader::startLocked() {
    // A thread that has finished still counts as joinable until the destructor joins it, so a
    // completed run does not start another.
    if (m_maker.joinable() || m_backends || m_makeHere)
        return;
    try {
        m_maker = std::thread([this] { make(); });
    } catch (const std::system_error &) {
        m_makeHere = true; // no thread: the first caller of backends() makes them
    }
}

void BackendsLoader::make() {
    // Built before m_mutex is taken, as loading the module and making the backends can be slow.
    std::unique_ptr<WindowBackends> backends = module().makeBackends(m_options);
    {
        // Stored under the mutex that backends() waits with, so that the wake-up cannot fall
        // between its check and its sleep.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_backends = std::move(backends);
        m_made.store(true);
    }
    m_madeSignal.notify_all();
    if (m_madeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_madeWrite, &byte, 1);
    }
}

void BackendsLoader::makeInBackground() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    startLocked();
}

WindowBackends &BackendsLoader::backends() {
    std::unique_lock<std::mutex> lock(m_mutex);
    startLocked();
    if (m_makeHere && !m_backends) {
        m_makeHere = false;
        // make() locks m_mutex itself, and locking it twice on one thread would deadlock.
        lock.unlock();
        make();
        lock.lock();
    }
    // Returns at once when the backends are already there; the condition also guards against
    // spurious wake-ups.
    m_madeSignal.wait(lock, [this] { return m_backends != nullptr; });
    return *m_backends;
}

} // namespace ruvo

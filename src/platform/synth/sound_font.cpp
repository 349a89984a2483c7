#include "platform/synth/sound_font.h"

#include "platform/realtime/address_space_limit.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo {

namespace {

QString systemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

/// Why the first bytes of `path` do not begin a SoundFont 2 file (SF3 too: a RIFF file of form
/// "sfbk"), or empty when they do: the system's reason when it cannot be read, whose number
/// `systemError` gets. FluidSynth's own check logs its findings as errors; the header is all it
/// reads, so it is read here.
QString soundFontHeaderProblem(const QString &path, int *systemError) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *systemError = errno;
        return QStringLiteral("cannot open it: %1").arg(systemReason(errno));
    }
    char header[12];
    const ssize_t got = ::read(fd, header, sizeof header);
    const int reason = errno;
    ::close(fd);
    if (got < 0) {
        *systemError = reason;
        return QStringLiteral("cannot read it: %1").arg(systemReason(reason));
    }
    const QByteArray bytes(header, got > 0 ? static_cast<qsizetype>(got) : 0);
    if (bytes.size() == 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "sfbk")
        return {};
    return QStringLiteral("not a sound font");
}

} // namespace

QStringList defaultSoundFonts() {
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")};
}

QString soundFontProblem(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("a directory");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("not readable");
    int ignored = 0;
    return soundFontHeaderProblem(path, &ignored);
}

namespace {

/// Why the default font `path` cannot be used, or nothing when it is not there at all (or can).
Problem defaultFontProblem(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    int systemError = 0;
    const QString problem =
        info.isFile() ? soundFontHeaderProblem(path, &systemError) : soundFontProblem(path);
    if (problem.isEmpty())
        return {};
    if (systemError != 0)
        return Problem(Problem::Kind::CannotRead, path).because(Problem::system(systemError));
    return Problem::text(QStringLiteral("%1: %2").arg(path, problem));
}

} // namespace

SoundFontChoice chooseSoundFont(const QString &configured) {
    SoundFontChoice choice;
    if (!configured.isEmpty()) {
        choice.reason = soundFontProblem(configured);
        if (choice.reason.isEmpty()) {
            choice.path = configured;
            return choice;
        }
        choice.refused = configured;
    }
    for (const QString &path : defaultSoundFonts()) {
        if (soundFontProblem(path).isEmpty()) {
            choice.path = path;
            choice.defaultProblem = {};
            break;
        }
        // one that is there but cannot be used tells why there is none
        if (!choice.defaultProblem)
            choice.defaultProblem = defaultFontProblem(path);
    }
    return choice;
}

Problem noSoundFontProblem(const SoundFontChoice &choice) {
    const Problem none(Problem::Kind::NoSoundFont);
    return choice.defaultProblem ? none.because(choice.defaultProblem) : none;
}

Problem soundFontLoadProblem(const QString &path, std::size_t bytesLoadedElsewhere) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Problem(Problem::Kind::CannotRead, path).because(Problem::system(errno));
    const bool statted = ::fstat(fd, &info) == 0;
    const int reason = errno;
    ::close(fd);
    if (!statted)
        return Problem(Problem::Kind::CannotRead, path).because(Problem::system(reason));
    if (!addressSpaceFree(soundFontLoadBytes(info.st_size) + bytesLoadedElsewhere +
                          kSynthesizerStartBytes))
        return Problem(Problem::Kind::OutOfMemory);
    return {};
}

std::size_t soundFontLoadBytes(qint64 fileBytes) {
    // Measured here: TimGM6mb's 6 MB took 5.6 to 13 MiB and the synthesizer 1.5 to 4 MiB.
    const auto file = static_cast<std::size_t>(std::max<qint64>(fileBytes, 0));
    return file + file / 2 + (std::size_t(16) << 20);
}

QString findSoundFont(const QString &configured) {
    return chooseSoundFont(configured).path;
}

QString soundFontRefusal(const SoundFontChoice &choice, const QString &setting) {
    if (choice.refused.isEmpty())
        return {};
    const QString used =
        choice.path.isEmpty()
            ? QStringLiteral("no other sound font is found: the built-in synthesizer is silent")
            : QStringLiteral("the built-in synthesizer uses %1").arg(choice.path);
    // One arg() call fills all four places in a single pass, so a path that itself contains %1 is
    // not substituted again.
    return QStringLiteral("%1: %2 is refused (%3); %4")
        .arg(setting, choice.refused, choice.reason, used);
}

} // namespace ruvo

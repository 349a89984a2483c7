#include "app/cli/cli_io.h"

#include "conversion/parallel_note_lines.h"
#include "conversion/text_input.h"
#include "files/native_path.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ruvo::cli {

QStringList commandLineArguments(int argc, char **argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(files::pathFromNative(QByteArray(argv[i])));
    return args;
}

void printError(const QString &message) {
    const QByteArray text = "ruvo-cli: " + message.toUtf8() + "\n";
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

namespace {

/// The reason of the first failed write of stdout, 0 while none failed.
int g_outputError = 0;

void rememberOutputError() {
    if (g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
}

bool isClosed(int fd) {
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

} // namespace

void writeOutBytes(const QByteArray &bytes) {
    errno = 0;
    const size_t size = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stdout) != size)
        rememberOutputError();
}

void writeOut(QStringView text) {
    writeOutBytes(text.toUtf8());
}

void flushOut() {
    errno = 0;
    if (std::fflush(stdout) != 0)
        rememberOutputError();
}

void guardStandardStreams() {
    // Standard input and output get /dev/null opened the other way round, so that every use
    // fails (a closed output is then reported by the output's check, a closed input gives
    // "Bad file descriptor"); the error stream gets it the right way, so messages go quietly.
    const int modes[] = {O_WRONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (!isClosed(fd))
            continue;
        // the lowest free number, which is `fd` itself since those below it are open
        const int opened = ::open("/dev/null", modes[fd]);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

int finishOutput(int exitCode) {
    flushOut();
    if (g_outputError == 0 && std::ferror(stdout))
        g_outputError = EIO;
    if (g_outputError == 0)
        return exitCode;
    if (g_outputError == EPIPE) {
        // SIGPIPE was ignored somewhere; end as the default action would have
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    printError(QStringLiteral("write error: %1").arg(files::systemReason(g_outputError)));
    return kExitFailure;
}

QString inputName(const QString &path) {
    return path.isEmpty() || path == u"-" ? QStringLiteral("standard input") : path;
}

namespace {

/// Where the whole sequences of `p` [0, `used`) end: before a sequence whose lead byte is among
/// the last three bytes and whose continuation bytes have not all come yet.
qsizetype wholeSequencesEnd(const char *p, qsizetype used) {
    for (qsizetype at = used - 1; at >= 0 && at >= used - 3; --at) {
        const auto c = static_cast<unsigned char>(p[at]);
        if (c < 0x80)
            return used;
        if (c >= 0xC0) {
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return used - at < length ? at : used;
        }
    }
    return used;
}

/// At most `limit` + 1 bytes of `file`, read in growing chunks: one byte more than the limit
/// says that the input is too large, without reading the rest of it. Reading stops after a
/// chunk that holds a byte that is no UTF-8, since nothing after it is used (the decoding then
/// names that byte). nullopt on a read error.
std::optional<QByteArray> readUpTo(QFile &file, qsizetype limit) {
    constexpr qsizetype kFirstChunk = qsizetype(1) << 16;
    QByteArray bytes;
    qsizetype used = 0;
    qsizetype checked = 0; // the bytes before it are whole, valid sequences
    while (used <= limit) {
        if (used == bytes.size())
            bytes.resize(std::min(limit + 1, std::max(kFirstChunk, used * 2)));
        const qint64 got = file.read(bytes.data() + used, bytes.size() - used);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += got;
        const qsizetype whole = wholeSequencesEnd(bytes.constData(), used);
        if (firstInvalidUtf8(QByteArray::fromRawData(bytes.constData() + checked, whole - checked)))
            break;
        checked = whole;
    }
    bytes.resize(used);
    return bytes;
}

void printTooLarge(const QString &shownName, qsizetype limitBytes) {
    printError(QStringLiteral("%1 is larger than %2, the limit of a text input")
                   .arg(shownName, textInputLimitText(limitBytes)));
}

void printNotUtf8(const QString &shownName, qsizetype offset) {
    printError(QStringLiteral("%1 is not valid UTF-8 (byte offset %2)").arg(shownName).arg(offset));
}

void printUnreadable(const QString &shownName, const QFile &file) {
    printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
}

/// A pipe or a device, which may never end: read up to the limit (or its first invalid byte)
/// first, then decoded, so that an endless input is held once, as bytes, before it is refused.
std::optional<QString> readSequential(QFile &file, const QString &shownName, qsizetype limitBytes) {
    std::optional<QByteArray> bytes = readUpTo(file, limitBytes);
    if (!bytes || file.error() != QFileDevice::NoError) {
        printUnreadable(shownName, file);
        return std::nullopt;
    }
    if (bytes->size() > limitBytes) {
        printTooLarge(shownName, limitBytes);
        return std::nullopt;
    }
    DecodedText decoded = decodeTextFile(std::move(*bytes));
    if (decoded.invalidByte) {
        printNotUtf8(shownName, *decoded.invalidByte);
        return std::nullopt;
    }
    return std::move(decoded.text);
}

/// A regular file, decoded piece by piece as it is read: its bytes are never held whole.
std::optional<QString> readRegular(QFile &file, const QString &shownName, qsizetype limitBytes) {
    constexpr qsizetype kPieceBytes = qsizetype(1) << 18;
    TextFileDecoder decoder(file.size());
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0 || file.error() != QFileDevice::NoError) {
            printUnreadable(shownName, file);
            return std::nullopt;
        }
        if (got == 0)
            break;
        total += got;
        // a file that grows while it is read
        if (total > limitBytes) {
            printTooLarge(shownName, limitBytes);
            return std::nullopt;
        }
        if (!decoder.feed(QByteArrayView(piece.constData(), got)))
            break;
    }
    DecodedText decoded = decoder.finish();
    if (decoded.invalidByte) {
        printNotUtf8(shownName, *decoded.invalidByte);
        return std::nullopt;
    }
    return std::move(decoded.text);
}

std::optional<QString> readAndDecode(QFile &file, const QString &shownName, qsizetype limitBytes) {
    return file.isSequential() ? readSequential(file, shownName, limitBytes)
                               : readRegular(file, shownName, limitBytes);
}

} // namespace

namespace {

/// Opens FILE ("-" or empty: standard input) by its bytes; false after printing the reason.
/// A regular file larger than `limitBytes` is refused here, before it is read.
bool openInput(QFile &file, const QString &path, const QString &shownName, qsizetype limitBytes) {
    const bool fromStdin = path.isEmpty() || path == u"-";
    if (fromStdin) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
            return false;
        }
    } else {
        // by its bytes, so that a name that is no UTF-8 opens too
        const int fd = ::open(files::nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            printError(
                QStringLiteral("cannot read %1: %2")
                    .arg(shownName, fd < 0 ? files::systemReason(errno) : file.errorString()));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    }
    if (!file.isSequential() && file.size() > limitBytes) {
        printTooLarge(shownName, limitBytes);
        return false;
    }
    return true;
}

/// Reads `file` into `lines` as its bytes come, up to its first invalid byte: a regular file in
/// pieces, each handed over as it is read; a pipe or a device whole, up to the limit, as
/// readUpTo() reads it (a buffer that grows as a part of it is in work would be copied). On a
/// failure of the input prints the reason and returns false (then `lines` may hold a result to
/// report instead, see readNoteLines()).
bool readInto(ParallelNoteLines &lines, QFile &file, const QString &shownName, qsizetype limitBytes,
              NoteLinesResult &result) {
    if (file.isSequential()) {
        std::optional<QByteArray> bytes = readUpTo(file, limitBytes);
        if (!bytes || file.error() != QFileDevice::NoError) {
            printUnreadable(shownName, file);
            return false;
        }
        if (bytes->size() > limitBytes) {
            printTooLarge(shownName, limitBytes);
            return false;
        }
        lines.arrivedWhole(std::move(*bytes));
        result = lines.finish();
        return true;
    }
    constexpr qsizetype kPieceBytes = qsizetype(1) << 18;
    qsizetype total = 0;
    for (;;) {
        const ParallelNoteLines::Room room = lines.room();
        const qint64 got = file.read(room.data, std::min(room.size, kPieceBytes));
        const bool unreadable = got < 0 || file.error() != QFileDevice::NoError;
        // a file that grows while it is read
        const bool tooLarge = !unreadable && total + got > limitBytes;
        if (unreadable || tooLarge) {
            // the bytes before it were decoded as they came: a fault in them is told first
            result = lines.finish(false);
            if (result.failure == NoteLinesResult::Failure::None) {
                if (unreadable)
                    printUnreadable(shownName, file);
                else
                    printTooLarge(shownName, limitBytes);
            }
            return result.failure != NoteLinesResult::Failure::None;
        }
        if (got == 0)
            break;
        total += got;
        lines.arrived(got);
        if (lines.foundInvalid())
            break; // what comes after the first invalid byte is not looked at
    }
    result = lines.finish();
    return true;
}

} // namespace

std::optional<QString> readTextInput(const QString &path, qsizetype limitBytes) {
    QFile file;
    const QString shownName = inputName(path);
    if (!openInput(file, path, shownName, limitBytes))
        return std::nullopt;
    return whileDoing(QStringLiteral("reading %1").arg(shownName),
                      [&] { return readAndDecode(file, shownName, limitBytes); });
}

std::optional<std::vector<QByteArray>> readNoteLines(const QString &path, QStringView stripSet,
                                                     const VowelTable &table, QStringView pauseCode,
                                                     qsizetype limitBytes) {
    QFile file;
    const QString shownName = inputName(path);
    if (!openInput(file, path, shownName, limitBytes))
        return std::nullopt;
    const QString reading = QStringLiteral("reading %1").arg(shownName);
    NoteLinesResult result;
    const bool read = whileDoing(reading, [&] {
        ParallelNoteLines lines(stripSet, table, pauseCode, file.isSequential() ? 0 : file.size());
        return readInto(lines, file, shownName, limitBytes, result);
    });
    if (!read)
        return std::nullopt;
    switch (result.failure) {
    case NoteLinesResult::Failure::None:
        return std::move(result.lines);
    case NoteLinesResult::Failure::NotUtf8:
        printNotUtf8(shownName, result.invalidByte);
        return std::nullopt;
    case NoteLinesResult::Failure::OutOfMemory:
        // the parts are converted while the file is read: one activity
        throw OutOfMemory(reading);
    }
    return std::nullopt;
}

} // namespace ruvo::cli

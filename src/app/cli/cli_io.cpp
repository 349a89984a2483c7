#include "app/cli/cli_io.h"

#include "files/native_path.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ruvo::cli {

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

void writeOut(QStringView text) { writeOutBytes(text.toUtf8()); }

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

std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, value = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, value = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, value = b & 0x07, minimum = 0x10000;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return std::nullopt;
}

QString toCrLf(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out.append(u"\r\n");
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out.append(u"\r\n");
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<QString> readTextInput(const QString &path) {
    QFile file;
    const bool fromStdin = path.isEmpty() || path == u"-";
    const QString shownName = fromStdin ? QStringLiteral("standard input") : path;
    if (fromStdin) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
            return std::nullopt;
        }
    } else {
        const int fd = ::open(files::nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            printError(
                QStringLiteral("cannot read %1: %2")
                    .arg(shownName, fd < 0 ? files::systemReason(errno) : file.errorString()));
            if (fd >= 0)
                ::close(fd);
            return std::nullopt;
        }
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
        return std::nullopt;
    }
    if (const auto bad = firstInvalidUtf8(bytes)) {
        printError(QStringLiteral("%1 is not valid UTF-8 (byte offset %2)")
                       .arg(shownName)
                       .arg(*bad));
        return std::nullopt;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // One leading BOM is dropped above; a second one is text like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    bytes = QByteArray();
    return toCrLf(text);
}

bool parseArguments(QCommandLineParser &parser, const QStringList &args, int maxPositional) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(args)) {
        printError(parser.errorText());
        return false;
    }
    if (parser.positionalArguments().size() > maxPositional) {
        printError(QStringLiteral("unexpected argument: %1")
                       .arg(parser.positionalArguments().at(maxPositional)));
        return false;
    }
    return true;
}

} // namespace ruvo::cli

#include "app/cli/cli_io.h"

#include "conversion/text_input.h"
#include "files/native_path.h"

#include <QFile>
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
    DecodedText decoded = decodeTextFile(std::move(bytes));
    if (decoded.invalidByte) {
        printError(QStringLiteral("%1 is not valid UTF-8 (byte offset %2)")
                       .arg(shownName)
                       .arg(*decoded.invalidByte));
        return std::nullopt;
    }
    return std::move(decoded.text);
}

} // namespace ruvo::cli

#include "app/cli/cli_io.h"

#include "conversion/text_input.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace ruvo::cli {

void printError(const QString &message) {
    const QByteArray text = "ruvo-cli: " + message.toUtf8() + "\n";
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

void writeOutBytes(const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void writeOut(QStringView text) {
    writeOutBytes(text.toUtf8());
}

QString inputName(const QString &path) {
    return path.isEmpty() || path == u"-" ? QStringLiteral("standard input") : path;
}

namespace {

/// At most `limit` + 1 bytes of `file`, read in growing chunks: one byte more than the limit
/// says that the input is too large, without reading the rest of it. nullopt on a read error.
std::optional<QByteArray> readUpTo(QFile &file, qsizetype limit) {
    constexpr qsizetype kFirstChunk = qsizetype(1) << 16;
    QByteArray bytes;
    // a regular file is read into a buffer of its size (and one byte for growth meanwhile)
    if (!file.isSequential())
        bytes.resize(std::min(limit, static_cast<qsizetype>(file.size())) + 1);
    qsizetype used = 0;
    while (used <= limit) {
        if (used == bytes.size())
            bytes.resize(std::min(limit + 1, std::max(kFirstChunk, used * 2)));
        const qint64 got = file.read(bytes.data() + used, bytes.size() - used);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += got;
    }
    bytes.resize(used);
    return bytes;
}

void printTooLarge(const QString &shownName, qsizetype limitBytes) {
    printError(QStringLiteral("%1 is larger than %2, the limit of a text input")
                   .arg(shownName, textInputLimitText(limitBytes)));
}

std::optional<QString> readAndDecode(QFile &file, const QString &shownName, qsizetype limitBytes) {
    std::optional<QByteArray> bytes = readUpTo(file, limitBytes);
    if (!bytes || file.error() != QFileDevice::NoError) {
        printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
        return std::nullopt;
    }
    if (bytes->size() > limitBytes) {
        printTooLarge(shownName, limitBytes);
        return std::nullopt;
    }
    DecodedText decoded = decodeTextFile(std::move(*bytes));
    if (decoded.invalidByte) {
        printError(QStringLiteral("%1 is not valid UTF-8 (byte offset %2)")
                       .arg(shownName)
                       .arg(*decoded.invalidByte));
        return std::nullopt;
    }
    return std::move(decoded.text);
}

} // namespace

std::optional<QString> readTextInput(const QString &path, qsizetype limitBytes) {
    QFile file;
    const bool fromStdin = path.isEmpty() || path == u"-";
    const QString shownName = inputName(path);
    const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
        return std::nullopt;
    }
    if (!file.isSequential() && file.size() > limitBytes) {
        printTooLarge(shownName, limitBytes);
        return std::nullopt;
    }
    return whileDoing(QStringLiteral("reading %1").arg(shownName),
                      [&] { return readAndDecode(file, shownName, limitBytes); });
}

} // namespace ruvo::cli

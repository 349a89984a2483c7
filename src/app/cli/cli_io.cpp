#include "app/cli/cli_io.h"

#include "conversion/text_input.h"

#include <QFile>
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

std::optional<QString> readTextInput(const QString &path) {
    QFile file;
    const bool fromStdin = path.isEmpty() || path == u"-";
    const QString shownName = fromStdin ? QStringLiteral("standard input") : path;
    const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        printError(QStringLiteral("cannot read %1: %2").arg(shownName, file.errorString()));
        return std::nullopt;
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

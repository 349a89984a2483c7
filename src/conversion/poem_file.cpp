#include "conversion/poem_file.h"

#include "files/file_update.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>

namespace ruvo {

namespace {

/// A character no text file holds: a C0 control other than a tab, a form feed and the line
/// breaks, DEL, or a C1 control (where Windows-1251's undefined 0x98 lands).
bool isStrayControl(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20)
        return u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f';
    return u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

} // namespace

std::optional<QString> decodeWindows1251(const QByteArray &bytes) {
    // Qt's codecs beyond the UTF family come from ICU, which Debian's Qt is built with
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    for (const QChar c : std::as_const(text))
        if (isStrayControl(c))
            return std::nullopt;
    return text;
}

PoemFileReading readPoemFile(const QString &path, qsizetype limitBytes) {
    PoemFileReading reading;
    files::FileContent content = files::readRegularFile(path, limitBytes);
    if (content.state == files::FileContent::State::Missing) {
        reading.error = Problem(Problem::Kind::CannotRead, path).because(Problem::system(ENOENT));
        return reading;
    }
    if (content.tooLarge) {
        reading.error = Problem(Problem::Kind::TextTooLarge, path);
        reading.error.number = limitBytes;
        return reading;
    }
    if (content.state == files::FileContent::State::Failed) {
        reading.error = content.error;
        return reading;
    }
    const QByteArray bytes = std::move(content.bytes);
    DecodedText decoded = decodeTextFile(bytes);
    if (!decoded.invalidByte) {
        reading.ok = true;
        reading.text = std::move(decoded.text);
        return reading;
    }
    if (std::optional<QString> text = decodeWindows1251(bytes)) {
        reading.ok = true;
        reading.windows1251 = true;
        reading.text = toCrLf(*text);
        return reading;
    }
    reading.error = Problem(Problem::Kind::PoemNotText, path);
    reading.error.number = *decoded.invalidByte;
    return reading;
}

QByteArray poemFileBytes(const QString &text) {
    return withCrLfBreaks(text).toUtf8();
}

bool savePoemFile(const QString &path, const QString &text, Problem *error) {
    return files::saveBytes(path, poemFileBytes(text), error);
}

} // namespace ruvo

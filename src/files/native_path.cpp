/*
 * Turns file names from bytes into text and back, and splits them at the last slash. Both
 * conversions work in runs: text that converts normally goes to Qt in one piece, and only a byte
 * that fits no UTF-8 sequence crosses singly, as a lone low surrogate. One strict decoder decides
 * what is valid for both pathFromNative and firstInvalidUtf8, so the two agree.
 */
#include "files/native_path.h"

#include <cstring>

namespace ruvo::files {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at bytes[i], or 0 when it is not one.
qsizetype validSequenceLength(const unsigned char *bytes, qsizetype i, qsizetype size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t value = 0;
    // The smallest value that needs this length. C0 AF decodes to 0x2F, below the 0x80 that two
    // bytes start at, so it is refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid; this also keeps the loop below inside
    // the buffer.
    if (i + length > size)
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if (!isContinuation(bytes[i + k]))
            return 0;
        value = (value << 6) | (bytes[i + k] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// The range starts at 0x80 because ASCII is never escaped: U+DC2F does not become a slash.
bool isEscapedByte(char16_t unit) {
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

} // namespace

QByteArray nativePath(const QString &path) {
    QByteArray out;
    out.reserve(path.size() * 2);
    const qsizetype n = path.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = path[i].unicode();
        // a low surrogate after a high one is half of a pair, not an escaped byte
        const bool paired = i > 0 && path[i - 1].isHighSurrogate();
        if (!isEscapedByte(unit) || paired)
            continue;
        // With a, U+DCFF, b the run "a" goes out first, then 0xDCFF - 0xDC00 = 0xFF, and the next
        // run starts at b.
        out.append(QStringView(path).sliced(runStart, i - runStart).toUtf8());
        out.append(static_cast<char>(unit - kEscapeBase));
        runStart = i + 1;
    }
    out.append(QStringView(path).sliced(runStart).toUtf8());
    return out;
}

QString pathFromNative(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString out;
    out.reserve(size);
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype length = validSequenceLength(data, i, size);
        if (length > 0) {
            i += length;
            continue;
        }
        out.append(QString::fromUtf8(bytes.constData() + runStart, i - runStart));
        // Only one byte is consumed, since the next may start a valid sequence: E2 82 41 gives
        // U+DCE2, U+DC82 and A.
        out.append(QChar(static_cast<char16_t>(kEscapeBase + data[i])));
        ++i;
        runStart = i;
    }
    out.append(QString::fromUtf8(bytes.constData() + runStart, size - runStart));
    return out;
}

std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = validSequenceLength(data, i, size);
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

QString systemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QByteArray folderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // Cutting before a leading slash would leave an empty folder name.
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.first(slash);
}

QByteArray nameOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

} // namespace ruvo::files

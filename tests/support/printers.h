#pragma once
// Readable failures: GoogleTest shows Qt's texts and bytes as text (and lists of them as lists
// of texts) instead of as containers of characters. They live in the global namespace, beside
// the Qt types, where GoogleTest looks for them.

#include <QByteArray>
#include <QString>
#include <ostream>

/// A QString as UTF-8 text in quotes.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

/// A QByteArray as its bytes in quotes, the ones that are no printable ASCII as \xHH.
inline void PrintTo(const QByteArray &bytes, std::ostream *os) {
    static const char kHex[] = "0123456789ABCDEF";
    *os << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            *os << "\\n";
        else if (byte == '\r')
            *os << "\\r";
        else if (byte == '\t')
            *os << "\\t";
        else if (byte == '"' || byte == '\\')
            *os << '\\' << c;
        else if (byte >= 0x20 && byte < 0x7F)
            *os << c;
        else
            *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
    }
    *os << '"';
}

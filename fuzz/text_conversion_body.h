#pragma once
// Fuzz body of the text decoding and the conversion: the bytes go through the decoding steps
// of a text file (UTF-8 check, BOM, line breaks to CR LF, as conversion/text_input makes them;
// the line breaks of a text box too; valid bytes also through a real file and ruvo-cli's
// reading of it), then through the conversion, whose note list must equal that
// of the literal step-by-step conversion for the default table and for a table, strip set and
// pause code made from the same bytes. The bytes cut into parts after every line and converted
// part by part (as ruvo-cli notes does) must give that list's lines, or the same invalid byte.
//
// Input layout: byte 0 picks the variant. With bit 0 set, the text up to the first NUL byte
// holds the table's twenty codes (stressed rows 0-9, then unstressed rows 0-9, one per LF
// line) and, with bit 1 set too, a 21st line that replaces the strip set; bits 2-3 pick the
// pause code. The rest (all of it with bit 0 clear) is the poem.

#include "app/cli/cli_io.h"
#include "conversion/conversion.h"
#include "conversion/literal_conversion.h"
#include "conversion/parallel_note_lines.h"
#include "conversion/text_input.h"
#include "fuzz_check.h"
#include "notation/vowel_table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ruvo::fuzz::text_conversion {

// Line breaks made CR LF the plain way: every CR LF and lone CR to LF, then every LF to CR LF;
// for a text box's text every paragraph separator too.
inline QString crLfByReplacing(const QString &text, bool paragraphBreaks = false) {
    QString out = text;
    if (paragraphBreaks)
        out.replace(QChar::ParagraphSeparator, u'\n');
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

// Qt's own decoder replaces every invalid sequence, so valid UTF-8 and only valid UTF-8 comes
// back byte for byte from a decode and encode. (It also drops a BOM at the very start, hence
// the letter put before the bytes.)
inline bool roundTrips(const QByteArray &bytes) {
    const QByteArray guarded = "a" + bytes;
    return QString::fromUtf8(guarded).toUtf8() == guarded;
}

// The decoding steps of a text file; the text as a command reads it, or the replaced text
// when the bytes are not UTF-8 (the conversion must take any text).
inline QString decodeAsTextFile(QByteArray bytes) {
    const auto bad = firstInvalidUtf8(bytes);
    const DecodedText decoded = decodeTextFile(bytes);
    check(decoded.invalidByte == bad, "decoding reports the first invalid byte");
    if (bad) {
        check(*bad >= 0 && *bad < bytes.size(), "invalid offset lies inside the bytes");
        check(!firstInvalidUtf8(bytes.left(*bad)), "bytes before the offset are valid");
        check(roundTrips(bytes.left(*bad)), "bytes before the offset decode exactly");
        check(!roundTrips(bytes), "bytes reported invalid do not decode exactly");
    } else {
        check(roundTrips(bytes), "bytes reported valid decode exactly");
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // a second BOM is a character of the text, which Qt's decoder keeps only when told to
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    const QString crlf = toCrLf(text);
    check(crlf == crLfByReplacing(text), "toCrLf makes every line break CR LF");
    check(toCrLf(crlf) == crlf, "toCrLf leaves CR LF text as it is");
    if (!bad)
        check(decoded.text == crlf, "decoding gives the text of the decoding steps");
    check(withCrLfBreaks(text) == crLfByReplacing(text, true),
          "a text box's line breaks become CR LF");
    return crlf;
}

struct Variant {
    VowelTable table;
    QString stripSet = defaultStripSet();
    QString pauseCode = QStringLiteral("1P");
};

// A file in memory where the machine has it, made once for the process.
inline QString inputFilePath() {
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/ruvo-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ruvo-fuzz-XXXXXX");
        return std::make_unique<QTemporaryDir>(base);
    }();
    return folder->filePath(QStringLiteral("poem.txt"));
}

// The note list's lines as ruvo-cli notes prints them.
inline QByteArray linesOf(const NoteList &notes) {
    QByteArray lines;
    for (qsizetype i = 0; i < notes.size(); ++i)
        lines += notes.view(i).toUtf8() + '\n';
    return lines;
}

// The command's own reading of valid bytes from a file must give the same text, and notes's
// reading the same lines. (Invalid bytes are left out: each would print its message.)
inline void checkFileReading(const QByteArray &bytes, const QString &expected) {
    const QString path = inputFilePath();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size(),
              "the fuzz input is written");
    }
    const std::optional<QString> read = cli::readTextInput(path);
    check(read.has_value(), "valid UTF-8 is read");
    check(*read == expected, "the file reads as the decoding steps give it");
    const VowelTable table;
    const std::optional<std::vector<QByteArray>> lines =
        cli::readNoteLines(path, defaultStripSet(), table, table.pauseCode());
    check(lines.has_value(), "valid UTF-8 is read for its lines");
    QByteArray joined;
    for (const QByteArray &block : *lines)
        joined += block;
    check(joined == linesOf(convertToNotes(expected, defaultStripSet(), table, table.pauseCode())),
          "the file's lines are its text's");
}

inline Variant variantOf(std::uint8_t selector, const QString &tableText) {
    Variant v;
    v.pauseCode = kPauseCodes.value((selector >> 2) & 3, QStringLiteral("1P"));
    if (!(selector & 1))
        return v;
    const QStringList lines = tableText.split(u'\n');
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        v.table.setStressedCode(row, lines.value(row));
        v.table.setUnstressedCode(row, lines.value(VowelTable::kRowCount + row));
    }
    if (selector & 2)
        v.stripSet = lines.value(2 * VowelTable::kRowCount);
    return v;
}

inline void checkSources(const QString &text, const NoteList &notes, const EntrySources &sources) {
    check(static_cast<qsizetype>(sources.size()) == notes.size(), "one source per entry");
    for (const EntrySource &source : sources) {
        const TextRange range = syllableOf(text, source);
        check(range.begin >= 0 && range.begin <= range.end && range.end <= text.size(),
              "syllable lies inside the text");
        if (source.kind == EntrySource::Unknown) {
            check(range.begin == range.end, "unknown origin sounds nothing");
            continue;
        }
        check(source.at >= 0 && source.at < text.size(), "origin lies inside the text");
        check(range.begin <= source.at && source.at < range.end, "syllable holds its origin");
        if (source.kind == EntrySource::LineBreak)
            check(text[source.at] == u'\r', "line break entry points at a CR");
        if (source.kind == EntrySource::Vowel) {
            const char32_t lower = QChar::toLower(char32_t(text[source.at].unicode()));
            check(lower <= 0xFFFF && VowelTable::rowOfVowel(QChar(char16_t(lower))) >= 0,
                  "vowel entry points at a vowel");
        }
    }
}

inline QByteArray escaped(const QString &text) {
    QByteArray out;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

// What a failing input did, for the report: the table, the text and the first difference.
inline void reportDifference(const QString &text, const Variant &v, const QStringList &fast,
                             const QStringList &literal) {
    std::fprintf(stderr, "text: %s\nstrip set: %s\npause: %s\n", escaped(text).constData(),
                 escaped(v.stripSet).constData(), escaped(v.pauseCode).constData());
    for (const VowelRow &row : v.table.rows())
        std::fprintf(stderr, "row %s: stressed %s unstressed %s\n", escaped(row.vowel).constData(),
                     escaped(row.stressedCode).constData(),
                     escaped(row.unstressedCode).constData());
    const qsizetype n = std::max(fast.size(), literal.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (fast.value(i) == literal.value(i) && i < fast.size() && i < literal.size())
            continue;
        std::fprintf(stderr, "entry %lld: conversion %s, literal %s (%lld and %lld entries)\n",
                     static_cast<long long>(i), escaped(fast.value(i)).constData(),
                     escaped(literal.value(i)).constData(), static_cast<long long>(fast.size()),
                     static_cast<long long>(literal.size()));
        break;
    }
}

inline void checkConversion(const QString &text, const Variant &v) {
    EntrySources sources;
    const NoteList notes = convertToNotes(text, v.stripSet, v.table, v.pauseCode, &sources);
    const QStringList literal = testing::literalConversion(text, v.stripSet, v.table, v.pauseCode);
    if (notes.toStringList() != literal)
        reportDifference(text, v, notes.toStringList(), literal);
    check(notes.toStringList() == literal, "conversion equals the literal conversion");
    check(convertToNotes(text, v.stripSet, v.table, v.pauseCode) == notes,
          "conversion without sources gives the same list");
    checkSources(text, notes, sources);
}

// The bytes coming one at a time, cut after every line break, each part decoded and converted
// on its own: the whole file's lines, or its first invalid byte.
inline void checkLinesInParts(const QByteArray &bytes, const Variant &v) {
    ParallelNoteLines parts(v.stripSet, v.table, v.pauseCode, bytes.size(), {1, 0});
    for (const char byte : bytes) {
        *parts.room().data = byte;
        parts.arrived(1);
    }
    const NoteLinesResult result = parts.finish();
    const DecodedText decoded = decodeTextFile(bytes);
    if (decoded.invalidByte) {
        check(result.failure == NoteLinesResult::Failure::NotUtf8 &&
                  result.invalidByte == *decoded.invalidByte,
              "the parts find the file's first invalid byte");
        return;
    }
    check(result.failure == NoteLinesResult::Failure::None, "valid parts convert");
    QByteArray lines;
    for (const QByteArray &block : result.lines)
        lines += block;
    check(lines == linesOf(convertToNotes(decoded.text, v.stripSet, v.table, v.pauseCode)),
          "the parts' lines are the whole text's");
}

inline int run(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    const std::uint8_t selector = data[0];
    const char *body = bytes + 1;
    std::size_t bodySize = size - 1;
    QString tableText;
    if (selector & 1) {
        const void *nul = std::memchr(body, 0, bodySize);
        const std::size_t tableSize = nul ? static_cast<const char *>(nul) - body : 0;
        tableText = QString::fromUtf8(body, static_cast<qsizetype>(tableSize));
        if (nul) {
            body += tableSize + 1;
            bodySize -= tableSize + 1;
        }
    }
    const QByteArray poem(body, static_cast<qsizetype>(bodySize));
    const QString text = decodeAsTextFile(poem);
    if (!firstInvalidUtf8(poem))
        checkFileReading(poem, text);
    const Variant variant = variantOf(selector, tableText);
    checkConversion(text, variant);
    checkLinesInParts(poem, variant);
    return 0;
}

} // namespace ruvo::fuzz::text_conversion

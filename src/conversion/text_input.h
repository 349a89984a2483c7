#pragma once
// How text comes in, for every front end: the bytes of a text file (UTF-8, a leading BOM
// dropped) and the line breaks of a file or a text box, each made the CR LF the conversion and
// the window's text hold.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo {

/// The largest text a front end takes in, in bytes of UTF-8: 1 GiB. Its conversion needs a few
/// times its size in memory; a larger file (or an endless one, such as /dev/zero) is refused
/// before it runs the machine out of memory.
inline constexpr qsizetype kTextInputLimitBytes = qsizetype(1) << 30;

/// "1 GiB": the limit as the messages name it.
QString textInputLimitText(qsizetype limitBytes = kTextInputLimitBytes);

/// The length of `text` in bytes of UTF-8 (a lone surrogate counts as the 3 bytes of the
/// replacement character it becomes).
qsizetype utf8Length(QStringView text);

/// Byte offset of the first byte that is not valid UTF-8 (overlong forms, surrogates and
/// values above U+10FFFF included), or nullopt when all of `bytes` is valid.
std::optional<qsizetype> firstInvalidUtf8(const QByteArray &bytes);

/// The line breaks of a text file: LF, CR LF and a lone CR each become CR LF.
QString toCrLf(QStringView text);

/// The line breaks of a text box's text: those of a text file, and the paragraph separator
/// U+2029 with which a text document ends a paragraph, each become CR LF.
QString withCrLfBreaks(QStringView text);

/// The text of a text file's bytes, or the offset of its first byte that is not UTF-8.
struct DecodedText {
    QString text; ///< without a leading BOM, every line break CR LF; empty when invalid
    std::optional<qsizetype> invalidByte; ///< set when the bytes are not UTF-8
};

/// Decodes the bytes of a text file: UTF-8 only; one leading BOM is dropped (a second one is
/// a character of the text); every line break becomes CR LF. The bytes are released before
/// the line breaks are made, so a large file is held about twice at most.
DecodedText decodeTextFile(QByteArray bytes);

} // namespace ruvo

#pragma once
// How text comes in, for every front end: the bytes of a text file (UTF-8, a leading BOM
// dropped) and the line breaks of a file or a text box, each made the CR LF the conversion and
// the window's text hold.

#include <QByteArray>
#include <QByteArrayView>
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

/// Decodes a text file as its bytes come in, in pieces of any size: checks the UTF-8 (the rules
/// of firstInvalidUtf8), drops one leading BOM (a second one is a character of the text) and
/// makes every line break CR LF, all in one pass over each byte. A sequence or a CR LF cut
/// between two pieces is joined as if the bytes had come in one piece.
class TextFileDecoder {
public:
    /// `expectedBytes`: the size of the whole input when it is known (a regular file), so that
    /// the text is allocated once; 0 grows it as the pieces come.
    explicit TextFileDecoder(qsizetype expectedBytes = 0);

    /// Starts over on another part of the same input, one that begins at byte `firstOffset`
    /// (0: the start, whose BOM is dropped) right after a line break, and whose
    /// `expectedBytes` are to come: the text decoded so far is dropped, its room kept, so that
    /// a thread that decodes part after part of a file clears its memory once.
    void restartAt(qsizetype firstOffset, qsizetype expectedBytes);

    /// Decodes the next piece; false once a byte that is not UTF-8 has been met (the rest is
    /// not looked at). Memory running out throws std::bad_alloc.
    bool feed(QByteArrayView piece);
    /// The text, or the offset of the first invalid byte (a sequence cut off by the end of the
    /// input is invalid at its first byte).
    DecodedText finish();

    /// The text decoded so far, valid until the next call.
    QStringView text() const { return QStringView(m_text.constData(), m_used); }
    /// The offset of the first invalid byte met so far; with `inputEnded`, a sequence that the
    /// last piece cut counts as invalid at its first byte, as finish() counts it.
    std::optional<qsizetype> invalidByte(bool inputEnded) const;

private:
    /// Makes room in m_text for a block of the piece, whose `pieceBytes` are still to come:
    /// twice its bytes up to a block of 64 KiB, grown by half when it runs short.
    void reserveFor(qsizetype pieceBytes);
    /// Decodes the sequences that start in [begin, stop), reading up to `end`; returns where
    /// it stopped: `stop` or beyond, or the start of a sequence that `end` cuts, or the
    /// invalid byte (m_invalidByte set). m_text needs room for 2 * (stop - begin) + 4 units.
    const unsigned char *decode(const unsigned char *begin, const unsigned char *stop,
                                const unsigned char *end);
    struct Decoded {
        const unsigned char *in;
        char16_t *out;
    };
    /// Decodes the one sequence at `p`, which is no ASCII letter, two-byte letter or line break,
    /// into `o`; returns the ends of both, or `p` when it is cut by `end` or invalid
    /// (m_invalidByte is then `offset`, the input's offset of `p`).
    Decoded decodeRare(const unsigned char *p, const unsigned char *end, char16_t *o,
                       qsizetype offset);

    QString m_text;
    qsizetype m_used = 0;   ///< code units of m_text written
    qsizetype m_offset = 0; ///< bytes of the input decoded so far
    bool m_afterCr = false; ///< the last byte was CR: an LF right after it is its pair
    std::optional<qsizetype> m_invalidByte;
    unsigned char m_carry[4] = {}; ///< the start of a sequence cut between two pieces
    qsizetype m_carried = 0;
};

/// Decodes the bytes of a text file: UTF-8 only; one leading BOM is dropped (a second one is
/// a character of the text); every line break becomes CR LF. One pass over the bytes, which
/// are released before the text is returned.
DecodedText decodeTextFile(QByteArray bytes);

} // namespace ruvo

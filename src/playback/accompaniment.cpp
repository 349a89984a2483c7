/*
 * Gathers a run's melody and bass as cells of text, counts its drum steps, and joins them into
 * pattern text. The step functions append to the melody buffer and the shared PlaybackState while
 * the run goes on; assembleTracks() then hands both to an AccompanimentText. Its forEachPiece()
 * alone lays out the text, and the size, bytes and string are all derived from it, so they agree.
 */
#include "playback/accompaniment.h"

#include "notation/note_code.h"
#include "notation/rounding.h"

#include <algorithm>
#include <array>

namespace ruvo {

namespace {

constexpr QByteArrayView kEmptyCell = "..";
constexpr QByteArrayView kPauseCells = "......";
constexpr QByteArrayView kCRLF = "\r\n";

/// The strings the drum step appends, one per drum line (bass drum, snare, hi-hat).
constexpr std::array<QByteArrayView, 3> kDrumStrings = {
    QByteArrayView("24......24......24......"), QByteArrayView("........26..............26"),
    QByteArrayView("....2a......2a......2a..")};

bool allAscii(const CompressedBytes &bytes) {
    for (qsizetype i = 0; i < bytes.blockCount(); ++i) {
        const QByteArray block = bytes.block(i);
        if (!std::all_of(block.begin(), block.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return false;
    }
    return true;
}

/// The length in UTF-16 code units of the UTF-8 text `bytes`.
qsizetype utf16Length(const CompressedBytes &bytes) {
    // Continuation bytes (10xxxxxx) add nothing, so a character split between two blocks still
    // counts once.
    qsizetype length = 0;
    for (qsizetype i = 0; i < bytes.blockCount(); ++i) {
        for (char c : bytes.block(i)) {
            const auto b = static_cast<unsigned char>(c);
            if ((b & 0xC0) != 0x80)
                length += b >= 0xF0 ? 2 : 1; // a four-byte sequence is a surrogate pair
        }
    }
    return length;
}

/// Calls `piece` with the first `length` characters of `string` repeated without end.
void repeatedPieces(QByteArrayView string, qsizetype length,
                    const std::function<void(QByteArrayView)> &piece) {
    if (length <= 0)
        return;
    QByteArray block; // whole strings, so that each block goes on where the last one ended
    // For length 50 and a 24-byte string this makes 50 / 24 + 1 = 3 copies, and one piece of 50
    // bytes; a long line reuses a block of at most 2048 copies.
    const qsizetype copies =
        std::max<qsizetype>(1, std::min<qsizetype>(2048, length / string.size() + 1));
    block.reserve(copies * string.size());
    for (qsizetype i = 0; i < copies; ++i)
        block.append(string);
    while (length > 0) {
        const qsizetype n = std::min(length, block.size());
        piece(QByteArrayView(block).first(n));
        length -= n;
    }
}

} // namespace

// The initializers rely on the order of the members in the class: m_ascii reads the parameters
// before they are moved from, and m_melodyLength reads m_melody once it is filled.
AccompanimentText::AccompanimentText(CompressedBytes melody, CompressedBytes bass,
                                     qsizetype drumSteps)
    : m_assembled(true), m_ascii(allAscii(melody) && allAscii(bass)), m_melody(std::move(melody)),
      m_bass(std::move(bass)), m_drumSteps(drumSteps),
      m_melodyLength(allAscii(m_melody) ? m_melody.size() : utf16Length(m_melody)) {}

void AccompanimentText::forEachPiece(const std::function<void(QByteArrayView)> &piece) const {
    if (!m_assembled)
        return;
    piece("0030:");
    for (qsizetype i = 0; i < m_melody.blockCount(); ++i)
        piece(m_melody.block(i));
    piece("\r\n\r\n1071:");
    for (qsizetype i = 0; i < m_bass.blockCount(); ++i)
        piece(m_bass.block(i));
    piece("\r\n\r\n");
    for (QByteArrayView drums : kDrumStrings) {
        piece("9000:");
        // A step is worth 24 characters: with a melody of 40, two steps give min(40, 48) = 40,
        // while one step ends the line at 24.
        repeatedPieces(drums, std::min(m_melodyLength, m_drumSteps * drums.size()), piece);
        piece(kCRLF);
    }
}

qsizetype AccompanimentText::utf8Size() const {
    qsizetype size = 0;
    forEachPiece([&size](QByteArrayView piece) { size += piece.size(); });
    return size;
}

QByteArray AccompanimentText::toUtf8() const {
    QByteArray text;
    text.reserve(utf8Size());
    forEachPiece([&text](QByteArrayView piece) { text.append(piece); });
    return text;
}

QString AccompanimentText::toString() const {
    // every piece holds whole characters: a cell is appended in one piece
    QString text;
    forEachPiece([&text](QByteArrayView piece) { text += QString::fromUtf8(piece); });
    return text;
}

void pauseCellsStep(CompressedBytes &melody, PlaybackState &state) {
    melody.append(kPauseCells);
    state.bassTrack.append(kPauseCells);
}

void bassCellStep(int midiNote, PlaybackState &state) {
    // Notes 60 and 61 both give 30, as 30.5 goes to the even side.
    state.bassTrack.append(upperHex(roundToInt(midiNote / 2.0)).toUtf8().append(kEmptyCell));
}

void wholeNoteStep(PlaybackState &state) {
    // Lengthens the pending note cell, so this must run before melodyCellsStep() copies it to the
    // melody.
    state.noteCell += QStringLiteral("..");
    state.bassTrack.append(kEmptyCell);
}

void melodyCellsStep(CompressedBytes &melody, const PlaybackState &state) {
    // The empty cell goes onto the UTF-8 copy; state.noteCell keeps its value.
    melody.append(state.noteCell.toUtf8().append(kEmptyCell));
}

void drumStep(PlaybackState &state) {
    ++state.drumSteps;
}

AccompanimentText assembleTracks(const CompressedBytes &melody, const PlaybackState &state) {
    return AccompanimentText(melody, state.bassTrack, state.drumSteps);
}

} // namespace ruvo

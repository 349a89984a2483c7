#pragma once
// What an EngravedScore holds: its items and, for each, the shapes that draw it (music glyphs
// as outlines, boxes, text in its font), with what finds an entry's items again. Shared by the
// engraver, which fills it, and the score, which draws it.

#include "engraving/engraved_score.h"
#include "engraving/music_font.h"

#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ruvo {

/// The texts' styles: lyrics (and the continuation mark), the title, the metronome's number.
enum class TextStyle { Lyric, Title, Mark };
inline constexpr std::size_t kTextStyles = 3;

/// One shape of an item.
struct Shape {
    enum class Kind { Glyph, Box, Text };
    Kind kind = Kind::Box;
    MusicGlyph glyph = MusicGlyph::BlackHead;
    TextStyle style = TextStyle::Lyric;
    QPointF at;      ///< a glyph's origin, a text's baseline start
    QRectF box;      ///< a box filled
    qreal scale = 1; ///< a glyph's staff space, a text's size, in points
    int text = -1;   ///< the index of a text in Layout::texts
};

struct ScoreLayout {
    EngraveOptions options;
    Clef clef = Clef::Treble;
    const MusicFont *music = nullptr;
    std::array<QFont, kTextStyles> fonts; ///< at the reference pixel size kTextReferenceSize

    std::vector<EngravedItem> items;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemShapes; ///< first, end
    std::vector<Shape> shapes;
    std::vector<QString> texts;

    std::vector<QRectF> systemRects;
    /// each system's first item: its items, and the metronome mark laid above the first
    std::vector<std::size_t> systemItems;
    std::size_t headerEnd = 0; ///< the items before the first system's
    /// each written entry's note (or rest) and syllable, in the order of the entries
    std::vector<std::pair<int, QRectF>> entries;

    QSizeF size;
    qreal nextTop = 0;          ///< where the next system may begin
    bool metronomeLaid = false; ///< the mark is above the first system already
    std::optional<MetronomeMark> metronome;
};

/// The score's own layout, as its engraver made it.
struct EngravedScore::Layout : ScoreLayout {};

/// The pixel size the text fonts are held at; a text is drawn scaled from it.
inline constexpr qreal kTextReferenceSize = 100;

} // namespace ruvo

#pragma once
// The music font the score is engraved with: LilyPond's Emmentaler (Debian's lilypond-fonts),
// its glyphs read once as outlines, so that they are drawn as paths, sharp at any scale, on
// the screen, the printed page, the PDF and the SVG alike.

#include <QPainterPath>
#include <QString>
#include <array>
#include <memory>

namespace ruvo {

/// The glyphs the score uses.
enum class MusicGlyph {
    WholeHead,
    HalfHead,
    BlackHead,
    TrebleClef,
    BassClef,
    WholeRest,
    HalfRest,
    QuarterRest,
    Accent,
    Sharp,
};
inline constexpr std::size_t kMusicGlyphs = 10;

class MusicFont {
public:
    /// The font found in `fontFile`, or nullptr (with `problem` set: what is missing) when it
    /// is not there or lacks a glyph.
    static std::unique_ptr<MusicFont> load(const QString &fontFile, QString *problem);

    /// The font of the lilypond-fonts package, loaded once; nullptr when it is not installed
    /// (installedProblem says why).
    static const MusicFont *installed();
    /// Why installed() gives none; empty when it gives one.
    static QString installedProblem();

    /// The glyph's outline for a staff space of 1: its origin is the font's (a notehead's
    /// left end on its line, a clef's mark on the line it names).
    const QPainterPath &outline(MusicGlyph glyph) const {
        return m_outlines[static_cast<std::size_t>(glyph)];
    }
    /// The outline's bounds, for a staff space of 1.
    const QRectF &bounds(MusicGlyph glyph) const {
        return m_bounds[static_cast<std::size_t>(glyph)];
    }

private:
    std::array<QPainterPath, kMusicGlyphs> m_outlines;
    std::array<QRectF, kMusicGlyphs> m_bounds;
};

/// Where lilypond-fonts puts the font, its version in the folder's name; empty when none is
/// there.
QString installedMusicFontFile();

} // namespace ruvo

/*
 * Finds the music font on this machine, reads the outlines the engraving uses and scales them so
 * that one unit is one staff space. Glyphs are looked up by the names cffGlyphNames reads from the
 * font's CFF table. The search and loading happen once, on first use, and the font or the reason
 * for its absence is kept for later calls.
 */
#include "engraving/music_font.h"

#include "engraving/cff_glyph_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRawFont>

namespace ruvo {

namespace {

/// The font file for a 20-point staff: its outlines suit any size.
const QString kFontName = QStringLiteral("emmentaler-20.otf");
const QString kLilyPondShare = QStringLiteral("/usr/share/lilypond");
/// The size the outlines are read at, pixels: large, so that nothing rounds.
constexpr qreal kReadSize = 1000;

// The names are in the order of MusicGlyph's values, which index them: a glyph added to the enum
// needs its name at the same place here.
const char *glyphName(MusicGlyph glyph) {
    static const char *const kNames[kMusicGlyphs] = {
        "noteheads.s0", "noteheads.s1", "noteheads.s2", "clefs.G",          "clefs.F",
        "rests.0",      "rests.1",      "rests.2",      "scripts.sforzato", "accidentals.sharp"};
    return kNames[static_cast<std::size_t>(glyph)];
}

// Holds either a font or a problem: load() sets the problem whenever it returns null.
struct Installed {
    std::unique_ptr<MusicFont> font;
    QString problem;
};

const Installed &installedFont() {
    // A static's initialiser runs once, even when several threads ask first. A failure is kept
    // too, so a font installed later is found only by a new process.
    static const Installed installed = [] {
        Installed found;
        const QString file = installedMusicFontFile();
        if (file.isEmpty()) {
            found.problem = QStringLiteral("no %1 in %2/*/fonts/otf (the package lilypond-fonts)")
                                .arg(kFontName, kLilyPondShare);
            return found;
        }
        found.font = MusicFont::load(file, &found.problem);
        return found;
    }();
    return installed;
}

} // namespace

QString installedMusicFontFile() {
    const QDir share(kLilyPondShare);
    // the newest version first
    const QStringList versions =
        share.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    // The folder names sort as text in reverse, so 2.24.1 is tried before 2.22.2; a folder without
    // the font file is passed over.
    for (const QString &version : versions) {
        QString file = share.filePath(version + QStringLiteral("/fonts/otf/") + kFontName);
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

// All or nothing: one missing glyph refuses the whole font, so that callers with a font can use
// any MusicGlyph. `problem` must not be null, and is written only on failure.
std::unique_ptr<MusicFont> MusicFont::load(const QString &fontFile, QString *problem) {
    const QRawFont raw(fontFile, kReadSize);
    if (!raw.isValid()) {
        *problem = QStringLiteral("%1 is no font that can be read").arg(fontFile);
        return nullptr;
    }
    // A font without a CFF table gives no names and is refused in the loop below at its first
    // glyph.
    const QHash<QString, quint32> names = cffGlyphNames(raw.fontTable("CFF "));
    auto font = std::unique_ptr<MusicFont>(new MusicFont);
    // the black notehead is one staff space tall
    const auto head = names.constFind(QString::fromLatin1(glyphName(MusicGlyph::BlackHead)));
    // The unit for all glyphs, in pixels at kReadSize. If the notehead is 250 high, everything is
    // scaled by 1/250, and a clef 1750 high becomes 7 staff spaces. A missing notehead gives 0,
    // which the loop refuses before it divides.
    const qreal space = head == names.cend() ? 0 : raw.pathForGlyph(*head).boundingRect().height();
    for (std::size_t i = 0; i < kMusicGlyphs; ++i) {
        const auto glyph = static_cast<MusicGlyph>(i);
        const auto index = names.constFind(QString::fromLatin1(glyphName(glyph)));
        if (index == names.cend() || space <= 0) {
            *problem = QStringLiteral("%1 has no glyph %2")
                           .arg(fontFile, QString::fromLatin1(glyphName(glyph)));
            return nullptr;
        }
        QTransform unit;
        unit.scale(1 / space, 1 / space);
        font->m_outlines[i] = unit.map(raw.pathForGlyph(*index));
        // Measured after the scaling, so bounds and outline share the same unit.
        font->m_bounds[i] = font->m_outlines[i].boundingRect();
    }
    return font;
}

// Null when no font could be loaded. The font belongs to the static in installedFont(), so callers
// must not delete it.
const MusicFont *MusicFont::installed() {
    return installedFont().font.get();
}

QString MusicFont::installedProblem() {
    return installedFont().problem;
}

} // namespace ruvo

#pragma once
// The glyph names of an OpenType font with PostScript outlines, read from its CFF table: a
// music font names its glyphs ("noteheads.s2", "clefs.G") and maps few of them to characters,
// so the engraving finds them by name, as LilyPond itself does.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ruvo {

/// The glyph index of every custom-named glyph of the CFF table `cff` (the names of the
/// format's 391 standard strings are left out: a music font's are its own). Empty when the
/// table cannot be read.
QHash<QString, quint32> cffGlyphNames(const QByteArray &cff);

} // namespace ruvo

#pragma once
// Where the built-in synthesizer finds its General MIDI sound font.

#include <QString>
#include <QStringList>

namespace ruvo {

/// The sound fonts tried when none is configured, best first: the system's chosen one, then
/// Debian's FluidR3 and TimGM6mb.
QStringList defaultSoundFonts();

/// `configured` when it names a readable file, else the first readable default; empty when
/// there is none.
QString findSoundFont(const QString &configured = {});

} // namespace ruvo

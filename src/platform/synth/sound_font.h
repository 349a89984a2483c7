#pragma once
// Where the built-in synthesizer finds its General MIDI sound font.

#include <QString>
#include <QStringList>

namespace ruvo {

/// The sound fonts tried when none is configured, best first: the system's chosen one, then
/// Debian's FluidR3 and TimGM6mb.
QStringList defaultSoundFonts();

/// Why `path` cannot serve as a sound font ("no such file", "a directory", "not readable", "not
/// a sound font"); empty when it can: a readable file that begins as a SoundFont 2 file does.
QString soundFontProblem(const QString &path);

/// The font the synthesizer uses, and the configured one when it was refused.
struct SoundFontChoice {
    QString path;    ///< empty when there is none at all
    QString refused; ///< the configured font, when it was not taken
    QString reason;  ///< why it was not (see soundFontProblem)
};

/// `configured` when it can serve, else the first default that can; see SoundFontChoice.
SoundFontChoice chooseSoundFont(const QString &configured);

/// The path of chooseSoundFont(configured): empty when there is none.
QString findSoundFont(const QString &configured = {});

/// What to tell the user when `choice` refused the font that `setting` (a name such as
/// RUVO_SOUND_FONT) configured: which font was refused, why, and which is used instead. Empty
/// when nothing was refused.
QString soundFontRefusal(const SoundFontChoice &choice, const QString &setting);

} // namespace ruvo

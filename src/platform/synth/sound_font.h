#pragma once
// Where the built-in synthesizer finds its General MIDI sound font.

#include "interfaces/problem.h"

#include <QString>
#include <QStringList>
#include <cstddef>

namespace ruvo {

/// The sound fonts tried when none is configured, best first: the system's chosen one, then
/// Debian's FluidR3 and TimGM6mb.
QStringList defaultSoundFonts();

/// Why `path` cannot serve as a sound font ("no such file", "a directory", "not readable", "not
/// a sound font", "cannot open it: REASON" with the system's reason); empty when it can: a
/// readable file that begins as a SoundFont 2 file does.
QString soundFontProblem(const QString &path);

/// The font the synthesizer uses, and the configured one when it was refused.
struct SoundFontChoice {
    QString path;    ///< empty when there is none at all
    QString refused; ///< the configured font, when it was not taken
    QString reason;  ///< why it was not (see soundFontProblem)
    /// With no path: why the first default font that is there cannot be used ("cannot read
    /// PATH: Too many open files", "PATH: not a sound font"); none when none is there at all.
    Problem defaultProblem;
};

/// `configured` when it can serve, else the first default that can; see SoundFontChoice.
SoundFontChoice chooseSoundFont(const QString &configured);

/// Why `choice` found no font: no General MIDI sound font, because of the default one that is
/// there but cannot be used, when one is.
Problem noSoundFontProblem(const SoundFontChoice &choice);

/// Why the sound font `path` cannot be loaded now, or none: it cannot be read (the system's
/// reason: "cannot read PATH: Too many open files"), or too little address space is left for it
/// beside `bytesLoadedElsewhere` that other loads in progress take (out of memory). FluidSynth
/// does not survive memory running out while it loads a font (it writes through the null
/// pointer of an allocation that failed), so the room is looked at before it starts.
Problem soundFontLoadProblem(const QString &path, std::size_t bytesLoadedElsewhere = 0);

/// The address space FluidSynth takes to load a font file of `fileBytes`, with room to spare:
/// its samples are held whole in memory.
std::size_t soundFontLoadBytes(qint64 fileBytes);

/// The address space a synthesizer takes as FluidSynth makes it (its voices, its tables), with
/// room to spare; FluidSynth does not survive running out of memory there either.
inline constexpr std::size_t kSynthesizerStartBytes = std::size_t(16) << 20;

/// The path of chooseSoundFont(configured): empty when there is none.
QString findSoundFont(const QString &configured = {});

/// What to tell the user when `choice` refused the font that `setting` (a name such as
/// RUVO_SOUND_FONT) configured: which font was refused, why, and which is used instead. Empty
/// when nothing was refused.
QString soundFontRefusal(const SoundFontChoice &choice, const QString &setting);

} // namespace ruvo

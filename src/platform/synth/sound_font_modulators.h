#pragma once
// What a SoundFont 2 file's own modulators can send to FluidSynth's chorus: read from the
// file's modulator lists, since FluidSynth does not tell what its voices send.

#include <QString>

namespace ruvo {

/// True when every modulator of the SoundFont 2 (or 3) file at `path` that drives the chorus
/// send takes controller 93 (chorus depth) as a source that is 0 while the controller is, as
/// FluidSynth's default modulator does: with controller 93 at 0 (its default) no modulator
/// sends a voice to the chorus. False when some other source can, or when the file cannot be
/// read as a SoundFont.
bool chorusSendFollowsOnlyController93(const QString &path);

} // namespace ruvo

#pragma once
// The sound files an export writes, chosen by the file name's extension: WAV (RF64 where it may
// pass 4 GiB), FLAC, Ogg Vorbis, Ogg Opus and MP3, every one encoded by libsndfile, 16-bit
// stereo where the format keeps samples as they are.

#include <QString>
#include <QStringList>
#include <optional>

struct sf_private_tag; // libsndfile's SNDFILE

namespace ruvo {

enum class SoundFileFormat { Wav, Flac, OggVorbis, Opus, Mp3 };

/// The format whose extension `path` ends in: ".wav", ".flac", ".ogg", ".opus" or ".mp3", any
/// case; nullopt for any other.
std::optional<SoundFileFormat> soundFileFormatOf(const QString &path);

/// The extensions of the sound files, without the dot, in the order messages list them.
QStringList soundFileSuffixes();

/// "WAV", "FLAC", "Ogg Vorbis", "Opus", "MP3": the format as messages name it.
QString soundFileFormatName(SoundFileFormat format);

/// The one sample rate a format stores, Hz, or 0 when it takes 44100 and 48000 alike. Opus
/// codes 48000 Hz only (its other rates are lower), so an Opus export renders at 48000.
int onlySampleRate(SoundFileFormat format);

/// The sample rate a render into `format` runs at when `asked` (44100 or 48000) is asked for.
int renderSampleRate(SoundFileFormat format, int asked);

/// libsndfile's SF_FORMAT_* code of the format; a WAV is RF64 when `rf64`.
int sndfileFormatCode(SoundFileFormat format, bool rf64);

/// Whether the libsndfile the program runs with writes stereo `format` at `sampleRate` Hz
/// (sf_format_check; a libsndfile built without an encoder says no).
bool canWriteSoundFile(SoundFileFormat format, int sampleRate);

/// Gives the encoder of a file just opened for writing in `format` its settings: Vorbis and
/// MP3 at libsndfile's compression level 0.5 and 0.3 (of 0, best, to 1, smallest), MP3 with a
/// variable bitrate; FLAC and Opus keep their encoders' defaults (FLAC level 5, libopus's own
/// bitrate, about 120 kbit/s for stereo music). False when the encoder refused a setting.
bool setEncoderQuality(sf_private_tag *file, SoundFileFormat format);

} // namespace ruvo

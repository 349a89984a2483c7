/*
 * One table ties each format to its suffix, display name, libsndfile code and rate limit, and the
 * functions here are lookups in it. A path's suffix picks the format, which then gives the render
 * rate and the code to open the file with. The encoder settings come last, since they need the
 * open SNDFILE. No state is kept between calls.
 */
#include "export/sound_file_format.h"

#include <sndfile.h>

#include <QFileInfo>
#include <array>

namespace ruvo {

namespace {

struct FormatRow {
    SoundFileFormat format;
    const char *suffix;
    const char *name;
    int code;     ///< SF_FORMAT_*
    int onlyRate; ///< 0: any of the export's rates
};

// The row order is also the order in which soundFileSuffixes returns the suffixes.
constexpr std::array kFormats{
    FormatRow{SoundFileFormat::Wav, "wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
    FormatRow{SoundFileFormat::Flac, "flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
    FormatRow{SoundFileFormat::OggVorbis, "ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
    FormatRow{SoundFileFormat::Opus, "opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
    FormatRow{SoundFileFormat::Mp3, "mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0},
};

const FormatRow &rowOf(SoundFileFormat format) {
    for (const FormatRow &row : kFormats)
        if (row.format == format)
            return row;
    // A value without a row is treated as WAV, so a new enum value needs its row here.
    return kFormats.front();
}

// The size passed on is that of the argument's own type, and libsndfile refuses a mismatch: a
// compression level must be a double (0.5, not 0.5f), a bitrate mode an int.
bool command(SNDFILE *file, int which, auto value) {
    return sf_command(file, which, &value, sizeof value) == SF_TRUE;
}

} // namespace

std::optional<SoundFileFormat> soundFileFormatOf(const QString &path) {
    // Only what follows the last dot counts: "take.flac.WAV" gives "wav".
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FormatRow &row : kFormats)
        if (suffix == QLatin1String(row.suffix))
            return row.format;
    return std::nullopt;
}

QStringList soundFileSuffixes() {
    QStringList suffixes;
    for (const FormatRow &row : kFormats)
        suffixes << QLatin1String(row.suffix);
    return suffixes;
}

QString soundFileFormatName(SoundFileFormat format) {
    return QLatin1String(rowOf(format).name);
}

int onlySampleRate(SoundFileFormat format) {
    return rowOf(format).onlyRate;
}

int renderSampleRate(SoundFileFormat format, int asked) {
    const int only = onlySampleRate(format);
    // Opus asked for at 44100 gives 48000; a row with 0 returns 44100 unchanged.
    return only ? only : asked;
}

int sndfileFormatCode(SoundFileFormat format, bool rf64) {
    // For formats other than WAV, `rf64` has no effect.
    if (format == SoundFileFormat::Wav && rf64)
        return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    return rowOf(format).code;
}

bool canWriteSoundFile(SoundFileFormat format, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = sndfileFormatCode(format, false);
    // The table's limit is checked as well, so Opus at 24000 is refused whatever libsndfile
    // answers.
    return sf_format_check(&info) == SF_TRUE &&
           (!onlySampleRate(format) || sampleRate == onlySampleRate(format));
}

bool setEncoderQuality(sf_private_tag *file, SoundFileFormat format) {
    switch (format) {
    case SoundFileFormat::OggVorbis:
        return command(file, SFC_SET_COMPRESSION_LEVEL, 0.5);
    case SoundFileFormat::Mp3:
        // libsndfile 1.2 answers the bitrate mode with 0 whether or not it took it; the
        // bitrate it gives the file shows that it did
        command(file, SFC_SET_BITRATE_MODE, int(SF_BITRATE_MODE_VARIABLE));
        // The mode has to be set before this, because libsndfile reads the level as a
        // variable-bitrate quality or as a constant bitrate depending on the mode in force.
        return command(file, SFC_SET_COMPRESSION_LEVEL, 0.3);
    case SoundFileFormat::Wav:
    case SoundFileFormat::Flac:
    case SoundFileFormat::Opus:
        break;
    }
    return true;
}

} // namespace ruvo

#pragma once
// Saving the music to a file: the melody or the auto-composition, recorded on a virtual clock
// and written as a Standard MIDI File (.mid) or a sound file (.wav, .flac, .ogg, .opus, .mp3:
// sound_file_format.h), chosen by the file name's extension; the melody also as a MusicXML
// score (.musicxml, or compressed .mxl). A file is written whole or
// not at all, through the program's one safe save (files/file_update.h): a temporary file
// beside the target, renamed over it when complete; symlinks followed to a regular file,
// anything else refused; every message names the file and the system's reason.

#include "conversion/note_list.h"
#include "export/performance.h"
#include "export/wav_render.h"
#include "interfaces/problem.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ruvo {

/// What an export writes: the MIDI messages as played, the sound they make (rendered), or
/// the melody as a score.
enum class ExportFormat { Midi, Audio, MusicXml, CompressedMusicXml };

/// The format named by the file's extension (".mid" or ".midi", a sound file's, ".musicxml" or
/// ".mxl", any case).
std::optional<ExportFormat> exportFormatOf(const QString &path);

/// The extensions an export takes: ".mid", the sound files' (".wav" first), ".musicxml",
/// ".mxl".
QStringList exportExtensions();

/// The extensions an export takes, as messages list them: ".mid, .wav, .flac, .ogg, .opus,
/// .mp3, .musicxml or .mxl".
QString knownExportExtensions();

/// Why `path` cannot be exported to, by its extension, or none when it can: an unknown
/// extension, or a sound file's encoder that this libsndfile lacks (at `sampleRate`, Hz).
Problem exportFormatProblem(const QString &path, int sampleRate = 44100);

struct ExportResult {
    bool ok = false;
    Problem error; ///< why nothing was written, for the user
};

/// Writes `performance` to `path` in the format of its extension. A sound file renders at
/// `wav.sampleRate`, an Opus file at 48000 Hz whatever it says (its only rate).
ExportResult writePerformance(const Performance &performance, const QString &path,
                              const WavOptions &wav = {});

/// The melody as the play command plays it with `settings`, saved to `path`. `lyrics` gives
/// the syllable of every entry (entryLyrics), or none.
ExportResult exportMelody(const NoteList &notes, const EntryLyrics &lyrics,
                          const MelodySettings &settings, const QString &path,
                          const WavOptions &wav = {});

/// The accompaniment text `text5` as the auto-composition plays it at the tempo scroll value
/// `tempo`, saved to `path`.
ExportResult exportAutoComposition(const QString &text5, int tempo, const QString &path,
                                   const WavOptions &wav = {});

} // namespace ruvo

#pragma once
// Saving the music to a file: the melody or the auto-composition, recorded on a virtual clock
// and written as a Standard MIDI File (.mid) or a WAV file (.wav). A file is written whole or
// not at all, through the program's one safe save (files/file_update.h): a temporary file
// beside the target, renamed over it when complete; symlinks followed to a regular file,
// anything else refused; every message names the file and the system's reason.

#include "conversion/note_list.h"
#include "export/performance.h"
#include "export/wav_render.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ruvo {

enum class ExportFormat { Midi, Wav };

/// The format named by the file's extension (".mid", ".midi" or ".wav", any case).
std::optional<ExportFormat> exportFormatOf(const QString &path);

struct ExportResult {
    bool ok = false;
    QString error; ///< why nothing was written, for the user
};

/// Writes `performance` to `path` in the format of its extension.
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

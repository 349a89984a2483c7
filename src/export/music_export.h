#pragma once
// The saves a window offers, behind one interface that the program hands the window: the
// window calls the export only through it and links none of the export's code, so the window
// program can leave the export, and the synthesizer it renders with, unloaded until a file is
// first saved (app/window/backends_loader.h).

#include "conversion/conversion.h"
#include "conversion/note_list.h"
#include "export/export_file.h"
#include "export/score_model.h"

#include <QString>
#include <vector>

namespace ruvo {

/// A kind of sound file the export writes, as a file dialog offers it.
struct SoundFileKind {
    QString name;   ///< as messages name it: "WAV", "FLAC", "Ogg Vorbis", "Opus", "MP3"
    QString suffix; ///< the file name's extension, without the dot
};

class MusicExport {
public:
    virtual ~MusicExport() = default;

    /// exportMelody of `notes`, each entry singing the syllable of `poem` (the text as it was
    /// converted, lines separated by CR LF) that `sources` says it came from. Safe to call on
    /// any thread.
    virtual ExportResult melody(const NoteList &notes, QString poem, EntrySources sources,
                                const MelodySettings &settings, const QString &path,
                                const WavOptions &wav) = 0;

    /// exportAutoComposition of the accompaniment text `text5` at the tempo scroll value
    /// `tempo`. Safe to call on any thread.
    virtual ExportResult autoComposition(const QString &text5, int tempo, const QString &path,
                                         const WavOptions &wav) = 0;

    /// The sound files an export writes, WAV first (soundFileSuffixes' order).
    virtual std::vector<SoundFileKind> soundFileKinds() = 0;

    /// The score that the MusicXML export of the same melody writes (readScore). Safe to call
    /// on any thread.
    virtual Score score(const NoteList &notes, QString poem, EntrySources sources,
                        const MelodySettings &settings) = 0;
};

/// The export of export_file.h, as the programs and the tests run it.
class FileExport final : public MusicExport {
public:
    ExportResult melody(const NoteList &notes, QString poem, EntrySources sources,
                        const MelodySettings &settings, const QString &path,
                        const WavOptions &wav) override;
    ExportResult autoComposition(const QString &text5, int tempo, const QString &path,
                                 const WavOptions &wav) override;
    std::vector<SoundFileKind> soundFileKinds() override;
    Score score(const NoteList &notes, QString poem, EntrySources sources,
                const MelodySettings &settings) override;
};

} // namespace ruvo

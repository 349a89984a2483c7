#include "export/export_file.h"

#include "export/midi_file.h"
#include "files/file_update.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFileInfo>

namespace ruvo {

std::optional<ExportFormat> exportFormatOf(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"mid" || suffix == u"midi")
        return ExportFormat::Midi;
    if (suffix == u"wav")
        return ExportFormat::Wav;
    return std::nullopt;
}

ExportResult writePerformance(const Performance &performance, const QString &path,
                              const WavOptions &wav) {
    const auto format = exportFormatOf(path);
    if (!format)
        return {false, QStringLiteral("%1: the file name must end in .mid or .wav").arg(path)};
    const auto write = [&](QIODevice &out, QString *error) {
        if (*format == ExportFormat::Midi)
            // the device's message names the file and the system's reason
            return writeStandardMidiFile(performance, out);
        return renderWav(performance, out, wav, error);
    };
    QString error;
    if (!files::saveFile(path, write, &error))
        return {false, error};
    return {true, {}};
}

ExportResult exportMelody(const NoteList &notes, const EntryLyrics &lyrics,
                          const MelodySettings &settings, const QString &path,
                          const WavOptions &wav) {
    if (!exportFormatOf(path))
        return writePerformance({}, path, wav);
    VirtualSoundServices clock;
    return writePerformance(recordMelody(notes, lyrics, settings, clock), path, wav);
}

ExportResult exportAutoComposition(const QString &text5, int tempo, const QString &path,
                                   const WavOptions &wav) {
    if (!exportFormatOf(path))
        return writePerformance({}, path, wav);
    VirtualSoundServices clock;
    return writePerformance(recordAutoComposition(text5, tempo, clock), path, wav);
}

} // namespace ruvo

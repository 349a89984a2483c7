#include "export/export_file.h"

#include "platform/virtual/virtual_sound_services.h"
#include "export/midi_file.h"

#include <QFileInfo>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("%1: cannot write: %2").arg(path, file.errorString())};
    if (*format == ExportFormat::Midi) {
        if (!writeStandardMidiFile(performance, file))
            return {false, QStringLiteral("%1: writing failed: %2").arg(path, file.errorString())};
    } else {
        QString error;
        if (!renderWav(performance, file, wav, &error))
            return {false, QStringLiteral("%1: %2").arg(path, error)};
    }
    if (!file.commit())
        return {false, QStringLiteral("%1: saving failed: %2").arg(path, file.errorString())};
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

/*
 * Picks what to write from the file name's extension, refuses what cannot be written before the
 * save begins, then hands one writer function to the safe save. Both export functions record their
 * music on a virtual clock of their own and pass the result to writePerformance, which does the
 * full check and the writing. The check and the writing use the same format and rate lookups, so
 * they agree.
 */
#include "export/export_file.h"

#include "export/midi_file.h"
#include "export/music_xml.h"
#include "export/sound_file_format.h"
#include "files/file_update.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFileInfo>

namespace ruvo {

std::optional<ExportFormat> exportFormatOf(const QString &path) {
    // Only the part after the last dot counts: "song.v2.MID" gives "mid".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"mid" || suffix == u"midi")
        return ExportFormat::Midi;
    if (soundFileFormatOf(path))
        return ExportFormat::Audio;
    if (suffix == u"musicxml")
        return ExportFormat::MusicXml;
    if (suffix == u"mxl")
        return ExportFormat::CompressedMusicXml;
    return std::nullopt;
}

QStringList exportExtensions() {
    QStringList suffixes{QStringLiteral(".mid")};
    for (const QString &suffix : soundFileSuffixes())
        suffixes << u'.' + suffix;
    suffixes << QStringLiteral(".musicxml") << QStringLiteral(".mxl");
    return suffixes;
}

QString knownExportExtensions() {
    // The list holds at least ".mid" and the two score extensions, so there is a last one to take.
    QStringList suffixes = exportExtensions();
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

Problem exportFormatProblem(const QString &path, int sampleRate) {
    if (!exportFormatOf(path)) {
        Problem unknown(Problem::Kind::UnknownExtension, path);
        unknown.names = exportExtensions();
        return unknown;
    }
    const auto sound = soundFileFormatOf(path);
    // MIDI and score files have no sound format and skip this. The encoder is asked about the rate
    // the render will use, which may differ from the caller's.
    if (sound && !canWriteSoundFile(*sound, renderSampleRate(*sound, sampleRate))) {
        Problem noEncoder(Problem::Kind::NoEncoder, path);
        noEncoder.detail = soundFileFormatName(*sound);
        return noEncoder;
    }
    return {};
}

ExportResult writePerformance(const Performance &performance, const QString &path,
                              const WavOptions &wav) {
    if (Problem problem = exportFormatProblem(path, wav.sampleRate))
        return {false, std::move(problem)};
    // Has a value here, as the check above returned on an unknown extension.
    const ExportFormat format = *exportFormatOf(path);
    const bool score =
        format == ExportFormat::MusicXml || format == ExportFormat::CompressedMusicXml;
    if (score && performance.autoComposition)
        return {false, Problem(Problem::Kind::ScoreOfAutoComposition, path)};
    const auto sound = soundFileFormatOf(path);
    WavOptions render = wav;
    if (sound) {
        render.format = *sound;
        render.sampleRate = renderSampleRate(*sound, wav.sampleRate);
    }
    const auto write = [&](QIODevice &out, Problem *error) {
        // the device's message names the file and the system's reason
        switch (format) {
        case ExportFormat::Midi:
            return writeStandardMidiFile(performance, out);
        case ExportFormat::MusicXml:
            return writeMusicXml(performance, out);
        case ExportFormat::CompressedMusicXml:
            return writeCompressedMusicXml(performance, out);
        case ExportFormat::Audio:
            break;
        }
        // Sound leaves the switch for this call, the one writer here that is given the problem to
        // fill in.
        return renderWav(performance, out, render, error);
    };
    Problem error;
    if (!files::saveFile(path, write, &error, {wav.waitingForFile, wav.cancelled}))
        return {false, error};
    return {true, {}};
}

ExportResult exportMelody(const NoteList &notes, const EntryLyrics &lyrics,
                          const MelodySettings &settings, const QString &path,
                          const WavOptions &wav) {
    // An unknown extension is reported without recording first; the empty performance is never
    // written, since writePerformance stops at the same test. A lacking encoder is found only
    // after the recording.
    if (!exportFormatOf(path))
        return writePerformance({}, path, wav);
    VirtualSoundServices clock;
    return writePerformance(recordMelody(notes, lyrics, settings, clock), path, wav);
}

ExportResult exportAutoComposition(const QString &text5, int tempo, const QString &path,
                                   const WavOptions &wav) {
    // A score extension passes this test; writePerformance refuses it once the recorded
    // performance is marked as an auto-composition.
    if (!exportFormatOf(path))
        return writePerformance({}, path, wav);
    VirtualSoundServices clock;
    return writePerformance(recordAutoComposition(text5, tempo, clock), path, wav);
}

} // namespace ruvo

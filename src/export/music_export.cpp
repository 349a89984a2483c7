/*
 * Forwards export requests to the exporters of melodies and auto-compositions, and answers two
 * queries of its own: the sound file kinds on offer and the score of a melody, which is read from
 * a recording of it.
 */
#include "export/music_export.h"

#include "export/entry_lyrics.h"
#include "export/performance.h"
#include "export/sound_file_format.h"
#include "platform/virtual/virtual_sound_services.h"

namespace ruvo {

ExportResult FileExport::melody(const NoteList &notes, QString poem, EntrySources sources,
                                const MelodySettings &settings, const QString &path,
                                const WavOptions &wav) {
    // Both were taken by value, so moving them on spares a copy and leaves the caller's own
    // objects alone.
    return exportMelody(notes, entryLyrics(std::move(poem), std::move(sources)), settings, path,
                        wav);
}

ExportResult FileExport::autoComposition(const QString &text5, int tempo, const QString &path,
                                         const WavOptions &wav) {
    return exportAutoComposition(text5, tempo, path, wav);
}

std::vector<SoundFileKind> FileExport::soundFileKinds() {
    std::vector<SoundFileKind> kinds;
    // The dot turns a bare suffix into a file name ending, "abc" into ".abc"; the dereference
    // requires that soundFileFormatOf knows every listed suffix.
    for (const QString &suffix : soundFileSuffixes())
        kinds.push_back({soundFileFormatName(*soundFileFormatOf(u'.' + suffix)), suffix});
    return kinds;
}

Score FileExport::score(const NoteList &notes, QString poem, EntrySources sources,
                        const MelodySettings &settings) {
    VirtualSoundServices clock;
    return readScore(
        recordMelody(notes, entryLyrics(std::move(poem), std::move(sources)), settings, clock));
}

} // namespace ruvo

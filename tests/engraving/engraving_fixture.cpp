/*
 * Builds scores for the engraving tests, either from a poem file or note by note. A poem goes
 * through conversion, the recording of its melody and the reading of the score, so tests see notes
 * made by the program's own steps. The list of sung syllables is in score order, to be matched
 * with drawn ones by index.
 */
#include "engraving_fixture.h"

#include "conversion/conversion.h"
#include "conversion/text_input.h"
#include "export/entry_lyrics.h"
#include "export/performance.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <QFileInfo>

namespace ruvo::testing {

Score scoreOfPoem(const QString &name) {
    QFile file(QFileInfo(name).isAbsolute() ? name : QStringLiteral(RUVO_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = toCrLf(QString::fromUtf8(file.readAll()));
    const VowelTable table;
    EntrySources sources;
    // Fills `sources`, which `entryLyrics` reads below together with the same CR LF text, so this
    // call must come first.
    const NoteList notes =
        convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    VirtualSoundServices clock;
    return readScore(recordMelody(notes, entryLyrics(text, sources), MelodySettings{}, clock));
}

ScoreNote scoreNote(int entry, int quarters, int midi, const QString &text, Syllabic syllabic,
                    bool accent) {
    ScoreNote note;
    note.written.entry = entry;
    note.written.quarters = quarters;
    note.written.midiNote = midi;
    note.written.accent = accent;
    note.syllable = {text, syllabic};
    return note;
}

QStringList sungSyllables(const Score &score) {
    QStringList syllables;
    for (const ScoreSystem &system : score.systems)
        for (const ScoreNote &note : system.notes)
            if (!note.syllable.text.isEmpty())
                syllables << note.syllable.text;
    return syllables;
}

} // namespace ruvo::testing

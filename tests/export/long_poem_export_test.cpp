// A long poem through ruvo-cli, which keeps the recording packed, makes the lyrics from the
// poem when it writes them and hands the sequencer the accompaniment at a byte a character,
// against the functions the main window calls with the whole texts: the files are the same,
// byte for byte.

#include "conversion/conversion.h"
#include "export/export_file.h"
#include "export_test_util.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

/// Stressed words in lines, about `bytes` of UTF-8 with LF line breaks.
QByteArray generatedPoem(qsizetype bytes) {
    const QString consonants = QStringLiteral("бвгджзклмнпрстфхцчшщй");
    const QString vowels = QStringLiteral("аеёиоуыэюяЕО");
    QRandomGenerator random(7);
    QString text;
    while (text.size() * 2 < bytes) {
        const int syllables = 1 + random.bounded(4);
        const int stressed = random.bounded(syllables);
        for (int s = 0; s < syllables; ++s) {
            text += consonants.at(random.bounded(consonants.size()));
            text += vowels.at(random.bounded(vowels.size()));
            if (s == stressed && syllables > 1)
                text += u'\'';
        }
        text += random.bounded(9) == 0 ? QStringLiteral(",\n") : QStringLiteral(" ");
    }
    return text.toUtf8();
}

QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LongPoemExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_poemPath = m_dir.filePath(QStringLiteral("poem.txt"));
        m_poem = generatedPoem(400 * 1000);
        QFile file(m_poemPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_poem);
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /// ruvo-cli export of the poem with `options` to `name`; the file's bytes.
    QByteArray cliExport(const QStringList &options, const QString &name) {
        const ProcessRun result = runCli(QStringList{"export", "--defaults"} + options +
                                         QStringList{m_poemPath, "-o", path(name)});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return contentsOf(path(name));
    }

    QTemporaryDir m_dir;
    QString m_poemPath;
    QByteArray m_poem;
};

TEST_F(LongPoemExport, AutoCompositionIsTheWindowsFile) {
    const ProcessRun text5 = runCli({"accompaniment", "--defaults", m_poemPath});
    ASSERT_EQ(text5.exitCode, 0) << text5.err.toStdString();
    ASSERT_GT(text5.out.size(), 1000000) << "long enough for many compressed blocks";

    const QByteArray cli = cliExport({"--accompaniment"}, QStringLiteral("cli.mid"));
    const QString window = path(QStringLiteral("window.mid"));
    ASSERT_TRUE(exportAutoComposition(QString::fromUtf8(text5.out), 100, window).ok);
    EXPECT_GT(cli.size(), 1000000);
    EXPECT_TRUE(cli == contentsOf(window)) << "the MIDI files differ";
}

TEST_F(LongPoemExport, MelodyWithItsLyricsIsTheWindowsFile) {
    // the poem as the window converts it, and its lyrics as the window makes them
    const QString text = QString::fromUtf8(m_poem).replace(u'\n', QStringLiteral("\r\n"));
    const VowelTable table;
    EntrySources sources;
    const NoteList notes =
        convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    ASSERT_GT(notes.size(), 50000);
    const EntryLyrics lyrics = entryLyrics(text, std::move(sources));
    for (const bool midi : {true, false}) {
        SCOPED_TRACE(midi);
        MelodySettings settings;
        settings.midiMode = midi;
        settings.tempo = 70;
        settings.instrument = 3;
        const QString window = path(QStringLiteral("window.mid"));
        ASSERT_TRUE(exportMelody(notes, lyrics, settings, window).ok);
        const QByteArray cli =
            cliExport({midi ? "--midi" : "--beep", "--tempo", "70", "--instrument", "3"},
                      QStringLiteral("cli.mid"));
        EXPECT_GT(cli.size(), 500000);
        EXPECT_TRUE(cli == contentsOf(window)) << "the MIDI files differ";
    }
}

} // namespace
} // namespace ruvo::testing

/*
 * Runs the ruvo-cli program on settings folders inside temporary directories and checks its exit
 * code, its output and what is left on disk. A test fills a folder in this process through
 * saveVowelTable, writes the INI file by hand, or lets the command do the saving, so values pass
 * between the processes through the file alone. Expected table output comes from tableOutput,
 * applied to a VowelTable built in the test. Exit code 2 is expected for a usage error and 1 for a
 * save that fails. The checks of the table command are skipped when the binary does not know that
 * command.
 */
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"
#include "settings/settings_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

// "а'" then a line break then "я": the stressed code of row 0, the pause, the unstressed
// code of row 9.
const QByteArray kPoem = "\xD0\xB0'\n\xD1\x8F";

// The poem is put inside the caller's temporary directory, so the returned path is good only while
// that QTemporaryDir object lives.
QString writePoem(const QTemporaryDir &dir) {
    const QString path = dir.filePath("poem.txt");
    writeBytes(path, kPoem);
    return path;
}

// Builds the text expected from the table command: four fields with tabs between them for each
// row, then the pause code alone on the last line. Colours are printed as signed decimals, so a
// negative colour keeps its minus sign.
QByteArray tableOutput(const VowelTable &table) {
    QString out;
    for (const VowelRow &row : table.rows())
        out += row.vowel + u'\t' + row.stressedCode + u'\t' + row.unstressedCode + u'\t' +
               QString::number(row.colour) + u'\n';
    out += table.pauseCode() + u'\n';
    return out.toUtf8();
}

// The static local makes the probe run once per test process, however many tests ask. The answer
// depends on the error text, not on the exit code.
bool tableCommandExists() {
    static const bool exists = !runRuvoCli({"table", "--defaults"}).err.contains("unknown command");
    return exists;
}

// This has to be a macro: GTEST_SKIP returns from the function it is expanded in, so inside a
// helper function it would end the helper and let the test run on.
#define SKIP_WITHOUT_TABLE_COMMAND()                                                               \
    if (!tableCommandExists())                                                                     \
    GTEST_SKIP() << "ruvo-cli has no table command yet"

} // namespace

// The poem touches three places of the table, so three changed values are enough: row 0 stressed
// gives "1C5", the line break gives "4P", and row 9 unstressed gives "2B, 3". The comma in the
// last one also shows that a value with a list separator stays one value.
TEST(CliSettings, NotesUseTheStoredTableOfTheFolderGiven) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("store");
    {
        IniSettingsStore store(folder);
        VowelTable table;
        table.setStressedCode(0, "1C5");
        table.setUnstressedCode(9, "2B, 3");
        table.setPauseCode("4P");
        ASSERT_TRUE(saveVowelTable(store, table, {}));
    }
    const QString poem = writePoem(dir);
    auto result = runRuvoCli({"notes", "--settings", folder, poem});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(result.out, "1C5\n4P\n2B, 3\n");

    // --defaults reads no store; --pause still overrides the stored pause code
    EXPECT_EQ(runRuvoCli({"notes", "--defaults", poem}).out, "1E3\n1P\n2E4\n");
    // Only the middle line differs from the first run, so the option replaces the pause code and
    // leaves the stored vowel codes in force.
    EXPECT_EQ(runRuvoCli({"notes", "--settings", folder, "--pause", "2P", poem}).out,
              "1C5\n2P\n2B, 3\n");
    // a folder that does not exist is an empty store
    EXPECT_EQ(runRuvoCli({"notes", "--settings", dir.filePath("none"), poem}).out,
              "1E3\n1P\n2E4\n");
    // Reading from a missing folder must not create it.
    EXPECT_FALSE(QDir(dir.filePath("none")).exists());
}

// The file is written by hand with just two entries. Text2_0 sets the stressed code of row 0 and
// Combo5 the pause, while the unstressed code of row 9 is absent and so comes out as its default,
// "2E4".
TEST(CliSettings, WithoutOptionsThePerUserFolderIsUsed) {
    QTemporaryDir home;
    const QString folder = home.filePath(".config/ruvo");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeBytes(folder + "/Zeda.ini", "[ZedaUd]\nText2_0 = 1D5\n[Pausa]\nCombo5=2P\n"));
    const auto result = runRuvoCli({"notes", writePoem(home)}, home.path());
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(result.out, "1D5\n2P\n2E4\n");
}

TEST(CliSettings, DefaultsAndSettingsTogetherIsAUsageError) {
    QTemporaryDir dir;
    for (const QString &command : {QStringLiteral("notes"), QStringLiteral("table")}) {
        SCOPED_TRACE(command.toStdString());
        // A skip here would end the whole test, so the loop passes over this command and still
        // checks the rest.
        if (command == u"table" && !tableCommandExists())
            continue;
        QStringList args{command, "--defaults", "--settings", dir.path()};
        // The poem argument is supplied so that the clash of the two options is what makes the
        // command fail.
        if (command == u"notes")
            args << writePoem(dir);
        const auto result = runRuvoCli(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains("--defaults and --settings")) << result.err.constData();
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_EQ(runRuvoCli({"notes", "--settings"}).exitCode, 2) << "DIR is required";
}

// The codes hold commas, quotes, semicolons, a Cyrillic letter and blanks at the ends, which must
// all come through the file and a second process unchanged.
TEST(CliSettings, TablePrintsTheStoredTableInANewProcess) {
    SKIP_WITHOUT_TABLE_COMMAND();
    QTemporaryDir dir;
    VowelTable saved;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        saved.setStressedCode(row, QStringLiteral("1C%1, \"ё\";").arg(row));
        saved.setUnstressedCode(row, QStringLiteral(" 2D%1 ").arg(row));
        // Multiplying by the row gives every row a different colour, so swapped rows would show.
        // Row 4 takes the negative button face value instead.
        saved.setColour(row, row == 4 ? kButtonFaceColour : row * 1000003);
    }
    saved.setPauseCode("4P");
    // The store lives until the end of this full expression, so it is already destroyed when the
    // command starts.
    ASSERT_TRUE(saveVowelTable(*std::make_unique<IniSettingsStore>(dir.path()), saved, {}));

    const auto result = runRuvoCli({"table", "--settings", dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(result.out, tableOutput(saved));
    EXPECT_EQ(runRuvoCli({"table", "--defaults"}).out, tableOutput(VowelTable()));
}

TEST(CliSettings, ClearAllSavedComesBackAsDefaultsButtonFaceAndOneP) {
    SKIP_WITHOUT_TABLE_COMMAND();
    QTemporaryDir dir;
    VowelTable cleared;
    // The pause is first moved off its default so that the clearing of it can be seen.
    cleared.setPauseCode("2P");
    cleared.clearAll();
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(saveVowelTable(store, cleared, {}));

    VowelTable expected;
    // A new VowelTable already has the default codes and pause; only the colours differ after a
    // clear.
    for (int row = 0; row < VowelTable::kRowCount; ++row)
        expected.setColour(row, kButtonFaceColour);
    EXPECT_EQ(runRuvoCli({"table", "--settings", dir.path()}).out, tableOutput(expected));
}

TEST(CliSettings, TableSavesOneValueOrTheDefaults) {
    SKIP_WITHOUT_TABLE_COMMAND();
    QTemporaryDir dir;
    // Neither folder level exists yet, so the first save has to create both.
    const QString folder = dir.filePath("new/store");
    const auto set = [&](const QStringList &args) {
        return runRuvoCli(QStringList{"table", "--settings", folder} + args);
    };
    EXPECT_EQ(set({"--set", "3", "stressed", "1B, 2B"}).exitCode, 0);
    // A row can be named by its vowel as well as by its number: "я" is row 9. The blanks around x
    // must survive.
    EXPECT_EQ(set({"--set", "я", "unstressed", " x "}).exitCode, 0);
    // a negative number needs "--" before it, or it reads as an option
    EXPECT_EQ(set({"--set", "0", "colour", "-2147483633"}).exitCode, 2);
    EXPECT_EQ(set({"--set", "0", "colour", "--", "-2147483633"}).exitCode, 0);
    const auto last = set({"--pause", "4P"});
    EXPECT_EQ(last.exitCode, 0);

    VowelTable expected;
    expected.setStressedCode(3, "1B, 2B");
    expected.setUnstressedCode(9, " x ");
    expected.setColour(0, kButtonFaceColour);
    expected.setPauseCode("4P");
    EXPECT_EQ(last.out, tableOutput(expected)) << "prints the table after the save";
    EXPECT_EQ(set({}).out, tableOutput(expected));
    // This store object stays open while later commands change the file, so its reads also show
    // that it sees what another process wrote.
    IniSettingsStore store(folder);
    EXPECT_EQ(store.read("Zeda", "ZedaUd", "Text2_4"), QString()) << "only the one value";
    // The number is parsed and written again in plain form, so the sign and the leading zeros do
    // not reach the file.
    EXPECT_EQ(set({"--set", "1", "colour", "+000255"}).exitCode, 0);
    EXPECT_EQ(store.read("Zeda", "ZedaColor", "Picture1_1"), "255");

    EXPECT_EQ(set({"--reset"}).exitCode, 0);
    EXPECT_EQ(set({}).out, tableOutput(VowelTable()));
    // Text2_4 was absent before the reset and now holds its default, so a reset stores the
    // defaults instead of removing entries.
    EXPECT_EQ(store.read("Zeda", "ZedaUd", "Text2_4"), "1D3") << "the whole table is saved";
}

// The entries cover a row just past the last one, a letter with no row, an unknown field, a colour
// that is no number, the colour 16777216 (2 to the power 24), a missing value, a refused pause
// code, two actions at once and a stray argument. The folder must still be empty at the end, so a
// refused command may not even create the file.
TEST(CliSettings, TableRefusesBadValuesAndChangesNothing) {
    SKIP_WITHOUT_TABLE_COMMAND();
    QTemporaryDir dir;
    const QStringList bad[] = {
        {"--set", "10", "stressed", "1C4"},
        {"--set", "ф", "stressed", "1C4"},
        {"--set", "0", "loudness", "1"},
        {"--set", "0", "colour", "abc"},
        {"--set", "0", "colour", "16777216"},
        {"--set", "0", "stressed"},
        {"--pause", "3P"},
        {"--reset", "--pause", "2P"},
        {"extra"},
    };
    for (const QStringList &args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto result = runRuvoCli(QStringList{"table", "--settings", dir.path()} + args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.isEmpty());
    }
    EXPECT_EQ(runRuvoCli({"table", "--defaults", "--reset"}).exitCode, 2);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{});
}

TEST(CliSettings, TableReportsASaveThatCannotReachTheDisk) {
    SKIP_WITHOUT_TABLE_COMMAND();
    QTemporaryDir dir;
    // QTemporaryDir creates its folder for the owner alone; without this the "nobody" user could
    // not enter it and the test would meet a different error.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(runRuvoCli({"table", "--settings", dir.path(), "--pause", "2P"}).exitCode, 0);
    const QByteArray before = readBytes(dir.filePath("Zeda.ini"));
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);

    // root writes into read-only folders: run the command as "nobody" then
    const QStringList asNobody =
        geteuid() == 0 ? QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                       : QStringList{};
    for (const QStringList &args : {QStringList{"--reset"}, QStringList{"--pause", "4P"},
                                    QStringList{"--set", "1", "stressed", "1C1"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto result =
            runRuvoCli(QStringList{"table", "--settings", dir.path()} + args, {}, asNobody);
        EXPECT_EQ(result.exitCode, 1) << result.err.constData();
        // the file and the system's reason
        EXPECT_TRUE(result.err.contains("cannot write " + dir.filePath("Zeda.ini").toUtf8()))
            << result.err.constData();
        EXPECT_TRUE(result.err.contains("Permission denied")) << result.err.constData();
        EXPECT_TRUE(result.out.isEmpty());
    }
    // Write permission has to return before the QTemporaryDir is destroyed, or its contents could
    // not be removed.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(readBytes(dir.filePath("Zeda.ini")), before);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
}

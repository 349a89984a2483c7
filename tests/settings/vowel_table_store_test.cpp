/*
 * Checks how a vowel table passes through the settings store: which section and key hold a value,
 * in what order values are read and written, and what a missing or invalid value turns into. The
 * tests work on a real INI store in a temporary folder of their own, so text goes through an
 * actual Zeda.ini and no test sees another's data. A load is given a table that already holds the
 * defaults and replaces what the store has valid text for. One helper builds a table of awkward
 * values, another the store calls expected for it.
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

// Records every call in order, over a real store in a temporary folder.
class RecordingStore final : public SettingsStore {
public:
    // Holds a reference, not a copy, so the inner store must outlive the recorder. Declaring the
    // inner store first gives that order, since locals are destroyed in reverse.
    explicit RecordingStore(SettingsStore &inner) : m_inner(inner) {}

    QString read(const QString &app, const QString &section, const QString &key) override {
        calls.append("read " + app + " " + section + " " + key);
        return m_inner.read(app, section, key);
    }
    // Logs a head line and then an indented line for each key, in the order asked for. The two
    // leading spaces must match valueLines, which builds the expected lines in the same form.
    QStringList readAll(const QString &app, const QList<SettingsKey> &keys) override {
        calls.append("readAll " + app);
        for (const SettingsKey &key : keys)
            calls.append("  " + key.section + " " + key.key);
        return m_inner.readAll(app, keys);
    }
    bool write(const QString &app, const QString &section, const QString &key,
               const QString &text) override {
        calls.append("write " + app + " " + section + " " + key + " " + text);
        return m_inner.write(app, section, key, text);
    }
    bool writeAll(const QString &app, const QList<SettingsValue> &values) override {
        calls.append("writeAll " + app);
        for (const SettingsValue &value : values)
            calls.append("  " + value.section + " " + value.key + " " + value.text);
        return m_inner.writeAll(app, values);
    }
    // Not logged, so collecting problems never shows up in the expected call lists.
    QList<Problem> takeProblems() override { return m_inner.takeProblems(); }

    // Public because the order test appends its own "yield" lines here. Sharing one list is what
    // puts yields and store calls in a single sequence.
    QStringList calls;

private:
    SettingsStore &m_inner;
};

// A table whose texts are hard on an INI file: '#', ';', commas, quotes, a Cyrillic letter and a
// leading space. Row 3, for example, gets 1C#3, "ж" as its stressed code and " 2B3;" as its
// unstressed one. The row number in the codes makes swapped rows visible.
VowelTable oddTable() {
    VowelTable table;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        table.setStressedCode(row, QStringLiteral("1C#%1, \"ж\"").arg(row));
        table.setUnstressedCode(row, QStringLiteral(" 2B%1;").arg(row));
        // Spreads the colours over the valid range: row 1 gets 1677721 and row 9 would get
        // 15099489, still below the limit of 16777215.
        table.setColour(row, row * 1677721);
    }
    // Replaces the last row's colour with the one valid negative value, so a round trip covers
    // that as well.
    table.setColour(9, kButtonFaceColour);
    table.setPauseCode("4P");
    return table;
}

// The 31 values in the order of the load and save: "  SECTION KEY" and, for a save, the value.
QStringList valueLines(const VowelTable &table, bool withValues) {
    // Section and key names are spelled out here instead of being taken from the code under test,
    // so a renamed key, which would orphan existing settings, fails the order test.
    QStringList lines;
    const auto line = [&](const QString &section, const QString &key, const QString &text) {
        lines << "  " + section + " " + key + (withValues ? " " + text : QString());
    };
    for (int row = 0; row < 10; ++row)
        line("ZedaUd", "Text2_" + QString::number(row), table.row(row).stressedCode);
    for (int row = 0; row < 10; ++row)
        line("ZedaPr", "Text3_" + QString::number(row), table.row(row).unstressedCode);
    for (int row = 0; row < 10; ++row)
        line("ZedaColor", "Picture1_" + QString::number(row),
             QString::number(table.row(row).colour));
    line("Pausa", "Combo5", table.pauseCode());
    return lines;
}

} // namespace

TEST(VowelTableStore, EmptyStoreLeavesTheDefaults) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    // Starts with the defaults; the load must not blank them when the store has nothing.
    VowelTable table;
    loadVowelTable(store, table, {});
    EXPECT_EQ(table, VowelTable());
    EXPECT_EQ(table.pauseCode(), "1P");
}

TEST(VowelTableStore, SaveAndLoadRunInTheirOrderWithAYieldBeforeEachRowValue) {
    QTemporaryDir dir;
    IniSettingsStore files(dir.path());
    RecordingStore store(files);
    const auto yield = [&] { store.calls.append("yield"); };
    const VowelTable saved = oddTable();

    // the thirty row values each after a yield, then the whole table in one change
    EXPECT_TRUE(saveVowelTable(store, saved, yield));
    QStringList expected;
    // Three columns of ten rows make 30 yields. The pause code is the 31st value and has no yield
    // of its own.
    for (int i = 0; i < 30; ++i)
        expected << "yield";
    expected << "writeAll Zeda" << valueLines(saved, true);
    EXPECT_EQ(store.calls, expected);

    // one reading of the store after the first yield, then a yield before each other row value
    store.calls.clear();
    VowelTable loaded;
    loadVowelTable(store, loaded, yield);
    expected = QStringList{"yield", "readAll Zeda"} + valueLines(saved, false);
    // Starts at 1 because the first of the 30 yields is already in the list, ahead of readAll.
    for (int i = 1; i < 30; ++i)
        expected << "yield";
    EXPECT_EQ(store.calls, expected);
    EXPECT_EQ(loaded, saved);
}

TEST(VowelTableStore, StoredValuesLandInTheirKeys) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    VowelTable table;
    table.setStressedCode(3, "1F5");
    table.setUnstressedCode(7, "2F5");
    table.setColour(5, 123456);
    table.setPauseCode("2P");
    ASSERT_TRUE(saveVowelTable(store, table, {}));
    EXPECT_EQ(store.read("Zeda", "ZedaUd", "Text2_3"), "1F5");
    // Row 0 was never set, so this shows that a save also writes values that still equal their
    // defaults.
    EXPECT_EQ(store.read("Zeda", "ZedaUd", "Text2_0"), "1E3");
    EXPECT_EQ(store.read("Zeda", "ZedaPr", "Text3_7"), "2F5");
    EXPECT_EQ(store.read("Zeda", "ZedaColor", "Picture1_5"), "123456");
    EXPECT_EQ(store.read("Zeda", "ZedaColor", "Picture1_0"), "255");
    EXPECT_EQ(store.read("Zeda", "Pausa", "Combo5"), "2P");
}

// Clearing does not survive a reload in full: the emptied codes are stored as empty text, which
// loads as the default code, while the button-face colour is a valid stored value and stays.
TEST(VowelTableStore, ClearAllSavedGivesDefaultCodesButtonFaceAndOneP) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    ASSERT_TRUE(saveVowelTable(store, oddTable(), {}));
    // Starts from the same odd table that was just saved, so the second save has old values to
    // replace.
    VowelTable cleared = oddTable();
    cleared.clearAll();
    ASSERT_TRUE(saveVowelTable(store, cleared, {}));
    EXPECT_EQ(store.read("Zeda", "ZedaColor", "Picture1_4"), "-2147483633");
    // An empty QString equals both a missing key and an empty value, so this holds whichever way
    // the store keeps a cleared code.
    EXPECT_EQ(store.read("Zeda", "ZedaUd", "Text2_4"), QString());

    VowelTable loaded;
    loadVowelTable(store, loaded, {});
    const VowelTable defaults;
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        EXPECT_EQ(loaded.row(row).stressedCode, defaults.row(row).stressedCode);
        EXPECT_EQ(loaded.row(row).unstressedCode, defaults.row(row).unstressedCode);
        EXPECT_EQ(loaded.row(row).colour, kButtonFaceColour);
    }
    EXPECT_EQ(loaded.pauseCode(), "1P");
}

// A colour is a whole decimal number from 0 to 16777215, or exactly -2147483633. The cases step
// just past each limit: 16777216 and -1 fail, and so do both neighbours of the negative value. A
// sign and leading zeros are accepted, surrounding spaces are not.
TEST(VowelTableStore, ColourRule) {
    struct Case {
        const char *text;
        std::optional<ColourValue> colour;
    };
    const Case cases[] = {
        {"0", 0},
        {"255", 255},
        {"16777215", 16777215},
        {"-2147483633", kButtonFaceColour},
        {"00255", 255},
        {"+255", 255},
        {"-0", 0},
        {"16777216", std::nullopt},
        {"-1", std::nullopt},
        {"-2147483634", std::nullopt},
        {"-2147483632", std::nullopt},
        {"2147483663", std::nullopt}, // 0x8000000F read unsigned
        {"99999999999", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"&HFF", std::nullopt},
        {" 255", std::nullopt},
        {"255 ", std::nullopt},
        {"٢٥٥", std::nullopt}, // Arabic-Indic digits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseColourValue(QString::fromUtf8(c.text)), c.colour);

        // and through a real file: a value that is no colour keeps the row's default
        QTemporaryDir dir;
        // A fresh folder for each case keeps one case's file from supplying the value of the next.
        IniSettingsStore store(dir.path());
        ASSERT_TRUE(store.write("Zeda", "ZedaColor", "Picture1_6", QString::fromUtf8(c.text)));
        VowelTable table;
        loadVowelTable(store, table, {});
        // 16576 is row 6's default. Accepted text such as "00255" gives 255 here, while "abc"
        // gives 16576.
        EXPECT_EQ(table.row(6).colour, c.colour.value_or(16576));
    }
}

// The match is exact: 1P, 2P and 4P load as they are, and other text falls back to 1P. Case and
// spaces count, so "2p" and " 2P" both fall back.
TEST(VowelTableStore, PauseCodeRule) {
    struct Case {
        const char *stored;
        const char *loaded;
    };
    const Case cases[] = {{"1P", "1P"}, {"2P", "2P"},   {"4P", "4P"},  {"", "1P"},
                          {"9P", "1P"}, {"2p", "1P"},   {" 2P", "1P"}, {"2P ", "1P"},
                          {"3P", "1P"}, {"2P,4P", "1P"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        IniSettingsStore store(dir.path());
        ASSERT_TRUE(store.write("Zeda", "Pausa", "Combo5", c.stored));
        VowelTable table;
        loadVowelTable(store, table, {});
        EXPECT_EQ(table.pauseCode(), c.loaded);
    }
}

TEST(VowelTableStore, FixtureOfOddValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(RUVO_TEST_DATA_DIR "/../settings/fixtures/odd_values.ini"),
                    dir.filePath("Zeda.ini")));
    IniSettingsStore store(dir.path());
    VowelTable table;
    loadVowelTable(store, table, {});

    // Starts from the defaults, so a row left unset below must load as its default, whatever the
    // fixture holds for it.
    VowelTable expected;
    expected.setStressedCode(0, "1C5");
    expected.setStressedCode(1, "1D#4, 2D#4");
    expected.setStressedCode(3, "  spaced  ");
    expected.setStressedCode(4, "ля;ля");
    expected.setStressedCode(9, "1B7");
    expected.setUnstressedCode(0, "'2E3'");
    expected.setUnstressedCode(9, "x");
    expected.setColour(2, kButtonFaceColour);
    expected.setColour(3, 16777215);
    expected.setColour(7, 0);
    expected.setColour(8, 4242);
    EXPECT_EQ(table, expected);
    // Repeats the comparison by row so that a failure names the row that differs.
    for (int row = 0; row < VowelTable::kRowCount; ++row) {
        EXPECT_EQ(table.row(row), expected.row(row)) << "row " << row;
    }

    // a save over it writes a clean file that loads the same table
    ASSERT_TRUE(saveVowelTable(store, table, {}));
    VowelTable again;
    loadVowelTable(store, again, {});
    EXPECT_EQ(again, table);
}

TEST(VowelTableStore, JunkAndHugeValuesLoadWhatIsValid) {
    static const char kStart[] =
        "\x00\x01\xFF[ZedaColor]\nPicture1_3=\x00\xFF\n[ZedaUd]\nText2_2=1F4\n";
    // The explicit size keeps the zero bytes, at which a plain C string would end; the minus one
    // drops the literal's own terminator.
    QByteArray junk(kStart, sizeof kStart - 1);
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131) % 251));
    // The leading newline ends the junk, so that [Pausa] starts a line of its own and can be
    // recognised.
    junk.append("\n[Pausa]\nCombo5=2P\n[ZedaPr]\nText3_1=");
    junk.append(QByteArray(10 * 1024 * 1024, 'G'));
    junk.append("\n");
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(dir.filePath("Zeda.ini"), junk));
    IniSettingsStore store(dir.path());
    VowelTable table;
    loadVowelTable(store, table, {});
    EXPECT_EQ(table.row(2).stressedCode, "1F4");
    // The full 10485760 characters must come back, so long values may not be cut.
    EXPECT_EQ(table.row(1).unstressedCode.size(), 10 * 1024 * 1024);
    // The two bytes stored for this row are no number, so its default colour stays.
    EXPECT_EQ(table.row(3).colour, 16711680);
    EXPECT_EQ(table.pauseCode(), "2P");
    EXPECT_EQ(table.row(0), VowelTable().row(0));
}

TEST(VowelTableStore, SaveIntoAReadOnlyFolderReportsFailureAndLosesNothing) {
    QTemporaryDir dir;
    // Lets other users enter the folder, which matters when the save below runs without root's
    // rights.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    IniSettingsStore store(dir.path());
    const VowelTable first = oddTable();
    ASSERT_TRUE(saveVowelTable(store, first, {}));
    const QByteArray before = readBytes(dir.filePath("Zeda.ini"));
    // Without write permission on the folder no file can be created or renamed in it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);

    VowelTable second;
    second.setPauseCode("2P");
    // Starts as true so that the later check passes only if the save itself returned false.
    bool saved = true;
    {
        // The inner block ends this object's life right after the save, before the permissions are
        // restored and the file is read.
        UnprivilegedScope unprivileged;
        if (!unprivileged.permissionsHold())
            GTEST_SKIP() << "cannot drop root's rights here";
        saved = saveVowelTable(store, second, {});
    }
    // Restored before the checks, so the temporary folder can be removed even if one of them
    // fails.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(dir.filePath("Zeda.ini")), before);
    VowelTable loaded;
    loadVowelTable(store, loaded, {});
    EXPECT_EQ(loaded, first);
}

// The index comes back as raw text: "abc" and " 2" are neither rejected nor trimmed, so the caller
// has to cope with them. A missing or empty value reads as "0".
TEST(VowelTableStore, StoredDeviceIndex) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.path());
    EXPECT_EQ(readStoredDeviceIndex(store), "0");
    for (const char *text : {"1", "-1", "5", "abc", " 2"}) {
        ASSERT_TRUE(store.write("Zeda", "Ruvo", "Ruvo", text));
        EXPECT_EQ(readStoredDeviceIndex(store), text);
    }
    ASSERT_TRUE(store.write("Zeda", "Ruvo", "Ruvo", ""));
    EXPECT_EQ(readStoredDeviceIndex(store), "0");
    // in the same file as the table
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zeda.ini"});
}

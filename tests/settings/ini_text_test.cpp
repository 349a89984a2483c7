/*
 * Checks how INI text is read and how it is written. Files typed by hand or filled with junk are
 * placed on disk as Zeda.ini and read through IniSettingsStore, which shows what the parser makes
 * of them. A write through the same store must then turn such a file into regular INI without
 * losing the values that could be read. The last test calls ini::format directly, with no file, to
 * fix the order of sections and keys.
 */
#include "platform/settings/ini_settings_store.h"
#include "platform/settings/ini_text.h"
#include "settings/settings_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

// Kept as an array because the text holds a zero byte: sizeof still knows the full length, while a
// QByteArray made from the pointer alone would end at that byte. The table below subtracts 1 to
// leave out the terminator.
const char kWithNul[] = "[ZedaUd]\nText2_0=a\0b\nText2_1=ok\n";

// One file and one lookup in it; the expected text is empty where the file yields no value for
// that key.
struct HandWritten {
    const char *name;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

// Files as a person types them: what each value reads as.
const std::vector<HandWritten> kHandWritten{
    {"bare", "[ZedaUd]\nText2_0=1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"blanks around", "[ZedaUd]\n  Text2_0   =   1E3   \n", "ZedaUd", "Text2_0", "1E3"},
    {"bare comma", "[ZedaUd]\nText2_0=1E3,2E3\n", "ZedaUd", "Text2_0", "1E3,2E3"},
    {"bare comma blank", "[ZedaUd]\nText2_0=1E3, 2E3\n", "ZedaUd", "Text2_0", "1E3, 2E3"},
    {"quoted", "[ZedaUd]\nText2_0=\"1E3\"\n", "ZedaUd", "Text2_0", "1E3"},
    {"quoted blanks", "[ZedaUd]\nText2_0=\" 1E3 \"\n", "ZedaUd", "Text2_0", " 1E3 "},
    {"quoted comma", "[ZedaUd]\nText2_0=\"a,b\"\n", "ZedaUd", "Text2_0", "a,b"},
    {"quoted semicolon", "[ZedaUd]\nText2_0=\"a;b\" ; why\n", "ZedaUd", "Text2_0", "a;b"},
    {"quoted parts", "[ZedaUd]\nText2_0=\"1E3\", \"2E3\"\n", "ZedaUd", "Text2_0", "1E3, 2E3"},
    {"escaped quote", "[ZedaUd]\nText2_0=\"say \\\"a\\\"\"\n", "ZedaUd", "Text2_0", "say \"a\""},
    {"bare backslash", "[ZedaUd]\nText2_0=C:\\notes\n", "ZedaUd", "Text2_0", "C:\\notes"},
    {"unclosed quote", "[ZedaUd]\nText2_0=\"1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"bare semicolon", "[ZedaUd]\nText2_0=a;b\n", "ZedaUd", "Text2_0", "a;b"},
    {"comment after", "[ZedaUd]\nText2_0=1E3 ; the a\n", "ZedaUd", "Text2_0", "1E3"},
    {"hash comment after", "[ZedaUd]\nText2_0=1E3 # the a\n", "ZedaUd", "Text2_0", "1E3"},
    {"only a comment", "[ZedaUd]\nText2_0= ; nothing\n", "ZedaUd", "Text2_0", ""},
    {"empty", "[ZedaUd]\nText2_0=\n", "ZedaUd", "Text2_0", ""},
    {"comment lines", "; made by hand\n# too\n[ZedaUd]\n;Text2_0=no\nText2_0=yes\n", "ZedaUd",
     "Text2_0", "yes"},
    {"cyrillic", "[ZedaUd]\nText2_0=\xD0\xBB\xD1\x8F\n", "ZedaUd", "Text2_0", "ля"},
    {"bom", "\xEF\xBB\xBF[ZedaUd]\nText2_0=1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"crlf", "[ZedaUd]\r\nText2_0=1E3\r\nText2_1=2E3\r\n", "ZedaUd", "Text2_1", "2E3"},
    {"lone cr", "[ZedaUd]\rText2_0=1E3\rText2_1=2E3\r", "ZedaUd", "Text2_1", "2E3"},
    {"section blanks", "[ ZedaUd ]\nText2_0=1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"equals in value", "[ZedaUd]\nText2_0=a=b\n", "ZedaUd", "Text2_0", "a=b"},
    {"later key wins", "[ZedaUd]\nText2_0=1E3\nText2_0=2E3\n", "ZedaUd", "Text2_0", "2E3"},
    {"repeated section", "[ZedaUd]\nText2_0=1E3\n[Pausa]\nCombo5=2P\n[ZedaUd]\nText2_1=1G4\n",
     "ZedaUd", "Text2_0", "1E3"},
    {"repeated section later", "[ZedaUd]\nText2_0=1E3\n[Pausa]\n[ZedaUd]\nText2_1=1G4\n", "ZedaUd",
     "Text2_1", "1G4"},
    {"junk lines skipped", "[ZedaUd]\ngarbage\n=no key\nText2_0=1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"no section", "Text2_0=1E3\n", "ZedaUd", "Text2_0", ""},
    {"unclosed section", "[ZedaUd\nText2_0=1E3\n", "ZedaUd", "Text2_0", "1E3"},
    {"no final line break", "[Pausa]\nCombo5=4P", "Pausa", "Combo5", "4P"},
    {"invalid utf-8",
     "[ZedaUd]\nText2_0=a\xFF"
     "b\nText2_1=ok\n",
     "ZedaUd", "Text2_1", "ok"},
    {"nul bytes", QByteArray(kWithNul, sizeof kWithNul - 1), "ZedaUd", "Text2_1", "ok"},
};

} // namespace

// A semicolon or hash starts a comment only after a blank: "1E3 ; the a" reads as "1E3", but "a;b"
// stays whole. Quotes protect blanks and semicolons and then disappear, so two quoted parts with a
// comma between them read as "1E3, 2E3". Damage stays local: an unclosed heading still opens its
// section, and a bad byte in one value leaves the next one readable.
TEST(IniSettingsStore, HandWrittenFilesReadAsAPersonMeansThem) {
    for (const HandWritten &c : kHandWritten) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files apart, so no case can read values left by
        // another.
        QTemporaryDir dir;
        ASSERT_TRUE(writeBytes(dir.filePath("Zeda.ini"), c.file));
        IniSettingsStore store(dir.path());
        EXPECT_EQ(store.read("Zeda", c.section, c.key), c.expected);
    }
}

TEST(IniSettingsStore, AWriteTurnsAnyFileIntoACleanOne) {
    QByteArray junk =
        "[ZedaUd]\nText2_0=1E3\n\x01\x02[[[\n=\n\xFF\xFE\n[Pausa]\nCombo5=\"2P\" ;x\n";
    // 7919 is odd, so the products modulo 256 go through all 256 byte values before repeating;
    // they begin 0, 239, 222. The 2000 bytes thus contain every value at least seven times and are
    // the same in each run.
    for (int i = 0; i < 2000; ++i)
        junk.append(char((i * 7919) % 256));
    // The line break in front ends the last junk line, so the heading stands on a line of its own
    // and the entry after it can be found.
    junk.append("\n[ZedaUd]\nText2_1 = \"a,b\"\n");
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(dir.filePath("Zeda.ini"), junk));
    IniSettingsStore store(dir.path());
    // Read before the write, so the check below compares the parser's answer with itself and does
    // not assume what the junk does to this key.
    const QString junkValue = store.read("Zeda", "ZedaUd", "Text2_0");
    // An unrelated key is written, so the others survive only if the store carries them over.
    ASSERT_TRUE(store.write("Zeda", "ZedaColor", "Picture1_0", "255"));

    // the values that could be read are kept; the file is well-formed INI again: rewriting it
    // by hand with the same text gives the same values, and a second write changes nothing
    // but the value written
    IniSettingsStore reader(dir.path());
    EXPECT_EQ(reader.read("Zeda", "ZedaUd", "Text2_0"), junkValue);
    EXPECT_EQ(reader.read("Zeda", "ZedaUd", "Text2_1"), "a,b");
    EXPECT_EQ(reader.read("Zeda", "Pausa", "Combo5"), "2P");
    EXPECT_EQ(reader.read("Zeda", "ZedaColor", "Picture1_0"), "255");
    const QByteArray clean = readBytes(dir.filePath("Zeda.ini"));
    // Decoding replaces invalid sequences with another character, so the bytes come back equal
    // only if they were valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(clean).toUtf8() == clean) << "valid UTF-8";
    ASSERT_TRUE(store.write("Zeda", "ZedaColor", "Picture1_0", "255"));
    EXPECT_EQ(readBytes(dir.filePath("Zeda.ini")), clean);
    for (const QByteArray &line : clean.split('\n')) {
        // The equals sign must come after at least one character, which rules out both a line
        // without one (-1) and a line with an empty key (0).
        const bool wellFormed =
            line.isEmpty() || (line.startsWith('[') && line.endsWith(']')) || line.indexOf('=') > 0;
        EXPECT_TRUE(wellFormed) << line.toHex().constData();
    }
}

TEST(IniText, FormatPutsGeneralFirstThenTheSectionsByName) {
    // "A-B/k" sorts before "A/k1" as a whole key, but [A] comes before [A-B]
    QSettings::SettingsMap values;
    values.insert("b", "1");
    values.insert("A-B/k", "2");
    values.insert("A/k2", "3");
    values.insert("A/k1", "4");
    // A key without a section and one with a leading slash both belong to [General]. They are
    // printed in the order of the whole keys, and "/x" sorts before "b", so x comes first.
    values.insert("/x", "5");
    values.insert("Z/a", "6");
    values.insert(QString::fromLatin1("Z/b\x01", 4), "left out: no line holds a control character");
    EXPECT_EQ(ini::format(values), QByteArray("[General]\nx=5\nb=1\n\n[A]\nk1=4\nk2=3\n\n"
                                              "[A-B]\nk=2\n\n[Z]\na=6\n"));
    // An empty map gives no text at all, not even a [General] heading.
    EXPECT_EQ(ini::format({}), QByteArray());
}

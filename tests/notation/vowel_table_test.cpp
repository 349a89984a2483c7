/*
 * Checks the vowel table's defaults row by row, then how it changes: setting the pause code,
 * clearing and resetting. Each test builds its own table, so no change carries over. The last test
 * covers which numbers count as colours.
 */
#include "notation/vowel_table.h"

#include <gtest/gtest.h>

using namespace ruvo;

TEST(VowelTable, DefaultsAsDesigned) {
    const VowelTable table;
    // The three lists run in parallel, ten entries each, and the loop indexes them by row; a
    // larger kRowCount would read past their ends.
    const char16_t *vowels = u"аеёиоуыэюя";
    const char *stressed[] = {"1E3", "1G4", "1D4", "1A4", "1D3", "1C3", "1A3", "1G3", "1C4", "1E4"};
    const ColourValue colours[] = {255,      49152, 65280,    16711680, 65535,
                                   12632064, 16576, 16776960, 16744576, 8421631};
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        const VowelRow &row = table.row(i);
        EXPECT_EQ(row.vowel, QString(QChar(vowels[i])));
        EXPECT_EQ(row.stressedKey, QString(QChar(vowels[i])) + u'\'');
        EXPECT_EQ(row.stressedCode, QLatin1String(stressed[i]));
        // The unstressed default differs only in its length digit: 1E3 becomes 2E3, the same
        // pitch.
        QString unstressed = QLatin1String(stressed[i]);
        unstressed[0] = u'2';
        EXPECT_EQ(row.unstressedCode, unstressed);
        EXPECT_EQ(row.colour, colours[i]);
    }
    EXPECT_EQ(table.pauseCode(), QStringLiteral("1P"));
}

TEST(VowelTable, PauseCodeTakesOnlyTheThreeCodes) {
    VowelTable table;
    EXPECT_TRUE(table.setPauseCode(QStringLiteral("4P")));
    for (const char *bad : {"3P", "1p", "", " 2P", "2P ", "1E3"})
        EXPECT_FALSE(table.setPauseCode(QString::fromLatin1(bad))) << bad;
    // The refused codes must leave the earlier 4P in place.
    EXPECT_EQ(table.pauseCode(), QStringLiteral("4P"));
    EXPECT_TRUE(table.setPauseCode(QStringLiteral("2P")));
    EXPECT_EQ(table.pauseCode(), QStringLiteral("2P"));
}

TEST(VowelTable, ClearAllThenResetToDefaults) {
    VowelTable table;
    table.setStressedCode(3, QStringLiteral("x"));
    table.setPauseCode(QStringLiteral("4P"));
    table.clearAll();
    for (const auto &row : table.rows()) {
        EXPECT_TRUE(row.stressedCode.isEmpty());
        EXPECT_TRUE(row.unstressedCode.isEmpty());
        EXPECT_EQ(row.colour, kButtonFaceColour);
        // Clearing keeps the key, a vowel and its apostrophe, and the pause code returns to 1P
        // instead of becoming empty.
        EXPECT_EQ(row.stressedKey.size(), 2);
    }
    EXPECT_EQ(table.pauseCode(), QStringLiteral("1P"));
    table.resetToDefaults();
    EXPECT_EQ(table, VowelTable());
}

TEST(VowelTable, ColourValues) {
    EXPECT_TRUE(isColourValue(0));
    EXPECT_TRUE(isColourValue(16777215));
    // This is 0x8000000F read as a signed 32-bit number, accepted although -1 is not.
    EXPECT_TRUE(isColourValue(-2147483633));
    EXPECT_FALSE(isColourValue(16777216));
    EXPECT_FALSE(isColourValue(-1));
    EXPECT_EQ(kButtonFaceColour, static_cast<ColourValue>(0x8000000FU));
}

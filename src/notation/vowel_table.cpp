/*
 * Holds the vowel table's fixed letters and defaults, and finds codes in it that cannot be played.
 * The row number ties everything together: the defaults, the letter list and rowOfVowel must all
 * keep the same order. The letters are set once by the constructor, while resetting and clearing
 * replace only codes, colours and the pause code.
 */
#include "notation/vowel_table.h"

#include "notation/note_code.h"

namespace ruvo {

namespace {

struct DefaultRow {
    const char16_t *stressed;
    const char16_t *unstressed;
    ColourValue colour;
};

// Row i belongs to vowels()[i]. Colours carry red in the lowest byte, then green, then blue: 49152
// is 192 * 256, hence green 192.
constexpr std::array<DefaultRow, VowelTable::kRowCount> kDefaults{{
    {u"1E3", u"2E3", 255},      // а: red
    {u"1G4", u"2G4", 49152},    // е: green 192
    {u"1D4", u"2D4", 65280},    // ё: green
    {u"1A4", u"2A4", 16711680}, // и: blue
    {u"1D3", u"2D3", 65535},    // о: yellow
    {u"1C3", u"2C3", 12632064}, // у: teal
    {u"1A3", u"2A3", 16576},    // ы: brown
    {u"1G3", u"2G3", 16776960}, // э: cyan
    {u"1C4", u"2C4", 16744576}, // ю: light blue
    {u"1E4", u"2E4", 8421631},  // я: pink
}};

} // namespace

const std::array<QChar, VowelTable::kRowCount> &VowelTable::vowels() {
    static const std::array<QChar, kRowCount> letters{
        QChar(0x430), QChar(0x435), QChar(0x451), QChar(0x438), QChar(0x43E),
        QChar(0x443), QChar(0x44B), QChar(0x44D), QChar(0x44E), QChar(0x44F)};
    return letters;
}

// The inverse of vowels(), so a change of order there must be repeated here. Capital vowels give
// -1.
int VowelTable::rowOfVowel(QChar c) {
    switch (c.unicode()) {
    case 0x430:
        return 0;
    case 0x435:
        return 1;
    case 0x451:
        return 2;
    case 0x438:
        return 3;
    case 0x43E:
        return 4;
    case 0x443:
        return 5;
    case 0x44B:
        return 6;
    case 0x44D:
        return 7;
    case 0x44E:
        return 8;
    case 0x44F:
        return 9;
    default:
        return -1;
    }
}

VowelTable::VowelTable() {
    for (int i = 0; i < kRowCount; ++i) {
        m_rows[i].vowel = QString(vowels()[i]);
        m_rows[i].stressedKey = m_rows[i].vowel + u'\'';
    }
    resetToDefaults();
}

// Refusing other texts keeps the pause code one of the three at all times; loading relies on this
// to ignore a missing or odd stored value.
bool VowelTable::setPauseCode(const QString &code) {
    if (!kPauseCodes.contains(code))
        return false;
    m_pauseCode = code;
    return true;
}

void VowelTable::resetToDefaults() {
    for (int i = 0; i < kRowCount; ++i) {
        m_rows[i].stressedCode = QString::fromUtf16(kDefaults[i].stressed);
        m_rows[i].unstressedCode = QString::fromUtf16(kDefaults[i].unstressed);
        m_rows[i].colour = kDefaults[i].colour;
    }
    m_pauseCode = kPauseCodes.first();
}

void VowelTable::clearAll() {
    for (auto &row : m_rows) {
        row.stressedCode.clear();
        row.unstressedCode.clear();
        row.colour = kButtonFaceColour;
    }
    m_pauseCode = kPauseCodes.first();
}

namespace {

// Case matters, as in parseNoteCode: "1E3" passes, "1e3" does not.
bool playable(const QString &code) {
    return code.isEmpty() || parseNoteCode(code).kind != NoteKind::NotACode;
}

} // namespace

QList<UnplayableCode> unplayableCodes(const VowelTable &table) {
    QList<UnplayableCode> found;
    for (int i = 0; i < VowelTable::kRowCount; ++i) {
        const VowelRow &row = table.row(i);
        if (!playable(row.stressedCode))
            found.append({i, true, row.stressedCode});
        if (!playable(row.unstressedCode))
            found.append({i, false, row.unstressedCode});
    }
    return found;
}

} // namespace ruvo

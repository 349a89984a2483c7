#pragma once
// The vowel table: for each of the ten Russian vowels the note code it becomes when stressed
// and when unstressed, and the colour shown while it sounds; plus the pause code that stands
// for every line break.

#include "interfaces/colour_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ruvo {

/// True for an RGB value 0 to 16777215 or the button-face value.
constexpr bool isColourValue(long long value) {
    return (value >= 0 && value <= 0xFFFFFF) || value == kButtonFaceColour;
}

/// The three pause codes, in their order.
inline const QStringList kPauseCodes{QStringLiteral("1P"), QStringLiteral("2P"),
                                     QStringLiteral("4P")};

struct VowelRow {
    QString vowel;       ///< one small Cyrillic letter
    QString stressedKey; ///< the vowel followed by an apostrophe
    QString stressedCode;
    QString unstressedCode;
    ColourValue colour = kButtonFaceColour;

    friend bool operator==(const VowelRow &, const VowelRow &) = default;
};

class VowelTable {
public:
    static constexpr int kRowCount = 10;

    /// A table holding the defaults.
    VowelTable();

    const VowelRow &row(int index) const { return m_rows.at(index); }
    const std::array<VowelRow, kRowCount> &rows() const { return m_rows; }

    void setStressedCode(int index, const QString &code) { m_rows.at(index).stressedCode = code; }
    void setUnstressedCode(int index, const QString &code) {
        m_rows.at(index).unstressedCode = code;
    }
    void setColour(int index, ColourValue colour) { m_rows.at(index).colour = colour; }

    const QString &pauseCode() const { return m_pauseCode; }
    /// Sets the pause code to "1P", "2P" or "4P"; any other text leaves it unchanged.
    bool setPauseCode(const QString &code);

    /// Codes, colours and the pause code as the table of defaults has them.
    void resetToDefaults();
    /// Every code empty, every colour button-face, the pause code "1P".
    void clearAll();

    /// The ten vowels in row order: а е ё и о у ы э ю я.
    static const std::array<QChar, kRowCount> &vowels();
    /// The row of a small vowel, or -1.
    static int rowOfVowel(QChar c);

    friend bool operator==(const VowelTable &, const VowelTable &) = default;

private:
    std::array<VowelRow, kRowCount> m_rows;
    QString m_pauseCode;
};

/// A code of the table that no note and no pause reads, so the melody would play it as
/// noise far above hearing (or as nothing).
struct UnplayableCode {
    int row = 0;           ///< 0 to 9
    bool stressed = false; ///< the stressed code of the row, else the unstressed one
    QString code;

    friend bool operator==(const UnplayableCode &, const UnplayableCode &) = default;
};

/// The table's codes, in row order (stressed before unstressed), that are neither empty nor a
/// note code nor a pause, by the rule `ruvo-cli note` reads a code with. An empty code stays
/// allowed: "Очистить все" has always saved empty codes.
QList<UnplayableCode> unplayableCodes(const VowelTable &table);

} // namespace ruvo

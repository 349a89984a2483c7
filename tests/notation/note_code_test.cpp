#include "notation/note_code.h"
#include "notation/rounding.h"

#include <gtest/gtest.h>

using namespace ruvo;

struct Worked {
    const char *code;
    const char *frequency;
    int midi;
    const char *hex;
};

class WorkedValues : public ::testing::TestWithParam<Worked> {};

TEST_P(WorkedValues, FrequencyMidiNumberAndHex) {
    const auto &w = GetParam();
    const NoteCodeParts parts = parseNoteCode(QString::fromLatin1(w.code));
    ASSERT_EQ(parts.kind, NoteKind::Note);
    const double hz = noteFrequency(parts.letter, parts.sharp, parts.octave);
    EXPECT_EQ(formatFrequency(hz).toStdString(), w.frequency);
    const int midi = midiNoteNumber(parts.letter, parts.sharp, parts.octave);
    EXPECT_EQ(midi, w.midi);
    EXPECT_EQ(upperHex(midi).toStdString(), w.hex);
    // the MIDI tuning standard gives the same pitch
    EXPECT_NEAR(hz, 440.0 * std::pow(2.0, (midi - 69) / 12.0), 1e-9 * hz);
}

// Middle C, MIDI 60, has octave 3 here, and each octave adds 12, so 1C1 is 36. From 2G#8 (128) on,
// the numbers pass 127, the highest MIDI note, and are expected unclamped.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedValues,
    ::testing::Values(Worked{"1C1", "65.406", 36, "24"}, Worked{"2C3", "261.626", 60, "3C"},
                      Worked{"1E3", "329.628", 64, "40"}, Worked{"1A3", "440", 69, "45"},
                      Worked{"4F#2", "184.997", 54, "36"}, Worked{"2D#4", "622.254", 75, "4B"},
                      Worked{"1G4", "783.991", 79, "4F"}, Worked{"2G#8", "13289.75", 128, "80"},
                      Worked{"1B8", "15804.266", 131, "83"}, Worked{"2C#3", "277.183", 61, "3D"}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so 2C#3 becomes
        // code2Cs3.
        std::string name = info.param.code;
        for (char &c : name)
            c = c == '#' ? 's' : c;
        return "code" + name;
    });

TEST(NoteCode, Classification) {
    struct {
        const char *text;
        NoteKind kind;
        bool sharp;
    } cases[] = {
        {"1P", NoteKind::Pause, false},      {"2P", NoteKind::Pause, false},
        {"4P", NoteKind::Pause, false},      {"1E3", NoteKind::Note, false},
        {"2C#4", NoteKind::Note, true},      {"2E#", NoteKind::NotACode, false},
        {"1C34", NoteKind::NotACode, false}, {"3E3", NoteKind::NotACode, false},
        {"1e3", NoteKind::NotACode, false},  {"1p", NoteKind::NotACode, false},
        {"1P3", NoteKind::NotACode, false},  {"'2E3", NoteKind::NotACode, false},
        {"", NoteKind::NotACode, false},     {"1C#45", NoteKind::NotACode, false},
        {"1H3", NoteKind::NotACode, false},  {"1Ex", NoteKind::NotACode, false},
    };
    // A text that fails at any point, such as 1C#45 with its second octave digit, must also leave
    // sharp false.
    for (const auto &c : cases) {
        const NoteCodeParts parts = parseNoteCode(QString::fromLatin1(c.text));
        EXPECT_EQ(parts.kind, c.kind) << c.text;
        EXPECT_EQ(parts.sharp, c.sharp) << c.text;
    }
}

TEST(NoteCode, LengthFactors) {
    EXPECT_EQ(lengthFactor(u'1'), 1.0);
    EXPECT_EQ(lengthFactor(u'2'), 0.5);
    EXPECT_EQ(lengthFactor(u'4'), 0.25);
    EXPECT_FALSE(lengthFactor(u'3'));
    EXPECT_FALSE(lengthFactor(u'P'));
}

TEST(NoteCode, AllCalculatorNotesLieInRangeAndNeverTieForTheSpeaker) {
    const char *letters = "CDEFGAB";
    for (int octave = 1; octave <= 8; ++octave) {
        for (const char *l = letters; *l; ++l) {
            for (bool sharp : {false, true}) {
                if (sharp && (*l == 'E' || *l == 'B'))
                    continue; // the calculator has no E# or B#
                const double hz = noteFrequency(QChar::fromLatin1(*l), sharp, octave);
                EXPECT_GE(roundHalfEven(hz, 3), 65.406);
                EXPECT_LE(roundHalfEven(hz, 3), 15804.266);
                const double rounded3 = roundHalfEven(hz, 3);
                // One half is exact in binary, so this needs no tolerance. With no note on a half,
                // the direction in which ties are rounded cannot change a speaker frequency.
                EXPECT_NE(rounded3 - std::floor(rounded3), 0.5);
            }
        }
    }
    // 184.997 Hz goes up to 185, while 554.365 and 15804.266 go down.
    EXPECT_EQ(speakerFrequency(noteFrequency(u'F', true, 2)), 185);
    EXPECT_EQ(speakerFrequency(noteFrequency(u'C', true, 4)), 554);
    EXPECT_EQ(speakerFrequency(noteFrequency(u'B', false, 8)), 15804);
}

TEST(NoteCode, SpeakerFrequencyRoundsTheShownThreeDecimals) {
    // the shown 101.5 (not 101.4996) rounds to the even 102; the shown 100.5 to 100
    EXPECT_EQ(speakerFrequency(101.4996), 102);
    EXPECT_EQ(speakerFrequency(100.4996), 100);
    EXPECT_EQ(speakerFrequency(100.4994), 100);
    EXPECT_EQ(speakerFrequency(440.0), 440);
}

TEST(NoteCode, FormatFrequencyUsesTheGivenSeparatorAndDropsZeros) {
    EXPECT_EQ(formatFrequency(587.33), QStringLiteral("587.33"));
    EXPECT_EQ(formatFrequency(261.6255653, u','), QStringLiteral("261,626"));
    // Three places give 440.000, so the separator goes along with the zeros.
    EXPECT_EQ(formatFrequency(440.0004), QStringLiteral("440"));
    EXPECT_EQ(formatFrequency(0.1), QStringLiteral("0.1"));
}

// The even neighbour lies below 62.5 but above 127.5, so ties go both ways; 2.4999 is no tie and
// simply goes to the nearest.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(62.5), 62.0);
    EXPECT_EQ(roundHalfEven(127.5), 128.0);
    EXPECT_EQ(roundHalfEven(30.5), 30.0);
    EXPECT_EQ(roundHalfEven(76.5), 76.0);
    EXPECT_EQ(roundHalfEven(79.5), 80.0);
    EXPECT_EQ(roundHalfEven(-2.5), -2.0);
    EXPECT_EQ(roundHalfEven(2.4999), 2.0);
    EXPECT_EQ(roundToInt(554.365), 554);
}

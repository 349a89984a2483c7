// The note calculator in the settings window: the lists give the code, frequency and MIDI
// numbers, and "Проиграть ноту" sounds the note on the speaker or plays it on XO1, as the
// trace on the virtual clock shows.
#include "playback/note_calculator.h"
#include "settings_window_fixture.h"

using ruvo::testing::SettingsWindowTest;

namespace {

struct CalculatorCase {
    int note, octave, length;
    const char *code;
    const char *frequency;
    const char *midi;
    const char *hex;
    const char *speakerTone; ///< the trace line of the tone, at 0 ms
};

// Note index: До 0, Фа-диез 6, Соль-диез 8, Ля 9, Си 11. Octave index: большая 0, малая 1,
// первая 2, шестая 7. Length index: целая 0, 1/2 1, 1/4 2.
const CalculatorCase kCases[] = {
    {9, 2, 0, "1A3", "440", "69", "45", "0 tone 440 500"},
    {6, 1, 2, "4F#2", "184.997", "54", "36", "0 tone 185 125"},
    {0, 0, 0, "1C1", "65.406", "36", "24", "0 tone 65 500"},
    {0, 2, 1, "2C3", "261.626", "60", "3C", "0 tone 262 250"},
    {11, 7, 0, "1B8", "15804.266", "131", "83", "0 tone 15804 500"},
    {8, 7, 1, "2G#8", "13289.75", "128", "80", "0 tone 13290 250"},
    {3, 3, 2, "4D#4", "622.254", "75", "4B", "0 tone 622 125"},
};

} // namespace

TEST_F(SettingsWindowTest, CalculatorShowsAndSoundsEverySelection) {
    for (const CalculatorCase &c : kCases) {
        SCOPED_TRACE(c.code);
        selectNote(c.note, c.octave, c.length);
        EXPECT_EQ(text("Text1"), QLatin1String(c.code));
        EXPECT_EQ(text("Label5"), QLatin1String(c.frequency));
        EXPECT_EQ(text("Label7"), QLatin1String(c.midi));
        EXPECT_EQ(text("Label11"), QLatin1String(c.hex));
        const Played played = playNote();
        EXPECT_EQ(played.lines, QStringList{QLatin1String(c.speakerTone)});
        EXPECT_EQ(played.returnedAfterMs, QString(c.speakerTone).section(u' ', 3).toUInt());
    }
}

TEST_F(SettingsWindowTest, MidiPlaysOneNoteOnXo1AndReturnsAfterTheFourthStep) {
    child<QRadioButton>("Option2")->setChecked(true);
    // 2C3, as the window opens.
    const Played played = playNote();
    ASSERT_EQ(played.lines.size(), 3) << played.lines.join(u'\n').toStdString();
    // The program change of the track's header comes before the first step's wait; at the
    // first step the track turns off its previous note (none yet: note 0) and starts the
    // note, which nothing turns off.
    EXPECT_EQ(played.lines[0], QStringLiteral("0 midi C0 00"));
    const QString noteOn = played.lines[2];
    const QString noteOnAt = noteOn.section(u' ', 0, 0);
    EXPECT_EQ(played.lines[1], noteOnAt + QStringLiteral(" midi 80 00 00"));
    EXPECT_EQ(noteOn, noteOnAt + QStringLiteral(" midi 90 3C 64"));
    EXPECT_GT(noteOnAt.toInt(), 100);
    EXPECT_LE(noteOnAt.toInt(), 110);
    // Four steps of just over 100 ms each.
    EXPECT_GT(played.returnedAfterMs, 400u);
    EXPECT_LE(played.returnedAfterMs, 420u);
}

TEST_F(SettingsWindowTest, MidiIgnoresTheLengthAndSilencesNotesAboveTheMidiRange) {
    child<QRadioButton>("Option2")->setChecked(true);
    selectNote(9, 2, 2); // 4A3
    const Played quarter = playNote();
    ASSERT_EQ(quarter.lines.size(), 3);
    EXPECT_TRUE(quarter.lines[2].endsWith(QStringLiteral("midi 90 45 64")));
    EXPECT_GT(quarter.returnedAfterMs, 400u);

    for (int note : {8, 9, 10, 11}) { // 128 to 131 in the octave "шестая"
        SCOPED_TRACE(note);
        selectNote(note, 7, 0);
        const Played silent = playNote();
        ASSERT_EQ(silent.lines.size(), 2) << silent.lines.join(u'\n').toStdString();
        EXPECT_EQ(silent.lines[0], QStringLiteral("0 midi C0 00"));
        EXPECT_TRUE(silent.lines[1].endsWith(QStringLiteral(" midi 80 00 00")));
        EXPECT_GT(silent.returnedAfterMs, 400u);
    }
}

TEST_F(SettingsWindowTest, TypedCodeIsNotReadAndOnlyTheLengthChangesWithTheLength) {
    auto *text1 = child<QLineEdit>("Text1");
    text1->setFocus();
    text1->selectAll();
    ruvo::testing::typeText(text1, QStringLiteral("1A3"));
    EXPECT_EQ(text1->text(), QStringLiteral("1A3"));
    EXPECT_EQ(playNote().lines, QStringList{QStringLiteral("0 tone 262 250")});

    // Picking the entry that is already selected replaces the typed text too.
    Q_EMIT child<QComboBox>("Combo2")->activated(2);
    EXPECT_EQ(text("Text1"), QStringLiteral("2C3"));

    child<QComboBox>("Combo3")->setCurrentIndex(2);
    EXPECT_EQ(text("Text1"), QStringLiteral("4C3"));
    EXPECT_EQ(text("Label5"), QStringLiteral("261.626"));
    EXPECT_EQ(text("Label7"), QStringLiteral("60"));
    EXPECT_EQ(text("Label11"), QStringLiteral("3C"));
    EXPECT_EQ(playNote().lines, QStringList{QStringLiteral("0 tone 262 125")});
}

// Parked: no control keeps the focus (Command6, out of sight, takes none), so the next key goes
// nowhere.
TEST_F(SettingsWindowTest, EveryHandlerParksTheFocus) {
    QWidget *const command6 = nullptr;
    EXPECT_EQ(form().focusWidget(), command6); // the load's first step
    auto *text1 = child<QLineEdit>("Text1");
    const auto afterFocusOn = [&](QWidget *w, const std::function<void()> &act) {
        w->setFocus();
        act();
        return form().focusWidget();
    };
    EXPECT_EQ(afterFocusOn(text1, [&] { child<QComboBox>("Combo2")->setCurrentIndex(4); }),
              command6);
    EXPECT_EQ(afterFocusOn(text1, [&] { click("Command1"); }), command6);
    EXPECT_EQ(afterFocusOn(row<QLineEdit>("Text2", 0), [&] { click("Command2"); }), command6);
    EXPECT_EQ(afterFocusOn(row<QLineEdit>("Text2", 0), [&] { click("Command3"); }), command6);
    EXPECT_EQ(afterFocusOn(row<QLineEdit>("Text2", 0), [&] { click("Command4"); }), command6);
}

TEST_F(SettingsWindowTest, FrequencyUsesTheUsersDecimalSeparatorBothWays) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(text("Label5"), QStringLiteral("261,626"));
    EXPECT_EQ(playNote().lines, QStringList{QStringLiteral("0 tone 262 250")});
    selectNote(11, 7, 2);
    EXPECT_EQ(text("Label5"), QStringLiteral("15804,266"));
    EXPECT_EQ(playNote().lines, QStringList{QStringLiteral("0 tone 15804 125")});
    selectNote(9, 2, 0);
    EXPECT_EQ(text("Label5"), QStringLiteral("440"));
}

TEST(NoteCalculator, PartialSelectionsComputeWhatTheyCan) {
    using ruvo::NoteSelection;
    const auto none = ruvo::recomputeNote(NoteSelection{}, u'.');
    EXPECT_EQ(none.code, QString());
    EXPECT_FALSE(none.frequencyText || none.midiNumber || none.lengthFactor);

    const auto letterOnly = ruvo::recomputeNote({6, -1, -1}, u'.');
    EXPECT_EQ(letterOnly.code, QStringLiteral("F#"));
    EXPECT_FALSE(letterOnly.frequencyText || letterOnly.midiNumber);

    const auto noLength = ruvo::recomputeNote({0, 2, -1}, u'.');
    EXPECT_EQ(noLength.code, QStringLiteral("C3"));
    EXPECT_FALSE(noLength.frequencyText);
    EXPECT_EQ(noLength.midiNumber, 60);

    const auto full = ruvo::recomputeNote({10, 4, 1}, u',');
    EXPECT_EQ(full.code, QStringLiteral("2A#5"));
    EXPECT_EQ(full.frequencyText, QStringLiteral("1864,655"));
    EXPECT_EQ(full.midiNumber, 94);
    EXPECT_EQ(full.lengthFactor, 0.5);
}

TEST(NoteCalculator, OneNotePatternAndSpeakerReadings) {
    EXPECT_EQ(ruvo::oneNotePattern(QStringLiteral("3C")), QStringLiteral("0001:3C......\r\n\r\n"));

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(ruvo::speakerHzFromText(QStringLiteral("184.997"), english), 185);
    EXPECT_EQ(ruvo::speakerHzFromText(QStringLiteral("184,997"), russian), 185);
    EXPECT_EQ(ruvo::speakerHzFromText(QStringLiteral("65.406"), english), 65);
    // A text with the other separator is no number there, never a tone a thousand times
    // higher.
    EXPECT_EQ(ruvo::speakerHzFromText(QStringLiteral("261,626"), english), std::nullopt);
    EXPECT_EQ(ruvo::speakerHzFromText(QString(), english), std::nullopt);

    EXPECT_EQ(ruvo::speakerDurationMs(1), 500);
    EXPECT_EQ(ruvo::speakerDurationMs(0.5), 250);
    EXPECT_EQ(ruvo::speakerDurationMs(0.25), 125);
}

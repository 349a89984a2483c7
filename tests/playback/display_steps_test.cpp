/*
 * Checks how a single entry moves the graph and colours the pictures, using headless pictures that
 * record what was drawn. graphPointStep() draws at the current x, then moves it on by 200, and
 * keeps the height in PlaybackState so that an unreadable entry can reuse it. vowelColourStep()
 * looks the entry up in a VowelTable and colours graph and panel alike, leaving both as they are
 * when nothing matches.
 */
#include "playback/display_steps.h"
#include "playback/headless_window.h"

#include <gtest/gtest.h>

using namespace ruvo;

TEST(GraphPoint, HeightsForTheLayoutsPicture) {
    // octave rows 1 to 6, letters C D E F G A B
    const int expected[6][7] = {
        {1020, 1000, 980, 970, 950, 930, 910}, {810, 810, 810, 810, 810, 810, 810},
        {600, 620, 640, 650, 670, 690, 710},   {390, 430, 470, 490, 530, 570, 610},
        {180, 240, 300, 330, 390, 450, 510},   {-30, 50, 130, 170, 250, 330, 410}};
    const QString letters = QStringLiteral("CDEFGAB");
    for (int octave = 1; octave <= 6; ++octave) {
        for (int l = 0; l < 7; ++l) {
            // A new state for each case keeps the height of the previous one from passing as this
            // one's result.
            HeadlessPicture graph;
            PlaybackState state;
            const QString code = QStringLiteral("1") + letters[l] + QString::number(octave);
            graphPointStep(readEntry(code), graph, state);
            EXPECT_EQ(state.graphY, expected[octave - 1][l]) << code.toStdString();
            // the sharp does not change the height
            graphPointStep(
                readEntry(QStringLiteral("1") + letters[l] + u'#' + QString::number(octave)), graph,
                state);
            EXPECT_EQ(state.graphY, expected[octave - 1][l]);
        }
    }
}

TEST(GraphPoint, PauseGoesAboveAndUnknownKeepsTheHeight) {
    HeadlessPicture graph;
    PlaybackState state;
    graphPointStep(readEntry(u"1E3"), graph, state);
    EXPECT_EQ(state.graphY, 640);
    // The leading apostrophe shifts the entry by one place, so '2' stands where the letter is
    // read.
    graphPointStep(readEntry(u"'2E3"), graph, state); // letter '2': keeps
    EXPECT_EQ(state.graphY, 640);
    graphPointStep(readEntry(u"1Ex"), graph, state); // no octave: keeps
    EXPECT_EQ(state.graphY, 640);
    graphPointStep(readEntry(u"1P"), graph, state);
    EXPECT_EQ(state.graphY, -100);
    // Four entries at 200 each: the two that kept their height still moved on.
    EXPECT_EQ(state.graphX, 800);
}

TEST(GraphPoint, TwentyEighthEntryWipesAndTwentyNinthStartsAtZero) {
    HeadlessPicture graph;
    PlaybackState state;
    prepareGraph(graph, state);
    EXPECT_TRUE(graph.fillSolid);
    // Counted after prepareGraph(), so that a clearing done there is not taken for the wipe.
    const int clearsAtStart = graph.clears;
    for (int i = 1; i <= 27; ++i)
        graphPointStep(readEntry(u"2E3"), graph, state);
    EXPECT_EQ(graph.clears, clearsAtStart);
    // The first entry is drawn at 0, so the 27th is at 26 * 200 = 5200.
    EXPECT_EQ(graph.lastX, 5200);
    graphPointStep(readEntry(u"2E3"), graph, state); // x = 5400, drawn and wiped
    EXPECT_EQ(graph.lastX, 5400);
    EXPECT_EQ(graph.clears, clearsAtStart + 1);
    EXPECT_EQ(state.graphX, 0);
    graphPointStep(readEntry(u"2E3"), graph, state);
    EXPECT_EQ(graph.lastX, 0);
}

TEST(VowelColour, RowsPauseCodeAndLastMatchWins) {
    VowelTable table;
    HeadlessPicture graph, panel;
    vowelColourStep(u"2E3", table, table.pauseCode(), graph, panel);
    EXPECT_EQ(panel.backColour, 255);
    EXPECT_EQ(graph.fillColour, 255);

    vowelColourStep(u"2P", table, table.pauseCode(), graph, panel); // not the pause in use
    EXPECT_EQ(panel.backColour, 255);
    vowelColourStep(u"1P", table, table.pauseCode(), graph, panel);
    EXPECT_EQ(panel.backColour, kButtonFaceColour);
    EXPECT_EQ(graph.fillColour, kButtonFaceColour);

    // Two rows now share a code. The search goes on after row 1 matches, so row 9's colour is the
    // one left.
    table.setUnstressedCode(9, QStringLiteral("1G4")); // row 1's stressed code too
    vowelColourStep(u"1G4", table, table.pauseCode(), graph, panel);
    EXPECT_EQ(panel.backColour, table.row(9).colour);
    vowelColourStep(u"x1P", table, table.pauseCode(), graph, panel); // matches nothing
    EXPECT_EQ(panel.backColour, table.row(9).colour);
}

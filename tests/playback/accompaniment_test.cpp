#include "playback/accompaniment.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace ruvo;

TEST(Accompaniment, BassNoteIsHalfTheNoteRoundedToEven) {
    for (auto [m, bass] : {std::pair{60, "1E.."}, {61, "1E.."}, {63, "20.."}, {73, "24.."}}) {
        PlaybackState state;
        bassCellStep(m, state);
        EXPECT_EQ(state.bassTrack.toByteArray(), QByteArray(bass)) << m;
    }
}

TEST(Accompaniment, EmptyRunGivesHeadersOnly) {
    PlaybackState state;
    EXPECT_EQ(assembleTracks({}, state).toString(),
              QStringLiteral("0030:\r\n\r\n1071:\r\n\r\n9000:\r\n9000:\r\n9000:\r\n"));
}

TEST(Accompaniment, DrumLinesAreCutButNeverPadded) {
    PlaybackState state;
    CompressedBytes melody;
    state.noteCell = QStringLiteral("40");
    bassCellStep(64, state);
    melodyCellsStep(melody, state);
    drumStep(state);
    for (int i = 0; i < 4; ++i)
        pauseCellsStep(melody, state);
    EXPECT_EQ(melody.size(), 28);
    const QStringList lines =
        assembleTracks(melody, state).toString().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[4], QStringLiteral("9000:24......24......24......"));
    EXPECT_EQ(lines[5], QStringLiteral("9000:........26..............26"));
    EXPECT_EQ(lines[6], QStringLiteral("9000:....2a......2a......2a.."));
}

// Pauses heard: a melody of tones and pauses on the real services, the speaker's tones on a
// private PulseAudio server, recorded back from its null sink's monitor. A pause lasts its
// frames on the tones' timeline, not the time the thread slept through it (which wakes a
// millisecond or two late), so the melody keeps its span: each tone starts where the sum of
// the tones and pauses before it says.

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/audio/tone_generator.h"
#include "platform/realtime/realtime_sound_services.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <cstdio>

namespace ruvo {
namespace {

using testing::MonitorRecording;
using testing::PulseServer;

constexpr int kRate = MonitorRecording::kRate;

double ms(double frames) {
    return frames * 1000.0 / kRate;
}

TEST(HeardPauses, EachToneStartsWhereTheTonesAndPausesBeforeItEnd) {
    PulseServer server;
    ASSERT_TRUE(server.started()) << "the private PulseAudio server did not start";
    server.useInThisProcess();
    MonitorRecording recording(server);
    ASSERT_TRUE(recording.waitUntilRecording());
    AudioOutput output(QStringLiteral("pulse"));
    AudioToneSink speaker(output);
    RealtimeSoundServices services(&speaker);
    ASSERT_TRUE(output.ensureOpen());

    // tones of 120 ms with pauses of 40, 60 and 25 ms between them; two pauses in a row once
    struct Step {
        int toneMs;
        int pauseMs;
    };
    std::vector<Step> melody;
    for (int i = 0; i < 15; ++i)
        melody.push_back({120, i % 3 == 0 ? 40 : i % 3 == 1 ? 60 : 25});
    for (const Step &step : melody) {
        services.tone(440, step.toneMs);
        services.sleep(step.pauseMs);
        if (&step == &melody[7])
            services.sleep(10);
    }
    services.tone(440, 120);
    QThread::msleep(300); // the last tone on its way to the sink
    const std::vector<float> samples = recording.stop();

    // 2 % of the tone's level; a dip shorter than 8 samples is a zero crossing of the wave.
    // Every tone starts with the same fade, so onsets measured at one level are exact apart.
    const auto spans = testing::soundSpans(samples, ToneGenerator::kLevel / 50, 8);
    ASSERT_EQ(spans.size(), melody.size() + 1) << testing::spansText(spans, kRate);
    std::vector<double> excess; // each tone's start after the one before, less tone and pause
    double expectedMs = 0.0;
    for (std::size_t i = 0; i < melody.size(); ++i) {
        const int pauseMs = melody[i].pauseMs + (i == 7 ? 10 : 0);
        expectedMs += melody[i].toneMs + pauseMs;
        excess.push_back(ms(static_cast<double>(spans[i + 1].begin - spans[i].begin)) -
                         melody[i].toneMs - pauseMs);
    }
    const double drift =
        ms(static_cast<double>(spans.back().begin - spans.front().begin)) - expectedMs;
    std::vector<double> sorted = excess;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("a pause lasts its length %+.2f ms (median; %+.2f to %+.2f); the last tone starts "
                "%+.2f ms from the sum of the %zu tones and pauses before it\n",
                median, sorted.front(), sorted.back(), drift, melody.size());
    // Placed on the timeline, a pause is its length to the frame (a frame is 0.02 ms); one
    // slept through was 0.15 to 0.46 ms longer here, 1 to 2.6 ms in ruvo-cli's melody run. A
    // tone that a busy machine hands over late is placed late (3.4 ms once, under a parallel
    // build): the median holds the rule, and the drift (the sum of the excesses) less the two
    // latest hand-overs a tenth of a millisecond a pause, which a pause a little too long
    // every time still breaks.
    EXPECT_LT(std::abs(median), 0.1) << "a pause is heard longer than its length";
    const double lateHandOvers = sorted[sorted.size() - 1] + sorted[sorted.size() - 2];
    EXPECT_LT(std::abs(drift - std::max(0.0, lateHandOvers)),
              0.1 * static_cast<double>(melody.size()))
        << "the melody's tones drift from their times";
}

} // namespace
} // namespace ruvo

// The audio output's timeline rendered offline: the stream's mixer run with callback times the
// test chooses, as a sink would call it (regular, some late, a burst at the start, a stall).
// Nothing here is timed by the machine's clock.

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_timeline.h"
#include "platform/audio/tone_generator.h"
#include "support/signal_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ruvo {
namespace {

constexpr int kRate = 48000;
constexpr int kCallbackFrames = 128;
constexpr std::int64_t kLead = kCallbackFrames + 96;
constexpr std::int64_t kMs = 1'000'000;     // nanoseconds
constexpr std::int64_t kStart = 1000 * kMs; // when the stream starts, on the steady clock

std::int64_t nsOfFrames(std::int64_t frames) {
    return frames * 1'000'000'000 / kRate;
}

/// A stream driven offline: callbacks of kCallbackFrames frames, each when the sink would call
/// it (after `queueFrames` frames of prefill at once, then as the sink consumes), late by what
/// `lateness` says for callback k. Between callbacks, the `caller` runs with the time.
class OfflineStream {
public:
    explicit OfflineStream(std::function<std::int64_t(int)> lateness = {},
                           std::int64_t queueFrames = 2 * kCallbackFrames)
        : m_lateness(std::move(lateness)), m_queueFrames(queueFrames) {
        m_mixer.setLeadFrames(kLead);
    }

    AudioMixer &mixer() { return m_mixer; }
    const AudioTimeline &timeline() const { return m_mixer.timeline(); }
    const std::vector<float> &left() const { return m_left; }

    /// The steady time of the next callback.
    std::int64_t nextCallbackNs() const {
        const std::int64_t played = std::max<std::int64_t>(0, m_frame - m_queueFrames);
        const std::int64_t late = m_lateness ? m_lateness(m_callbacks) : 0;
        return std::max(m_lastNs, kStart + nsOfFrames(played) + late);
    }

    /// Runs callbacks until the steady time `untilNs`; `caller` runs before each one with the
    /// time that has come (it may hand over work stamped with that time).
    void runUntil(std::int64_t untilNs) {
        while (nextCallbackNs() <= untilNs)
            callback();
    }

    void callback() {
        const std::int64_t now = nextCallbackNs();
        std::vector<float> block(2 * kCallbackFrames);
        m_mixer.mix(block.data(), kCallbackFrames, kRate, now);
        for (int i = 0; i < kCallbackFrames; ++i)
            m_left.push_back(block[2 * static_cast<std::size_t>(i)]);
        m_frame += kCallbackFrames;
        m_lastNs = now;
        ++m_callbacks;
    }

private:
    AudioMixer m_mixer;
    std::function<std::int64_t(int)> m_lateness;
    std::int64_t m_queueFrames;
    std::int64_t m_frame = 0;
    std::int64_t m_lastNs = 0;
    int m_callbacks = 0;
    std::vector<float> m_left;
};

TEST(AudioTimeline, EveryCallbackRendersAtOrBeforeTheFrameDueAtItsStart) {
    struct Case {
        const char *name;
        std::function<std::int64_t(int)> lateness;
    };
    const std::vector<Case> cases{
        {"on time", {}},
        {"every third late by 2 ms", [](int k) { return k % 3 == 0 ? 2 * kMs : 0; }},
        {"late by up to 4 ms, varying", [](int k) { return (k * 7919 % 400) * kMs / 100; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OfflineStream stream(c.lateness);
        std::int64_t worstLead = std::numeric_limits<std::int64_t>::min();
        for (int k = 0; k < 2000; ++k) {
            const std::int64_t now = stream.nextCallbackNs();
            const std::int64_t first = stream.timeline().renderedFrames();
            stream.callback();
            worstLead = std::max(worstLead, first - stream.timeline().frameAt(now));
        }
        EXPECT_LE(worstLead, 0) << "a callback rendered ahead of the frame due";
        // The origin is the earliest callbacks' (the prefill at the start), risen at most by
        // kRisePpm since the last one as early.
        const std::int64_t earliest = kStart - nsOfFrames(2 * kCallbackFrames);
        EXPECT_GE(stream.timeline().originNs(), earliest - 1); // ns rounding
        EXPECT_LE(stream.timeline().originNs(), earliest + kMs / 5);
    }
}

TEST(AudioTimeline, TheSinkStartingLateAfterThePrefillSetsTheOrigin) {
    // The queue is filled at once; the sink starts to play 26 ms later.
    OfflineStream stream([](int k) { return k >= 2 ? 26 * kMs : 0; });
    for (int k = 0; k < 100; ++k)
        stream.callback();
    EXPECT_NEAR(static_cast<double>(stream.timeline().originNs()),
                static_cast<double>(kStart + 26 * kMs - nsOfFrames(2 * kCallbackFrames)), 1.0);
}

TEST(AudioTimeline, AfterAStallTheOriginMovesOn) {
    // The sink stops pulling for 100 ms after callback 500.
    OfflineStream stream([](int k) { return k >= 500 ? 100 * kMs : 0; });
    for (int k = 0; k < 1000; ++k)
        stream.callback();
    const std::int64_t before = kStart - nsOfFrames(2 * kCallbackFrames);
    EXPECT_NEAR(static_cast<double>(stream.timeline().originNs()),
                static_cast<double>(before + 100 * kMs), 1.0);
}

/// A caller of the speaker: asks for each tone at once when the one before has returned (as
/// the tone sink returns: at the end's due time, never before the tone's duration), after
/// `workNs` of its own work, or after the pause that follows the tone.
struct ToneStep {
    int hz;
    int ms;
    int pauseMsAfter = 0;
};

struct PlacedTone {
    std::int64_t askedNs;
    std::int64_t start;
    std::int64_t frames;
};

std::vector<PlacedTone> playOffline(OfflineStream &stream, const std::vector<ToneStep> &steps,
                                    std::int64_t workNs) {
    auto generator = std::make_shared<ToneGenerator>();
    stream.mixer().addSource(generator);
    stream.runUntil(kStart + 50 * kMs); // the stream settles
    std::vector<PlacedTone> placed;
    std::int64_t now = kStart + 50 * kMs + 123'456;
    for (const ToneStep &step : steps) {
        const std::int64_t frames = std::int64_t{step.ms} * kRate / 1000;
        const std::uint64_t seq = generator->start(step.hz, frames, kRate, now);
        EXPECT_NE(seq, 0u);
        while (generator->begun() < seq)
            stream.callback();
        const std::int64_t returnAt =
            std::max(now + step.ms * kMs, generator->endDueNs(seq, stream.timeline(), kLead));
        placed.push_back({now, generator->startFrame(seq), frames});
        now = returnAt + workNs + step.pauseMsAfter * kMs;
        stream.runUntil(now);
    }
    stream.runUntil(now + 100 * kMs);
    return placed;
}

TEST(ToneTimeline, TonesAskedForBackToBackAbutInTheRender) {
    const std::vector<ToneStep> melody{{440, 250}, {660, 125}, {523, 250}, {392, 500},
                                       {880, 60},  {330, 250}, {440, 125}};
    struct Case {
        const char *name;
        std::int64_t workNs;
        std::function<std::int64_t(int)> lateness;
    };
    const std::vector<Case> cases{
        {"no work between tones", 0, {}},
        // Each call lasts at least its tone, so the caller's work between two calls adds up:
        // the tones abut while it stays below the lead's room beyond one callback (2 ms).
        {"0.25 ms of work between tones", 250'000, {}},
        {"late callbacks", 200'000, [](int k) { return (k * 7919 % 300) * kMs / 100; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OfflineStream stream(c.lateness);
        const std::vector<PlacedTone> placed = playOffline(stream, melody, c.workNs);
        ASSERT_EQ(placed.size(), melody.size());
        for (std::size_t i = 1; i < placed.size(); ++i)
            EXPECT_EQ(placed[i].start, placed[i - 1].start + placed[i - 1].frames)
                << "tone " << i << " does not start at the last one's end";
        // In the samples: one sound from the first tone's start to the last one's end, with no
        // frame of silence between (the fades meet at the joins), and each tone's pitch.
        const std::vector<float> &left = stream.left();
        const auto spans = testing::soundSpans(left, 1e-7f, 3);
        ASSERT_EQ(spans.size(), 1u) << testing::spansText(spans, kRate);
        const auto first = static_cast<std::size_t>(placed.front().start);
        const auto last = static_cast<std::size_t>(placed.back().start + placed.back().frames);
        EXPECT_NEAR(static_cast<double>(spans[0].begin), static_cast<double>(first), 1.0);
        EXPECT_NEAR(static_cast<double>(spans[0].end), static_cast<double>(last), 1.0);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto begin = static_cast<std::size_t>(placed[i].start) + kRate / 100;
            const auto end =
                static_cast<std::size_t>(placed[i].start + placed[i].frames) - kRate / 100;
            EXPECT_NEAR(testing::strongestFrequency(left, {begin, end}, kRate, 200, 1000),
                        melody[i].hz, 2.0)
                << "tone " << i;
        }
        // No click at a join: no step between two samples there larger than inside a tone.
        float steadyStep = 0.0f;
        for (std::size_t n = first + kRate / 50; n < first + kRate / 10; ++n)
            steadyStep = std::max(steadyStep, std::abs(left[n + 1] - left[n]));
        for (std::size_t i = 1; i < placed.size(); ++i) {
            const auto join = static_cast<std::size_t>(placed[i].start);
            for (std::size_t n = join - kRate / 1000; n < join + kRate / 1000; ++n)
                EXPECT_LE(std::abs(left[n + 1] - left[n]), steadyStep) << "at join " << i;
        }
    }
}

TEST(ToneTimeline, ATonePlacedAfterAPauseStartsOneLatencyAfterItWasAskedFor) {
    OfflineStream stream([](int k) { return k % 5 == 0 ? kMs : 0; });
    const std::vector<PlacedTone> placed =
        playOffline(stream, {{440, 100, 40}, {660, 100, 7}, {880, 100}}, 0);
    ASSERT_EQ(placed.size(), 3u);
    for (const PlacedTone &tone : placed)
        EXPECT_EQ(tone.start, stream.timeline().frameAt(tone.askedNs) + kLead);
    // The pause is heard as silence of its length.
    EXPECT_NEAR(placed[1].start - (placed[0].start + placed[0].frames), 40 * kRate / 1000, 1);
    EXPECT_NEAR(placed[2].start - (placed[1].start + placed[1].frames), 7 * kRate / 1000, 1);
}

} // namespace
} // namespace ruvo

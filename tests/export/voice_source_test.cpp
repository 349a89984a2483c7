// The sung voice as a source of the mix, rendered ahead on its own thread: the export's pace
// waits for every frame, the live pace takes what is ready and never waits; both give the same
// song (the same syllables spoken once) and say when it has ended.

#include "export/voice_source.h"
#include "platform/espeak/espeak_speech_sounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace ruvo::testing {
namespace {

constexpr int kRate = 48000;

std::vector<SungNote> twoNotes() {
    return {{100, 300, 440.0, QStringLiteral("ма"), true, false},
            {400, 600, 330.0, QStringLiteral("ма"), false, true}};
}

/// The song pulled block by block at `pace`, until the source says it has ended (at most
/// `blocks` blocks); stereo frames.
std::vector<float> pulled(SpeechSounds &speech, SungVoiceSource::Pace pace, int blocks,
                          bool *ended) {
    const std::int64_t last = kRate;
    SungVoiceSource source(
        std::make_unique<SungVoice>(twoNotes(), speech, SpeakingVoice::High, kRate), last, pace);
    std::vector<float> song;
    std::vector<float> block(2 * 256);
    for (int i = 0; i < blocks && !source.finished(); ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        AudioBlock audio;
        audio.out = block.data();
        audio.frames = 256;
        audio.sampleRate = kRate;
        audio.firstFrame = static_cast<std::int64_t>(i) * 256;
        const auto started = std::chrono::steady_clock::now();
        source.render(audio);
        if (pace == SungVoiceSource::Pace::TakeWhatIsReady)
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(20))
                << "the live pace waited";
        song.insert(song.end(), block.begin(), block.end());
        if (pace == SungVoiceSource::Pace::TakeWhatIsReady)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    *ended = source.finished();
    return song;
}

double energy(const std::vector<float> &samples) {
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return sum;
}

TEST(SungVoiceSource, BothPacesGiveTheSongAndEndAfterIt) {
    EspeakSpeechSounds speech;
    if (!speech.isAvailable())
        GTEST_SKIP() << speech.errorText().toStdString();
    bool exportEnded = false;
    const std::vector<float> exported =
        pulled(speech, SungVoiceSource::Pace::WaitForFrames, 400, &exportEnded);
    EXPECT_TRUE(exportEnded);
    // a second of song and one block more to meet its end
    EXPECT_LE(exported.size(), static_cast<std::size_t>(2 * (kRate + 2 * 256)));
    EXPECT_GT(energy(exported), 1.0);
    bool liveEnded = false;
    const std::vector<float> live =
        pulled(speech, SungVoiceSource::Pace::TakeWhatIsReady, 4000, &liveEnded);
    EXPECT_TRUE(liveEnded);
    // the live pace plays silence while the thread is not ready and goes on where it was:
    // the same song, later at most
    EXPECT_NEAR(energy(live), energy(exported), 1e-6 * energy(exported));
}

} // namespace
} // namespace ruvo::testing

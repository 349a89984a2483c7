#pragma once
// The sung voice as one more source of the mix that the live output and the exports pull
// from. Its syllables are spoken and re-sung on a thread of its own, ahead of the mix, so that
// the audio callback only copies samples: it never waits for the speech synthesizer.

#include "export/block_queue.h"
#include "platform/audio/audio_source.h"
#include "voice/sung_voice.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ruvo {

class SungVoiceSource final : public AudioSource {
public:
    /// How the mix takes the voice's frames: an export waits for each, the live output's
    /// callback takes what is ready and plays silence for what is not.
    enum class Pace { WaitForFrames, TakeWhatIsReady };

    /// Starts the thread that renders `voice` from its start up to `lastFrame`; throws
    /// std::system_error when the system gives no thread.
    SungVoiceSource(std::unique_ptr<SungVoice> voice, std::int64_t lastFrame, Pace pace);
    ~SungVoiceSource() override;
    SungVoiceSource(const SungVoiceSource &) = delete;
    SungVoiceSource &operator=(const SungVoiceSource &) = delete;

    /// Adds the voice's next frames to both channels of `block`: the blocks follow each other
    /// from the voice's start; silence past its end.
    void render(const AudioBlock &block) override;

    /// True once the thread has rendered the last frame and the mix has taken it.
    bool finished() const { return m_finished.load(); }
    /// The voice's frames the mix has taken so far: where the song stands as it is heard.
    std::int64_t framesGiven() const { return m_given.load(); }
    /// The voice's frame the mix's first frame is (where the voice was started).
    std::int64_t startFrame() const { return m_startFrame; }

    /// Frames a block of the thread holds.
    static constexpr int kBlockFrames = 1024;

private:
    void run(std::int64_t lastFrame);

    std::unique_ptr<SungVoice> m_voice; ///< used by the thread alone once it runs
    Pace m_pace;
    std::int64_t m_startFrame;
    BlockQueue<std::vector<float>> m_blocks;
    std::vector<float> m_current;
    std::size_t m_at = 0;
    bool m_ended = false;
    std::atomic<bool> m_renderedAll{false}; ///< the thread has queued its last block
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_given{0};
    std::thread m_thread;
};

} // namespace ruvo

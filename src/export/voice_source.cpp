#include "export/voice_source.h"

#include <algorithm>

namespace ruvo {

namespace {

/// Blocks the thread renders ahead: about a third of a second, more than any audio callback's
/// buffer, so that the live output never waits on a syllable being spoken.
constexpr std::size_t kBlocksAhead = 16;

} // namespace

SungVoiceSource::SungVoiceSource(std::unique_ptr<SungVoice> voice, std::int64_t lastFrame,
                                 Pace pace)
    : m_voice(std::move(voice)), m_pace(pace), m_startFrame(m_voice->position()),
      m_blocks(kBlocksAhead) {
    m_thread = std::thread([this, lastFrame] { run(lastFrame); });
}

SungVoiceSource::~SungVoiceSource() {
    m_blocks.close();
    m_thread.join();
}

void SungVoiceSource::run(std::int64_t lastFrame) {
    while (m_voice->position() < lastFrame) {
        const auto frames =
            static_cast<int>(std::min<std::int64_t>(kBlockFrames, lastFrame - m_voice->position()));
        std::vector<float> block(static_cast<std::size_t>(frames), 0.0f);
        m_voice->render(block.data(), frames);
        if (!m_blocks.push(std::move(block)))
            return; // the mix is done with it
    }
    m_renderedAll.store(true);
    m_blocks.finish();
}

void SungVoiceSource::render(const AudioBlock &block) {
    float *out = block.out;
    auto wanted = static_cast<std::size_t>(block.frames);
    while (wanted > 0 && !m_ended) {
        if (m_at == m_current.size()) {
            // read before the queue: a last block queued before it was set is still found
            const bool renderedAll = m_renderedAll.load();
            auto next = m_pace == Pace::WaitForFrames ? m_blocks.pop() : m_blocks.tryPop();
            if (!next) {
                // past the end, or (live) not ready yet: silence for now
                if (m_pace == Pace::WaitForFrames || renderedAll) {
                    m_ended = true;
                    m_finished.store(true);
                }
                return;
            }
            m_current = std::move(*next);
            m_at = 0;
            if (m_current.empty()) {
                continue;
            }
        }
        const std::size_t n = std::min(wanted, m_current.size() - m_at);
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] += m_current[m_at + i];
            out[2 * i + 1] += m_current[m_at + i];
        }
        out += 2 * n;
        m_at += n;
        wanted -= n;
        m_given.fetch_add(static_cast<std::int64_t>(n));
    }
}

} // namespace ruvo

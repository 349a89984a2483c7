/*
 * Writes a render's samples to a temporary file and keeps in memory a list of its blocks, each
 * with its length, peak and tail flag. append() gathers samples and writes them in large pieces;
 * replay() writes what is left, rewinds and reads the samples back in the listed block lengths.
 * Both move the same file position, so the appends come first.
 */
#include "export/render_spool.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace ruvo {

namespace {

/// Samples written or read at a time: 512 KiB, large enough that the calls cost nothing beside
/// the copies, small beside the rest of an export's memory.
constexpr std::size_t kPieceSamples = std::size_t(1) << 17;

} // namespace

bool RenderSpool::open(Problem *error) {
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/ruvo-render-XXXXXX.f32"));
    if (m_file.open())
        return true;
    *error = Problem(Problem::Kind::SpoolNotMade, QDir::tempPath()).because(problem());
    return false;
}

bool RenderSpool::append(const float *frames, std::int64_t count, bool tail) {
    const std::size_t samples = static_cast<std::size_t>(count) * 2;
    // The peak is taken now, so replay() can find the end of the tail without scanning samples.
    m_blocks.push_back({count, peakOf(frames, samples), tail});
    m_frames += count;
    // written before it outgrows its piece, so that its room is one piece
    if (m_pending.size() + samples > kPieceSamples && !m_pending.empty() && !flush())
        return false;
    // A block larger than a piece gets the room it needs and is written whole by a later flush.
    m_pending.reserve(std::max(kPieceSamples, samples));
    m_pending.insert(m_pending.end(), frames, frames + samples);
    return true;
}

bool RenderSpool::flush() {
    const qint64 bytes = static_cast<qint64>(m_pending.size()) * qint64{sizeof(float)};
    // Cleared first, so that a value left by an earlier call is not taken for this write's reason.
    errno = 0;
    const bool ok =
        m_file.write(reinterpret_cast<const char *>(m_pending.data()), bytes) == bytes &&
        m_file.flush();
    // the system's reason, which Qt's message loses
    if (!ok && errno != 0 && m_systemError == 0)
        m_systemError = errno;
    m_pending.clear();
    return ok;
}

Problem RenderSpool::problem() const {
    return m_systemError != 0 ? Problem::system(m_systemError)
                              : Problem::text(m_file.errorString());
}

// The pointer leads into m_read and holds only until the next call, which may move or replace the
// samples.
const float *RenderSpool::readFrames(std::int64_t count) {
    const std::size_t samples = static_cast<std::size_t>(count) * 2;
    if (m_readAt + samples > m_read.size()) {
        // keep what is left and read the next piece after it
        m_read.erase(m_read.begin(), m_read.begin() + static_cast<std::ptrdiff_t>(m_readAt));
        m_readAt = 0;
        const std::size_t kept = m_read.size();
        // With 1000 samples left and 4096 asked for, 3096 are missing, but a full piece of 131072
        // is read.
        const std::size_t wanted = std::max(samples - kept, kPieceSamples);
        m_read.resize(kept + wanted);
        const qint64 got = m_file.read(reinterpret_cast<char *>(m_read.data() + kept),
                                       static_cast<qint64>(wanted) * qint64{sizeof(float)});
        if (got < 0)
            return nullptr;
        // A short read is normal near the end of the file; it fails only if the block itself is
        // incomplete.
        m_read.resize(kept + static_cast<std::size_t>(got) / sizeof(float));
        if (m_read.size() < samples)
            return nullptr;
    }
    const float *frames = m_read.data() + m_readAt;
    m_readAt += samples;
    return frames;
}

bool RenderSpool::replay(FrameSink &sink, float tailFloor,
                         const std::function<void(double)> &progress,
                         const std::function<bool()> &cancelled) {
    // Set ahead so that a failed flush or seek counts as the file's failure; cleared after them,
    // so a sink's refusal or a cancel does not.
    m_readFailed = true;
    if ((!m_pending.empty() && !flush()) || !m_file.seek(0))
        return false;
    m_readFailed = false;
    std::int64_t done = 0;
    double lastReported = 0.0;
    bool inTail = false;
    for (const Block &block : m_blocks) {
        if (cancelled && cancelled())
            return false;
        const float *frames = readFrames(block.frames);
        if (!frames) {
            m_readFailed = true;
            return false;
        }
        if (block.tail && !inTail) {
            sink.beginTail();
            inTail = true;
        }
        if (!sink.write(frames, block.frames))
            return false;
        done += block.frames;
        const double part = static_cast<double>(done) / static_cast<double>(m_frames);
        if (progress && (part - lastReported >= 0.01 || done == m_frames)) {
            progress(part);
            lastReported = part;
        }
        // Tested after the write, so the first quiet tail block is still handed over. Quiet blocks
        // before the tail do not end the replay.
        if (block.tail && block.peak < tailFloor)
            break;
    }
    // Stopping early in the tail leaves the last report below 1.
    if (progress && lastReported < 1.0)
        progress(1.0);
    return true;
}

} // namespace ruvo

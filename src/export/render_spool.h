#pragma once
// A render kept for its second pass: the export measures a render's loudness and then writes it
// at the gain the measurement asks for. The frames wait in a temporary file, as the floats they
// were rendered as, with the blocks the render handed over, so the second pass hands its sink
// the same blocks a second render would, without rendering again.

#include "export/offline_render.h"

#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <functional>
#include <vector>

namespace ruvo {

class RenderSpool {
public:
    /// Opens the temporary file; false with `error` set when it cannot be made.
    bool open(Problem *error);

    /// Keeps a block of `count` stereo frames; `tail`: a block of the release tail. False when
    /// the file fails.
    bool append(const float *frames, std::int64_t count, bool tail);

    /// Hands the kept blocks to `sink` in order, as the render did, up to the first block of
    /// the tail that stays below `tailFloor`. Reports its progress from 0 to 1 and stops when
    /// `cancelled` says so. False when the sink or the file fails, or on the cancel.
    bool replay(FrameSink &sink, float tailFloor, const std::function<void(double)> &progress,
                const std::function<bool()> &cancelled);

    /// True when the last replay failed at reading the file (not at the sink).
    bool readFailed() const { return m_readFailed; }
    /// Why the file failed.
    /// Why the temporary file failed: the system's reason where it is known, else Qt's words
    /// (whose message of a write cut short at the file size limit is "Unknown error").
    Problem problem() const;

private:
    struct Block {
        std::int64_t frames;
        float peak;
        bool tail;
    };

    bool flush();
    /// The next `count` frames from the file, or null when it fails.
    const float *readFrames(std::int64_t count);

    QTemporaryFile m_file;
    std::vector<Block> m_blocks;
    std::int64_t m_frames = 0;
    std::vector<float> m_pending; ///< written in large pieces
    std::vector<float> m_read;
    std::size_t m_readAt = 0;
    bool m_readFailed = false;
    int m_systemError = 0; ///< errno of the first write that failed
};

} // namespace ruvo

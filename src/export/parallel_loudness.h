#pragma once
// The loudness of a render measured while it renders, on threads of its own: the integrated
// loudness on one (it follows the whole render in order), the true peak second by second on
// several at once (its oversampling costs the most). The figures are those of one
// LoudnessMeter given the same frames. Where the system gives fewer threads, fewer measure; where
// it gives none, the caller's thread measures as it adds.

#include "export/block_queue.h"
#include "export/loudness_meter.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ruvo {

class ParallelLoudness {
public:
    /// Measures interleaved stereo at `sampleRate` Hz with `peakThreads` threads for the true
    /// peak (at least 1).
    ParallelLoudness(int sampleRate, int peakThreads);
    ~ParallelLoudness();
    ParallelLoudness(const ParallelLoudness &) = delete;
    ParallelLoudness &operator=(const ParallelLoudness &) = delete;

    /// Adds `frames` stereo frames from `samples` (copied).
    void add(const float *samples, long frames);

    /// Waits until everything added is measured; the figures below are valid after it.
    void finish();

    double integratedLufs() const { return m_lufs; }
    double truePeakDbtp() const { return m_truePeakDbtp; }

private:
    /// A second of the render, after the frames before it that the true peak needs.
    struct Part {
        std::vector<float> samples;
        long preRollFrames = 0;
        long frames() const { return static_cast<long>(samples.size() / 2) - preRollFrames; }
    };
    using SharedPart = std::shared_ptr<const Part>;
    /// Parts the threads are done with, for the next ones: no memory is asked for while the
    /// render runs.
    struct Pool {
        std::mutex mutex;
        std::vector<std::unique_ptr<Part>> parts;
    };

    std::shared_ptr<Part> newPart();
    void startThreads();
    /// Measures `part` on the caller's thread for what no thread of its own measures.
    void measureHere(const Part &part);
    void send();
    void measureLoudness();
    void measurePeaks(double *peak);

    int m_rate;
    long m_partFrames;
    std::shared_ptr<Pool> m_pool = std::make_shared<Pool>();
    std::shared_ptr<Part> m_filling;
    BlockQueue<SharedPart> m_forLoudness;
    BlockQueue<SharedPart> m_forPeaks;
    LoudnessMeter m_loudness;
    std::vector<double> m_peaks; ///< one for each peak thread
    std::vector<std::thread> m_threads;
    bool m_loudnessOnThread = false;
    bool m_peaksOnThreads = false;
    std::optional<PartPeakMeter> m_ownPeaks; ///< the caller's, when no peak thread started
    bool m_finished = false;
    double m_lufs = 0.0;
    double m_truePeakDbtp = 0.0;
};

} // namespace ruvo

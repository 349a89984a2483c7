/*
 * Cuts incoming stereo into parts of one second and queues each for the loudness thread and for
 * the peak threads, where these started. add() fills a part, send() passes it on and begins the
 * next, and finish() sends the remainder, joins the threads and works out both figures. The
 * threads write their results without a lock, since the caller reads them only after the joins;
 * the pool of used parts has a mutex.
 */
#include "export/parallel_loudness.h"

#include <algorithm>
#include <system_error>

namespace ruvo {

namespace {

/// Parts queued for each thread: a few seconds of sound.
constexpr std::size_t kQueuedParts = 8;

} // namespace

ParallelLoudness::ParallelLoudness(int sampleRate, int peakThreads)
    : m_rate(sampleRate), m_partFrames(sampleRate), m_forLoudness(kQueuedParts),
      m_forPeaks(kQueuedParts * static_cast<std::size_t>(std::max(1, peakThreads))),
      m_loudness(sampleRate, LoudnessMeter::Measures::LoudnessOnly),
      m_peaks(static_cast<std::size_t>(std::max(1, peakThreads)), 0.0) {
    m_filling = newPart();
    startThreads();
}

void ParallelLoudness::startThreads() {
    // What the system refuses (a thread limit, no room for a stack) the caller's thread
    // measures: the figures are the same, only later.
    try {
        m_threads.emplace_back([this] { measureLoudness(); });
    } catch (const std::system_error &) {
        // No peak thread is tried after this, so the caller's thread needs a peak meter too.
        m_ownPeaks.emplace(m_rate);
        return;
    }
    m_loudnessOnThread = true;
    // Each thread writes its own element, and the vector is not resized later, so the pointers
    // stay valid. Elements without a thread stay 0.0 and leave the maximum alone.
    for (double &peak : m_peaks) {
        try {
            m_threads.emplace_back([this, &peak] { measurePeaks(&peak); });
        } catch (const std::system_error &) {
            break;
        }
        m_peaksOnThreads = true;
    }
    if (!m_peaksOnThreads)
        m_ownPeaks.emplace(m_rate);
}

void ParallelLoudness::measureHere(const Part &part) {
    // The pre-roll is skipped: the meter had those frames with the part before and would count
    // them twice.
    if (!m_loudnessOnThread)
        m_loudness.add(part.samples.data() + 2 * part.preRollFrames, part.frames());
    if (!m_peaksOnThreads)
        m_peaks.front() =
            std::max(m_peaks.front(), m_ownPeaks->peakOf(part.samples.data(), part.preRollFrames,
                                                         part.frames(), m_peaks.front()));
}

ParallelLoudness::~ParallelLoudness() {
    m_forLoudness.close();
    m_forPeaks.close();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ParallelLoudness::add(const float *samples, long frames) {
    while (frames > 0) {
        // At 48000 Hz, 3000 frames added to a part holding 47000 are split: 1000 complete it and
        // 2000 go into the next.
        const long room = m_partFrames - m_filling->frames();
        const long n = std::min(room, frames);
        m_filling->samples.insert(m_filling->samples.end(), samples, samples + 2 * n);
        samples += 2 * n;
        frames -= n;
        if (m_filling->frames() == m_partFrames)
            send();
    }
}

std::shared_ptr<ParallelLoudness::Part> ParallelLoudness::newPart() {
    std::unique_ptr<Part> part;
    {
        std::lock_guard lock(m_pool->mutex);
        if (!m_pool->parts.empty()) {
            part = std::move(m_pool->parts.back());
            m_pool->parts.pop_back();
        }
    }
    if (!part)
        part = std::make_unique<Part>();
    part->samples.clear();
    part->preRollFrames = 0;
    // The deleter returns the part to the pool on whichever thread drops it last; its copy of the
    // pool pointer keeps the pool alive until then.
    return {part.release(), [pool = m_pool](Part *done) {
                std::lock_guard lock(pool->mutex);
                pool->parts.emplace_back(done);
            }};
}

/// Hands the part being filled to the threads and starts the next with its pre-roll.
void ParallelLoudness::send() {
    std::shared_ptr<Part> next = newPart();
    const long preRoll = std::min<long>(kTruePeakPreRollFrames, m_filling->frames());
    next->preRollFrames = preRoll;
    next->samples.reserve(static_cast<std::size_t>(2 * (preRoll + m_partFrames)));
    // Copied while m_filling still owns the samples; the move below empties it.
    next->samples.assign(m_filling->samples.end() - 2 * preRoll, m_filling->samples.end());
    const SharedPart done = std::move(m_filling);
    m_filling = std::move(next);
    measureHere(*done);
    if (m_loudnessOnThread)
        m_forLoudness.push(done);
    if (m_peaksOnThreads)
        m_forPeaks.push(done);
}

void ParallelLoudness::finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_filling->frames() > 0)
        send();
    m_forLoudness.finish();
    m_forPeaks.finish();
    for (std::thread &thread : m_threads)
        thread.join();
    // Emptied so that the destructor does not join the same threads again, which would throw.
    m_threads.clear();
    m_lufs = m_loudness.integratedLufs();
    m_truePeakDbtp = peakDb(*std::max_element(m_peaks.begin(), m_peaks.end()));
}

void ParallelLoudness::measureLoudness() {
    while (const auto part = m_forLoudness.pop()) {
        const Part &p = **part;
        m_loudness.add(p.samples.data() + 2 * p.preRollFrames, p.frames());
    }
}

void ParallelLoudness::measurePeaks(double *peak) {
    PartPeakMeter meter(m_rate);
    // A part carries its own pre-roll, so it does not matter which peak thread takes it.
    while (const auto part = m_forPeaks.pop()) {
        const Part &p = **part;
        *peak = std::max(*peak, meter.peakOf(p.samples.data(), p.preRollFrames, p.frames(), *peak));
    }
}

} // namespace ruvo

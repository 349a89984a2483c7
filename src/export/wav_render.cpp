#include "export/wav_render.h"

#include "export/offline_render.h"
#include "export/parallel_loudness.h"
#include "export/render_spool.h"
#include "export/synth_render.h"
#include "files/safe_file.h"

#include <QThread>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace ruvo {

namespace {

// libsndfile writes through these callbacks into the Qt device.
sf_count_t deviceLength(void *user) {
    return static_cast<QIODevice *>(user)->size();
}
sf_count_t deviceSeek(sf_count_t offset, int whence, void *user) {
    auto *device = static_cast<QIODevice *>(user);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += device->pos();
    else if (whence == SEEK_END)
        target += device->size();
    return device->seek(target) ? target : -1;
}
sf_count_t deviceRead(void *, sf_count_t, void *) {
    return 0;
}
sf_count_t deviceWrite(const void *data, sf_count_t count, void *user) {
    return static_cast<QIODevice *>(user)->write(static_cast<const char *>(data), count);
}
sf_count_t deviceTell(void *user) {
    return static_cast<QIODevice *>(user)->pos();
}

/// A sample this small is 0 in 16 bits.
constexpr float kZeroIn16Bits = 0.5f / 32768.0f;
/// The release tail ends once a block stays below -80 dB in the file.
constexpr float kTailFloor = 1.0e-4f;
/// The measuring pass follows the tail 40 dB further down: however much gain the writing pass
/// then gets (a quiet render), what it writes of the tail was measured, and what it leaves out
/// lies far below the loudness gate.
constexpr float kMeasuredTailFloor = kTailFloor * 1.0e-2f;
/// A kept render follows the tail further still, for the writing pass: a render measured above
/// the loudness gate (-70 LUFS) gets at most +54 dB, so its tail in the file ends above this.
constexpr float kKeptTailFloor = kTailFloor * 1.0e-3f;
/// The part of the progress that the render takes when the writing pass reads it back.
constexpr double kRenderShare = 0.9;

/// The first pass: its frames are measured (the tail down to kMeasuredTailFloor), and kept for
/// the writing pass when there is a spool.
class MeasuringSink final : public FrameSink {
public:
    MeasuringSink(ParallelLoudness &meter, RenderSpool *spool) : m_meter(meter), m_spool(spool) {}
    bool write(const float *frames, std::int64_t count) override {
        if (m_measuring) {
            m_meter.add(frames, static_cast<long>(count));
            if (m_inTail &&
                peakOf(frames, static_cast<std::size_t>(count) * 2) < kMeasuredTailFloor)
                m_measuring = false;
        }
        if (m_spool && !m_spool->append(frames, count, m_inTail)) {
            m_spoolFailed = true;
            return false;
        }
        return true;
    }
    void beginTail() override { m_inTail = true; }
    bool spoolFailed() const { return m_spoolFailed; }

private:
    ParallelLoudness &m_meter;
    RenderSpool *m_spool;
    bool m_measuring = true;
    bool m_inTail = false;
    bool m_spoolFailed = false;
};

/// Writes stereo frames to the WAV file at a gain, holding back silence until sound follows
/// it, so the file ends with its last sound.
class WavSink final : public FrameSink {
public:
    /// `plainLimitBytes`: the most audio data a plain WAV header may count; 0: the data may
    /// pass it, so the file is RF64 from the start.
    /// Any other format than WAV counts no sizes in 32 bits: its `plainLimitBytes` is 0.
    WavSink(QIODevice &device, int sampleRate, std::uint64_t plainLimitBytes,
            SoundFileFormat format = SoundFileFormat::Wav)
        : m_device(device), m_plainLimitBytes(plainLimitBytes) {
        SF_INFO info{};
        info.samplerate = sampleRate;
        info.channels = 2;
        info.format = sndfileFormatCode(format, plainLimitBytes == 0);
        m_io = {deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};
        m_file = sf_open_virtual(&m_io, SFM_WRITE, &info, &m_device);
        if (m_file && !setEncoderQuality(m_file, format)) {
            sf_close(m_file);
            m_file = nullptr;
        }
        if (m_file)
            sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~WavSink() override {
        if (m_file)
            sf_close(m_file);
    }
    WavSink(const WavSink &) = delete;
    WavSink &operator=(const WavSink &) = delete;

    bool opened() const { return m_file != nullptr; }
    /// libsndfile's words for why the file failed.
    Problem problem() const { return Problem::text(QString::fromLocal8Bit(sf_strerror(m_file))); }

    /// Every frame written from now on is multiplied by `gain`.
    void setGain(float gain) { m_gain = gain; }

    bool write(const float *frames, std::int64_t count) override {
        const std::size_t samples = static_cast<std::size_t>(count) * 2;
        if (m_gain != 1.0f) {
            m_scaled.resize(std::max(m_scaled.size(), samples));
            std::transform(frames, frames + samples, m_scaled.begin(),
                           [this](float sample) { return sample * m_gain; });
            frames = m_scaled.data();
        }
        if (peakOf(frames, samples) < kZeroIn16Bits) {
            m_heldSilence += count;
            return true;
        }
        if (!flushSilence())
            return false;
        return writeFrames(frames, count);
    }

    /// Why the last write failed, when it was not the file's fault.
    const Problem &refusal() const { return m_refusal; }

    bool close() {
        const int result = sf_close(m_file);
        m_file = nullptr;
        return result == 0;
    }

private:
    bool flushSilence() {
        static const std::vector<float> zeros(std::size_t{2} * 4096, 0.0f);
        while (m_heldSilence > 0) {
            const sf_count_t n = std::min<sf_count_t>(m_heldSilence, 4096);
            if (!writeFrames(zeros.data(), n))
                return false;
            m_heldSilence -= n;
        }
        return true;
    }

    /// Writes stereo frames, never more than a plain header can count.
    bool writeFrames(const float *frames, sf_count_t count) {
        const std::uint64_t bytes = std::uint64_t(count) * 2 * sizeof(std::int16_t);
        if (m_plainLimitBytes && m_dataBytes + bytes > m_plainLimitBytes) {
            m_refusal = Problem(Problem::Kind::SoundTooLong);
            return false;
        }
        m_dataBytes += bytes;
        return sf_writef_float(m_file, frames, count) == count;
    }

    QIODevice &m_device;
    std::uint64_t m_plainLimitBytes;
    std::uint64_t m_dataBytes = 0;
    Problem m_refusal;
    SF_VIRTUAL_IO m_io{};
    SNDFILE *m_file = nullptr;
    sf_count_t m_heldSilence = 0;
    float m_gain = 1.0f;
    std::vector<float> m_scaled;
};

/// The most audio data a render of `performance` writes, bytes: to its end, the last step of
/// an auto-composition and the longest release tail, 16-bit stereo.
std::uint64_t mostDataBytes(const Performance &performance, int sampleRate) {
    const std::uint64_t ms = std::uint64_t(performance.endMs) +
                             std::uint64_t(std::max(0, performance.stepMs)) + kMaxTailMs;
    return (ms * std::uint64_t(sampleRate) / 1000 + 1) * 2 * sizeof(std::int16_t);
}

/// Threads that measure the true peak of a render of `frames`: one for every two threads of the
/// synthesizer, at most four and a third of the processors.
int peakThreads(std::int64_t frames, int sampleRate) {
    // one keeps up with two synthesizer threads (it measures some 300 times faster than real
    // time, a thread of the synthesizer renders some 150 times)
    const int forTheSynthesizer = (synthThreadsFor(frames, sampleRate) + 1) / 2;
    return std::clamp(QThread::idealThreadCount() / 3, 1, std::min(4, forTheSynthesizer));
}

/// Maps a pass's progress, 0 to 1, onto `from` to `to` of the whole export.
std::function<void(double)> progressPart(const WavOptions &options, double from, double to) {
    if (!options.progress)
        return {};
    return [&options, from, to](double done) { options.progress(from + done * (to - from)); };
}

/// One pass of the render into `sink`, reporting its progress through `progress`.
bool renderPass(const Performance &performance, FrameSink &sink, const WavOptions &options,
                float tailFloor, const std::function<void(double)> &progress, Problem *error) {
    OfflineRenderer renderer(sink, options.sampleRate, performance, progress, options.cancelled,
                             tailFloor);
    std::optional<VoiceInMix> voice;
    if (options.sung) {
        try {
            voice.emplace(renderer, *options.sung);
        } catch (const std::system_error &) {
            *error = Problem(Problem::Kind::ThreadNotStarted);
            return false;
        }
    }
    bool ok = true;
    // a sung melody is the voice alone; an auto-composition plays beside it
    if (!voice || performance.autoComposition)
        ok = performance.speaker ? renderSpeaker(performance, renderer)
                                 : renderMidi(performance, renderer, options.soundFont,
                                              options.synthThreads, error);
    if (ok && voice)
        ok = renderer.renderUntil(std::max(renderer.frame(), voice->lastFrame()));
    if (!ok && renderer.cancelled())
        *error = Problem(Problem::Kind::Cancelled);
    return ok;
}

/// The first pass: renders the performance, measures the gain that brings it to the export's
/// loudness, and keeps the render in `spool` when there is one (else the writing pass renders
/// again, to the same samples).
bool measureGain(const Performance &performance, const WavOptions &options, RenderSpool *spool,
                 double *gain, Problem *error) {
    ParallelLoudness meter(
        options.sampleRate,
        peakThreads(frameOfMs(performance.endMs, options.sampleRate), options.sampleRate));
    MeasuringSink measuring(meter, spool);
    const float tailFloor = spool ? kKeptTailFloor : kMeasuredTailFloor;
    if (!renderPass(performance, measuring, options, tailFloor,
                    progressPart(options, 0.0, spool ? kRenderShare : 0.5), error)) {
        if (!*error && measuring.spoolFailed())
            *error = Problem(Problem::Kind::SpoolWriteFailed).because(spool->problem());
        return false;
    }
    meter.finish();
    *gain = exportGain(meter.integratedLufs(), meter.truePeakDbtp());
    return true;
}

/// The writing pass into `sink`: the kept render, or a second render.
bool writePass(const Performance &performance, WavSink &sink, const WavOptions &options,
               RenderSpool *spool, float tailFloor, Problem *error) {
    if (!spool)
        return renderPass(performance, sink, options, tailFloor, progressPart(options, 0.5, 1.0),
                          error);
    if (spool->replay(sink, tailFloor, progressPart(options, kRenderShare, 1.0), options.cancelled))
        return true;
    if (options.cancelled && options.cancelled())
        *error = Problem(Problem::Kind::Cancelled);
    else if (spool->readFailed())
        *error = Problem(Problem::Kind::SpoolReadFailed).because(spool->problem());
    return false;
}

} // namespace

bool renderWav(const Performance &performance, QIODevice &out, const WavOptions &options,
               Problem *error) {
    Problem ignored;
    if (!error)
        error = &ignored;
    // a render that fits is rendered once and kept; a longer one (or one with no room for its
    // temporary file) is rendered again for the writing pass
    const std::uint64_t mostBytes = mostDataBytes(performance, options.sampleRate);
    std::optional<RenderSpool> spool;
    Problem noSpool;
    if (mostBytes * 2 <= options.spoolLimitBytes && !spool.emplace().open(&noSpool))
        spool.reset();
    double gain = 1.0;
    if (!measureGain(performance, options, spool ? &*spool : nullptr, &gain, error))
        return false;

    // The render's length is known before it starts: a file that could pass what a plain WAV
    // header counts is RF64 from the first byte.
    const bool rf64 = mostBytes > options.plainWavLimitBytes;
    const bool wav = options.format == SoundFileFormat::Wav;
    WavSink sink(out, options.sampleRate, rf64 || !wav ? 0 : options.plainWavLimitBytes,
                 options.format);
    const auto failed = [&](Problem::Kind kind, const Problem &cause) {
        *error = Problem(kind).because(cause);
        error->detail = soundFileFormatName(options.format);
        return false;
    };
    if (!sink.opened())
        return failed(Problem::Kind::SoundFileNotStarted, sink.problem());
    sink.setGain(static_cast<float>(gain));
    const float tailFloor = static_cast<float>(kTailFloor / gain);
    if (!writePass(performance, sink, options, spool ? &*spool : nullptr, tailFloor, error)) {
        if (!*error && sink.refusal())
            *error = sink.refusal();
        if (!*error)
            return failed(Problem::Kind::SoundFileWriteFailed, files::deviceProblem(out));
        return false;
    }
    if (!sink.close())
        return failed(Problem::Kind::SoundFileNotFinished, files::deviceProblem(out));
    return true;
}

} // namespace ruvo

#include "export/wav_render.h"

#include "export/loudness_meter.h"
#include "platform/audio/tone_generator.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/synth_renderer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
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

float peakOf(const float *samples, std::size_t count) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

/// Where a render pass puts its stereo frames.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    /// False when the frames could not be taken.
    virtual bool write(const float *frames, sf_count_t count) = 0;
};

/// The first pass: its frames are only measured.
class MeasuringSink final : public FrameSink {
public:
    explicit MeasuringSink(LoudnessMeter &meter) : m_meter(meter) {}
    bool write(const float *frames, sf_count_t count) override {
        m_meter.add(frames, static_cast<long>(count));
        return true;
    }

private:
    LoudnessMeter &m_meter;
};

/// Writes stereo frames to the WAV file at a gain, holding back silence until sound follows
/// it, so the file ends with its last sound.
class WavSink final : public FrameSink {
public:
    /// `plainLimitBytes`: the most audio data a plain WAV header may count; 0: the data may
    /// pass it, so the file is RF64 from the start.
    WavSink(QIODevice &device, int sampleRate, std::uint64_t plainLimitBytes)
        : m_device(device), m_plainLimitBytes(plainLimitBytes) {
        SF_INFO info{};
        info.samplerate = sampleRate;
        info.channels = 2;
        info.format = (plainLimitBytes ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
        m_io = {deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};
        m_file = sf_open_virtual(&m_io, SFM_WRITE, &info, &m_device);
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
    QString errorText() const { return QString::fromLocal8Bit(sf_strerror(m_file)); }

    /// Every frame written from now on is multiplied by `gain`.
    void setGain(float gain) { m_gain = gain; }

    bool write(const float *frames, sf_count_t count) override {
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
    const QString &refusal() const { return m_refusal; }

    bool close() {
        const int result = sf_close(m_file);
        m_file = nullptr;
        return result == 0;
    }

private:
    bool flushSilence() {
        static const std::vector<float> zeros(2 * 4096, 0.0f);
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
            m_refusal = QStringLiteral("the sound grew beyond what a WAV file can hold");
            return false;
        }
        m_dataBytes += bytes;
        return sf_writef_float(m_file, frames, count) == count;
    }

    QIODevice &m_device;
    std::uint64_t m_plainLimitBytes;
    std::uint64_t m_dataBytes = 0;
    QString m_refusal;
    SF_VIRTUAL_IO m_io{};
    SNDFILE *m_file = nullptr;
    sf_count_t m_heldSilence = 0;
    float m_gain = 1.0f;
    std::vector<float> m_scaled;
};

/// Renders a performance block by block into the sink; the release tail ends below
/// `tailFloor`.
class OfflineRenderer {
public:
    OfflineRenderer(FrameSink &sink, int sampleRate, const Performance &performance,
                    const std::function<void(double)> &progress,
                    const std::function<bool()> &cancelled, float tailFloor)
        : m_sink(sink), m_rate(sampleRate), m_block(2 * kBlockFrames),
          m_totalFrames(std::max<std::int64_t>(1, frameAt(performance.endMs))),
          m_progress(progress), m_cancelled(cancelled), m_tailFloor(tailFloor) {}

    /// True once the user cancelled the render.
    bool cancelled() const { return m_cancelled && m_cancelled(); }

    std::int64_t frameAt(std::uint32_t ms) const {
        return static_cast<std::int64_t>(ms) * m_rate / 1000;
    }

    /// Renders with `source` up to frame `until`; false when the file fails.
    template <typename Source> bool renderUntil(std::int64_t until, Source &&source) {
        while (m_frame < until) {
            if (cancelled())
                return false;
            const int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, until - m_frame));
            std::fill(m_block.begin(), m_block.end(), 0.0f);
            source(m_block.data(), n);
            if (!m_sink.write(m_block.data(), n))
                return false;
            m_frame += n;
            reportProgress();
        }
        return true;
    }

    /// Renders blocks until one stays below the tail floor, at most `maxFrames`.
    template <typename Source> bool renderTail(std::int64_t maxFrames, Source &&source) {
        const std::int64_t stop = m_frame + maxFrames;
        const int n = m_rate / 20; // 50 ms
        std::vector<float> block(static_cast<std::size_t>(2 * n));
        while (m_frame < stop) {
            if (cancelled())
                return false;
            std::fill(block.begin(), block.end(), 0.0f);
            source(block.data(), n);
            if (!m_sink.write(block.data(), n))
                return false;
            m_frame += n;
            if (peakOf(block.data(), block.size()) < m_tailFloor)
                break;
        }
        return true;
    }

    std::int64_t frame() const { return m_frame; }

private:
    static constexpr int kBlockFrames = 1024;

    void reportProgress() {
        if (!m_progress)
            return;
        const double done = std::min(1.0, static_cast<double>(m_frame) / m_totalFrames);
        if (done - m_lastReported >= 0.01 || done >= 1.0) {
            m_progress(done);
            m_lastReported = done;
        }
    }

    FrameSink &m_sink;
    int m_rate;
    std::vector<float> m_block;
    std::int64_t m_totalFrames;
    const std::function<void(double)> &m_progress;
    const std::function<bool()> &m_cancelled;
    float m_tailFloor;
    std::int64_t m_frame = 0;
    double m_lastReported = 0.0;
};

bool renderSpeaker(const Performance &performance, OfflineRenderer &renderer, int rate) {
    ToneGenerator generator;
    const auto tones = [&](float *out, int frames) { generator.render(out, frames, rate); };
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Tone || event.durationMs <= 0 ||
            !ToneGenerator::canSound(event.hz, rate))
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms), tones))
            return false;
        const std::int64_t frames =
            renderer.frameAt(event.ms + static_cast<std::uint32_t>(event.durationMs)) -
            renderer.frame();
        generator.start(event.hz, frames, rate);
        if (!renderer.renderUntil(renderer.frame() + frames, tones))
            return false;
    }
    return renderer.renderUntil(renderer.frameAt(performance.endMs), tones);
}

/// Every channel's notes released, as when the device is closed at the end of the run.
void releaseEveryNote(SynthRenderer &synth) {
    constexpr std::uint32_t kAllNotesOff = 0x7B;
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        synth.handle(0xB0 | channel | kAllNotesOff << 8);
}

bool renderMidi(const Performance &performance, OfflineRenderer &renderer, int rate,
                const QString &soundFont, QString *error) {
    const QString font = findSoundFont(soundFont);
    if (font.isEmpty()) {
        *error = QStringLiteral("no General MIDI sound font found (install timgm6mb-soundfont)");
        return false;
    }
    SynthRenderer synth(font, rate);
    if (!synth.loaded()) {
        *error = QStringLiteral("the sound font %1 could not be loaded").arg(font);
        return false;
    }
    const auto voices = [&](float *out, int frames) { synth.render(out, frames); };
    for (const PerformanceEvent &event : performance.events) {
        if (event.kind != PerformanceEvent::Midi)
            continue;
        if (!renderer.renderUntil(renderer.frameAt(event.ms), voices))
            return false;
        synth.handle(event.message);
    }
    // the auto-composition's last step lasts one step time
    const std::uint32_t end = performance.endMs + static_cast<std::uint32_t>(performance.stepMs);
    if (!renderer.renderUntil(renderer.frameAt(end), voices))
        return false;
    releaseEveryNote(synth);
    return renderer.renderTail(static_cast<std::int64_t>(kMaxTailMs) * rate / 1000, voices);
}

/// The most audio data a render of `performance` writes, bytes: to its end, the last step of
/// an auto-composition and the longest release tail, 16-bit stereo.
std::uint64_t mostDataBytes(const Performance &performance, int sampleRate) {
    const std::uint64_t ms = std::uint64_t(performance.endMs) +
                             std::uint64_t(std::max(0, performance.stepMs)) + kMaxTailMs;
    return (ms * std::uint64_t(sampleRate) / 1000 + 1) * 2 * sizeof(std::int16_t);
}

/// One pass of the render into `sink`, reporting its progress from `progressFrom` to
/// `progressTo`.
bool renderPass(const Performance &performance, FrameSink &sink, const WavOptions &options,
                float tailFloor, double progressFrom, double progressTo, QString *error) {
    std::function<void(double)> progress;
    if (options.progress)
        progress = [&](double done) {
            options.progress(progressFrom + done * (progressTo - progressFrom));
        };
    OfflineRenderer renderer(sink, options.sampleRate, performance, progress, options.cancelled,
                             tailFloor);
    const bool ok = performance.speaker ? renderSpeaker(performance, renderer, options.sampleRate)
                                        : renderMidi(performance, renderer, options.sampleRate,
                                                     options.soundFont, error);
    if (!ok && renderer.cancelled())
        *error = QLatin1String(kCancelled);
    return ok;
}

/// The gain that brings the render to the export's loudness: a first pass measures it (the
/// render repeats exactly, the synthesizer running on one core).
bool measureGain(const Performance &performance, const WavOptions &options, double *gain,
                 QString *error) {
    LoudnessMeter meter(options.sampleRate);
    MeasuringSink measuring(meter);
    if (!renderPass(performance, measuring, options, kMeasuredTailFloor, 0.0, 0.5, error))
        return false;
    *gain = exportGain(meter.integratedLufs(), meter.truePeakDbtp());
    return true;
}

} // namespace

bool renderWav(const Performance &performance, QIODevice &out, const WavOptions &options,
               QString *error) {
    QString ignored;
    if (!error)
        error = &ignored;
    double gain = 1.0;
    if (!measureGain(performance, options, &gain, error))
        return false;
    // The render's length is known before it starts: a file that could pass what a plain WAV
    // header counts is RF64 from the first byte.
    const bool rf64 = mostDataBytes(performance, options.sampleRate) > options.plainWavLimitBytes;
    WavSink sink(out, options.sampleRate, rf64 ? 0 : options.plainWavLimitBytes);
    if (!sink.opened()) {
        *error = QStringLiteral("the WAV file could not be started: %1").arg(sink.errorText());
        return false;
    }
    sink.setGain(static_cast<float>(gain));
    const float tailFloor = static_cast<float>(kTailFloor / gain);
    if (!renderPass(performance, sink, options, tailFloor, 0.5, 1.0, error)) {
        if (error->isEmpty() && !sink.refusal().isEmpty())
            *error = sink.refusal();
        if (error->isEmpty())
            *error = QStringLiteral("writing the WAV file failed: %1").arg(out.errorString());
        return false;
    }
    if (!sink.close()) {
        *error = QStringLiteral("finishing the WAV file failed: %1").arg(out.errorString());
        return false;
    }
    return true;
}

} // namespace ruvo

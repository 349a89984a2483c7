#pragma once
// Offline rendering of a recorded performance into a WAV file (or another sound file): MIDI
// through the built-in synthesizer, speaker tones through the tone generator, much faster than
// real time.

#include "export/offline_render.h"
#include "export/performance.h"
#include "export/sound_file_format.h"
#include "export/sung_melody.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace ruvo {

struct WavOptions {
    int sampleRate = 44100; ///< 44100 or 48000 (an Opus file: 48000)
    /// The file's format; every one gets the same samples at the same loudness.
    SoundFileFormat format = SoundFileFormat::Wav;
    QString soundFont; ///< the General MIDI font; empty: the system's default
    /// Called now and then with the part rendered so far, 0 to 1.
    std::function<void(double done)> progress;
    /// Asked before every block; true ends the render with Problem::Kind::Cancelled. Asked
    /// also while the save waits for another save of the same file; true gives that wait up.
    std::function<bool()> cancelled;
    /// Called with true when another save (of this program or another) writes the same file
    /// and this one waits for it to finish, with false when the wait ends. Any export format.
    std::function<void(bool waiting)> waitingForFile;
    /// Largest audio data a plain WAV file takes, bytes: a plain WAV counts its sizes in 32
    /// bits. A render whose data may pass it (its end, the last step and the longest release
    /// tail) is written as RF64, the 64-bit WAV that sox, ffmpeg and libsndfile read; any
    /// other is a plain WAV. Tests set it lower.
    std::uint64_t plainWavLimitBytes = kPlainWavLimitBytes;
    /// Threads that render the MIDI messages at once, each with a share of the synthesizer's
    /// phases (see export/synth_render.h), at most one per phase; 0: by the render's length
    /// (synthThreadsFor); 1: the thread that writes the file renders everything.
    int synthThreads = 0;
    /// The voice that sings, or none. With a melody's performance it sings alone (the MIDI
    /// messages are not played); with an auto-composition's it sings beside them.
    std::shared_ptr<const SungPart> sung;
    /// Largest render, in bytes of its float samples, kept in a temporary file between the
    /// measuring and the writing pass; a longer one is rendered twice. Tests set it lower.
    std::uint64_t spoolLimitBytes = kSpoolLimitBytes;

    /// 4 GiB less the header and a margin for the chunks after the data.
    static constexpr std::uint64_t kPlainWavLimitBytes = 0xFFFFFFFFull - 4096;
    /// 2 GiB: an hour and 40 minutes at 44.1 kHz.
    static constexpr std::uint64_t kSpoolLimitBytes = 2ull << 30;
};

/// Renders `performance` as 16-bit stereo WAV (RF64 where it may pass
/// `options.plainWavLimitBytes`), or as the sound file `options.format` names, into `out`
/// (open for writing; it must seek, as the header is completed at the end).
///
/// The messages and tones sound at the times they were recorded. A MIDI performance sounds as
/// the device played it (notes that were never turned off die away on their own); where the
/// run ended, every note is released and its release tail is kept until it falls below
/// -80 dB (at most kMaxTailMs). Silence after the last sound is left out. The render is
/// measured while it renders and kept for the writing pass (see WavOptions::spoolLimitBytes).
/// Returns false with `error` set when the synthesizer or the file fails.
bool renderWav(const Performance &performance, QIODevice &out, const WavOptions &options,
               Problem *error);

} // namespace ruvo

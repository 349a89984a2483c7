// The built-in synthesizer: its sound font, offline rendering (silence, pitch, repeatability,
// reset) and the live device heard on a private PulseAudio server (CTest runs that suite under
// scripts/with-pulseaudio).

#include "platform/audio/audio_output.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/synth_midi_output.h"
#include "platform/synth/synth_renderer.h"
#include "support/server_scripts.h"
#include "support/signal_analysis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

constexpr int kRate = 48000;
// FluidSynth keeps a tiny offset in its output (about 3e-8) against denormal numbers.
constexpr float kSilence = 1e-6f;

std::uint32_t noteOn(int channel, int note, int velocity) {
    return static_cast<std::uint32_t>(0x90 | channel | note << 8 | velocity << 16);
}
std::uint32_t noteOff(int channel, int note) {
    return static_cast<std::uint32_t>(0x80 | channel | note << 8);
}
std::uint32_t programChange(int channel, int program) {
    return static_cast<std::uint32_t>(0xC0 | channel | program << 8);
}

/// `frames` frames from the renderer, left channel only.
std::vector<float> renderLeft(SynthRenderer &synth, int frames) {
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    synth.render(stereo.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[static_cast<std::size_t>(i)] = stereo[static_cast<std::size_t>(i) * 2];
    return left;
}

QString soundFontOrSkip() {
    return findSoundFont();
}

/// A file of `bytes` in `dir`.
QString writtenFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

TEST(SoundFont, ConfiguredFileFirstThenTheDefaults) {
    QTemporaryDir dir;
    // the header of a SoundFont 2 file is all the choice reads; FluidSynth checks the rest
    const QString own = writtenFile(dir, "own.sf2", QByteArray("RIFF\x04\0\0\0sfbk", 12));
    EXPECT_EQ(findSoundFont(own), own);
    const SoundFontChoice taken = chooseSoundFont(own);
    EXPECT_TRUE(taken.refused.isEmpty());
    EXPECT_TRUE(soundFontRefusal(taken, QStringLiteral("RUVO_SOUND_FONT")).isEmpty());

    QString firstDefault;
    for (const QString &path : defaultSoundFonts()) {
        if (soundFontProblem(path).isEmpty()) {
            firstDefault = path;
            break;
        }
    }
    EXPECT_EQ(findSoundFont(), firstDefault);
    EXPECT_EQ(defaultSoundFonts().first(), QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"));
    EXPECT_EQ(defaultSoundFonts().last(), QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));

    const struct {
        QString path;
        QString reason;
    } refused[] = {
        {dir.filePath(QStringLiteral("missing.sf2")), QStringLiteral("no such file")},
        {dir.path(), QStringLiteral("a directory")},
        {writtenFile(dir, "text.sf2", "not a sound font"), QStringLiteral("not a sound font")},
        {writtenFile(dir, "riff.sf2", "RIFF"), QStringLiteral("not a sound font")},
        {writtenFile(dir, "wave.sf2", QByteArray("RIFF\x04\0\0\0WAVE", 12)),
         QStringLiteral("not a sound font")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        const SoundFontChoice choice = chooseSoundFont(c.path);
        EXPECT_EQ(choice.path, firstDefault);
        EXPECT_EQ(choice.refused, c.path);
        EXPECT_EQ(choice.reason, c.reason);
        const QString message = soundFontRefusal(choice, QStringLiteral("RUVO_SOUND_FONT"));
        EXPECT_TRUE(message.startsWith(QStringLiteral("RUVO_SOUND_FONT: ") + c.path))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        if (!firstDefault.isEmpty()) {
            EXPECT_TRUE(message.endsWith(QStringLiteral("uses ") + firstDefault))
                << message.toStdString();
        }
    }
}

TEST(SynthRenderer, UnreadableSoundFontIsNotLoadedAndRendersSilence) {
    QTemporaryDir dir;
    const QString bogus = dir.filePath(QStringLiteral("bogus.sf2"));
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound font");
    file.close();
    for (const QString &path : {bogus, QString()}) {
        SynthRenderer synth(path, kRate);
        EXPECT_FALSE(synth.loaded());
        synth.handle(noteOn(0, 69, 100));
        EXPECT_LT(peakOf(renderLeft(synth, 4800)), kSilence);
    }
}

TEST(SynthRenderer, NoteSoundsAtItsPitch) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    struct Case {
        int note;
        int hz;
    };
    for (const Case c : {Case{69, 440}, Case{81, 880}, Case{72, 523}}) {
        SCOPED_TRACE(c.note);
        SynthRenderer synth(font, kRate);
        ASSERT_TRUE(synth.loaded());
        EXPECT_LT(peakOf(renderLeft(synth, kRate / 10)), kSilence) << "silent before any note";
        synth.handle(programChange(0, 0));
        synth.handle(noteOn(0, c.note, 100));
        const std::vector<float> sound = renderLeft(synth, kRate);
        EXPECT_GT(peakOf(sound), 0.01f);
        EXPECT_NEAR(strongestFrequency(sound, wholeOf(sound), kRate, 50, 4000), c.hz, 3);
    }
}

TEST(SynthRenderer, RendersRepeatablyAndStopsOnResetAndNoteOff) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    auto play = [&](std::uint32_t ending) {
        SynthRenderer synth(font, kRate);
        synth.handle(programChange(9, 0));
        synth.handle(noteOn(9, 36, 100)); // a drum on the percussion channel
        synth.handle(noteOn(0, 60, 80));
        std::vector<float> sound = renderLeft(synth, kRate / 2);
        synth.handle(ending);
        const std::vector<float> after = renderLeft(synth, kRate * 3);
        // the last tenth of a second, long after the ending
        sound.insert(sound.end(), after.end() - kRate / 10, after.end());
        return sound;
    };
    const std::vector<float> first = play(SynthRenderer::kSystemReset);
    EXPECT_EQ(first, play(SynthRenderer::kSystemReset));
    EXPECT_GT(peakOf(first), 0.01f);
    const std::vector<float> tail(first.end() - kRate / 10, first.end());
    EXPECT_LT(peakOf(tail), kSilence) << "reset silences every voice";
    const std::vector<float> afterOff = play(noteOff(0, 60));
    const std::vector<float> offTail(afterOff.end() - kRate / 10, afterOff.end());
    EXPECT_LT(peakOf(offTail), 1e-3f) << "the note's release has ended";
}

TEST(SynthMidiOutput, OneDeviceThatNeedsAnAudioStream) {
    auto silent = std::make_shared<AudioOutput>(QStringLiteral("null"));
    SynthMidiOutput synth(silent);
    EXPECT_EQ(synth.deviceCount(), 1);
    EXPECT_EQ(synth.deviceName(0), QStringLiteral("synth"));
    EXPECT_EQ(synth.deviceName(1), QString());
    EXPECT_FALSE(synth.open(0));
    EXPECT_FALSE(synth.sendShortMessage(noteOn(0, 60, 100)));
    EXPECT_FALSE(synth.waitUntilLoaded(std::chrono::milliseconds(0)));
    synth.close();
    SynthMidiOutput withoutAudio(nullptr);
    EXPECT_FALSE(withoutAudio.open(-1));
}

// Heard through a private PulseAudio server: note 69 on program 0, sent at once after the
// open, before the sound font has loaded, is recorded from the sink's monitor at 440 Hz.
TEST(SynthOnPulse, Note69Is440Hz) {
    ASSERT_TRUE(runByWithPulseAudio()) << kNeedsWithPulseAudio;
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    const QString recording = QDir(qEnvironmentVariable("RUVO_PULSE_DIR")).filePath("rec.raw");
    QProcess recorder;
    recorder.start(QStringLiteral("parecord"),
                   {"--raw", "--format=float32le", "--rate=48000", "--channels=1",
                    "--latency-msec=20", "-d", "test_sink.monitor", recording});
    ASSERT_TRUE(recorder.waitForStarted());
    // let the recording stream start before anything sounds
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto audio = std::make_shared<AudioOutput>(QStringLiteral("pulse"));
    SynthMidiOutput synth(audio);
    ASSERT_TRUE(synth.open(0));
    EXPECT_TRUE(synth.sendShortMessage(programChange(0, 0)));
    EXPECT_TRUE(synth.sendShortMessage(noteOn(0, 69, 100)));
    EXPECT_TRUE(synth.waitUntilLoaded(std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    synth.sendShortMessage(noteOff(0, 69));
    synth.close();
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(10000));

    const std::vector<float> samples = readRawFloat(recording);
    const auto onset =
        std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.01f; });
    ASSERT_NE(onset, samples.end()) << "nothing was heard in " << samples.size() << " samples";
    ASSERT_GE(samples.end() - onset, kRate / 2) << "the note was cut short";
    const std::vector<float> note(onset,
                                  onset + std::min<std::ptrdiff_t>(kRate, samples.end() - onset));
    EXPECT_NEAR(strongestFrequency(note, wholeOf(note), kRate, 50, 4000), 440, 3);
}

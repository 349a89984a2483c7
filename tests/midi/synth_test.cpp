// The built-in synthesizer: its sound font, offline rendering (silence, pitch, repeatability,
// reset) and the live device heard on a private PulseAudio server (CTest runs that suite under
// scripts/with-pulseaudio).

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_timeline.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/sound_font_modulators.h"
#include "platform/synth/synth_midi_output.h"
#include "platform/synth/synth_phase_router.h"
#include "platform/synth/synth_renderer.h"
#include "platform/synth/timed_synth_source.h"
#include "support/server_scripts.h"
#include "support/signal_analysis.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

constexpr int kRate = 48000;
// FluidSynth keeps a tiny offset in its output (about 3e-8) against denormal numbers.
constexpr float kSilence = 1e-6f;

// Packs a message as `sendShortMessage` and `handle` take it: status and channel in the low byte,
// then the note, then the velocity. noteOn(0, 60, 100) is 0x643C90. Nothing is masked, so a
// channel above 15 or a data value above 127 would spill into the neighbouring bits.
std::uint32_t noteOn(int channel, int note, int velocity) {
    return static_cast<std::uint32_t>(0x90 | channel | note << 8 | velocity << 16);
}
// The third byte, the release velocity, stays 0: noteOff(0, 60) is 0x3C80.
std::uint32_t noteOff(int channel, int note) {
    return static_cast<std::uint32_t>(0x80 | channel | note << 8);
}
std::uint32_t programChange(int channel, int program) {
    return static_cast<std::uint32_t>(0xC0 | channel | program << 8);
}

/// `frames` frames from the renderer, left channel only.
std::vector<float> renderLeft(SynthRenderer &synth, int frames) {
    // The renderer writes interleaved stereo, two floats per frame, so the left sample of frame i
    // is at 2 * i.
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    synth.render(stereo.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[static_cast<std::size_t>(i)] = stereo[static_cast<std::size_t>(i) * 2];
    return left;
}

// Does not skip by itself: it returns an empty path when no font is found, and the caller must
// skip, because GTEST_SKIP returns only from the function it stands in.
QString soundFontOrSkip() {
    return findSoundFont();
}

/// A file of `bytes` in `dir`.
QString writtenFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes) {
    // A name used before is overwritten, since WriteOnly truncates. The file is closed when `file`
    // goes out of scope, so its bytes are on disk before the caller uses the path. If it cannot be
    // opened, the path comes back all the same.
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
    // Works out the expected default from the same list and the same check, so the test holds on
    // any machine; with no usable font installed `firstDefault` stays empty, and so must the
    // result of `findSoundFont`.
    for (const QString &path : defaultSoundFonts()) {
        if (soundFontProblem(path).isEmpty()) {
            firstDefault = path;
            break;
        }
    }
    EXPECT_EQ(findSoundFont(), firstDefault);
    EXPECT_EQ(defaultSoundFonts().first(), QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"));
    EXPECT_EQ(defaultSoundFonts().last(), QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"));

    // The last two files differ in what they lack: "RIFF" alone ends before the form type, while
    // the WAVE file has a full 12-byte header of another kind. The length is given explicitly
    // because the header contains zero bytes, which would end a plain string.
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
    // A refused file does not end the search: the choice falls back to the first default and keeps
    // the refused path and the reason, from which the message is made.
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
        // Without any default there is no font to name, so the end of the message is checked only
        // when one exists.
        if (!firstDefault.isEmpty()) {
            EXPECT_TRUE(message.endsWith(QStringLiteral("uses ") + firstDefault))
                << message.toStdString();
        }
    }
}

namespace {

/// A SoundFont 2 modulator record: source, destination, amount, amount source, transform.
struct Modulator {
    std::uint16_t source, destination;
    std::int16_t amount;
    std::uint16_t amountSource;
};

// Lowest byte first: littleEndian(0x00DD, 2) gives DD 00. Higher bytes that do not fit in `bytes`
// are dropped.
QByteArray littleEndian(std::uint32_t value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// The size field counts the data without the padding byte that follows data of odd length.
// Counting it would make a reader take the padding for content; leaving it out would shift every
// later chunk by one byte.
QByteArray chunk(const char *id, const QByteArray &data) {
    QByteArray out = QByteArray(id, 4) + littleEndian(std::uint32_t(data.size()), 4) + data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray modulatorList(const std::vector<Modulator> &modulators) {
    QByteArray list;
    // Each record takes 10 bytes: four 2-byte fields and a transform, written here as 0. The cast
    // of the amount keeps the bit pattern of a negative value.
    for (const Modulator &m : modulators)
        list += littleEndian(m.source, 2) + littleEndian(m.destination, 2) +
                littleEndian(std::uint16_t(m.amount), 2) + littleEndian(m.amountSource, 2) +
                littleEndian(0, 2);
    return list + QByteArray(10, '\0'); // the terminal record
}

/// A SoundFont 2 file's chunks with these preset and instrument modulators (and no samples
/// or presets worth the name: what the modulators can send is all that is read).
QByteArray soundFontWith(const std::vector<Modulator> &presetModulators,
                         const std::vector<Modulator> &instrumentModulators) {
    // Each LIST chunk starts with a four-letter type that counts as part of its data, as "sfbk"
    // does in the RIFF chunk. Without modulators the file comes to 196 bytes: 12 of header, then
    // lists of 24, 66 and 94.
    const QByteArray info =
        QByteArray("INFO") + chunk("ifil", littleEndian(2, 2) + littleEndian(1, 2));
    const QByteArray samples = QByteArray("sdta") + chunk("smpl", QByteArray(46, '\0'));
    const QByteArray presets = QByteArray("pdta") + chunk("phdr", QByteArray(38, '\0')) +
                               chunk("pmod", modulatorList(presetModulators)) +
                               chunk("imod", modulatorList(instrumentModulators));
    const QByteArray body =
        QByteArray("sfbk") + chunk("LIST", info) + chunk("LIST", samples) + chunk("LIST", presets);
    return chunk("RIFF", body);
}

} // namespace

// A modulator can send a voice to the chorus only while its sources are not 0: the export may
// leave the chorus out where controller 93 (0 unless turned up) is a source of every one.
TEST(SoundFont, TheChorusSendFollowsOnlyController93WhereEveryModulatorToItTakesIt) {
    constexpr std::uint16_t kChorus = 15, kReverb = 16;
    // A controller source is its number with bit 7 set: 93 is 0x5D, which gives 0xDD, and 91 is
    // 0x5B, which gives 0xDB. Velocity has that bit clear, as it is not a MIDI controller.
    constexpr std::uint16_t kCc93 = 0x00DD, kCc91 = 0x00DB, kVelocity = 0x0002;
    // These bits shape the source's curve. Concave still maps 0 to 0, but a negative direction
    // gives its maximum at 0 and a bipolar source gives -1 there, so with either of them
    // controller 93 at rest would still send to the chorus.
    constexpr std::uint16_t kConcave = 0x0400, kNegative = 0x0100, kBipolar = 0x0200;
    // The answer is true while no modulator can reach the chorus with controller 93 at 0: it may
    // be either source, and an amount of 0 sends nothing. Files that cannot be read through give
    // false, which keeps the chorus in. The one cut to 60 bytes ends inside its second list,
    // before any modulators.
    const struct {
        const char *name;
        QByteArray file;
        bool follows;
    } cases[] = {
        {"no modulators", soundFontWith({}, {}), true},
        {"controller 93", soundFontWith({}, {{kCc93, kChorus, 1000, 0}}), true},
        {"controller 93, concave", soundFontWith({{kCc93 | kConcave, kChorus, 200, 0}}, {}), true},
        {"controller 93 scales velocity", soundFontWith({}, {{kVelocity, kChorus, 500, kCc93}}),
         true},
        {"controller 91 to the reverb", soundFontWith({}, {{kCc91, kReverb, 1000, 0}}), true},
        {"velocity by nothing", soundFontWith({}, {{kVelocity, kChorus, 0, 0}}), true},
        {"velocity", soundFontWith({{kVelocity, kChorus, 300, 0}}, {}), false},
        {"controller 93 falling", soundFontWith({}, {{kCc93 | kNegative, kChorus, 1000, 0}}),
         false},
        {"controller 93 bipolar", soundFontWith({}, {{kCc93 | kBipolar, kChorus, 1000, 0}}), false},
        {"controller 91", soundFontWith({}, {{kCc91, kChorus, 1000, 0}}), false},
        {"not a sound font", QByteArray("RIFF\x04\0\0\0WAVE", 12), false},
        {"cut short", soundFontWith({}, {}).left(60), false},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chorusSendFollowsOnlyController93(writtenFile(dir, "font.sf2", c.file)),
                  c.follows);
    }
    EXPECT_FALSE(chorusSendFollowsOnlyController93(dir.filePath(QStringLiteral("missing.sf2"))));
    const QString timGm = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    // This part needs the installed font and is passed over without it; the cases above use
    // generated files and run everywhere.
    if (QFileInfo::exists(timGm)) {
        EXPECT_TRUE(chorusSendFollowsOnlyController93(timGm));
    }
}

// Of TimGM6mb's organs the second sends to the chorus by its generators, the first does not: the
// synthesizer tells which of its sounding voices do.
TEST(SynthRenderer, TellsWhetherASoundingVoiceSendsToTheChorus) {
    const QString timGm = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!QFileInfo::exists(timGm))
        GTEST_SKIP() << "TimGM6mb is not installed";
    SynthRenderer synth(timGm, kRate);
    ASSERT_TRUE(synth.loaded());
    const struct {
        int program;
        bool intoChorus;
    } cases[] = {{16, false}, {17, true}, {0, false}, {48, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        synth.handle(programChange(0, c.program));
        EXPECT_FALSE(synth.soundsIntoChorus()) << "no voice sounds";
        synth.handle(noteOn(0, 60, 100));
        EXPECT_EQ(synth.soundsIntoChorus(), c.intoChorus);
        synth.handle(0xB0 | 120 << 8); // All Sound Off
        renderLeft(synth, 64);
        EXPECT_EQ(synth.activeVoiceCount(), 0);
    }
}

// Both a file of the wrong kind and an empty path must leave an object that can still be used: it
// accepts messages and fills the buffer with silence.
TEST(SynthRenderer, UnreadableSoundFontIsNotLoadedAndRendersSilence) {
    QTemporaryDir dir;
    const QString bogus = dir.filePath(QStringLiteral("bogus.sf2"));
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound font");
    // Closing writes out what QFile still buffers; otherwise the synthesizer could find an empty
    // file and the test would pass for the wrong reason.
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
    // Twelve semitones double the frequency: 81 is an octave above 69, and 72 is three semitones
    // above, 440 * 2^(3/12) = 523.25 Hz.
    for (const Case c : {Case{69, 440}, Case{81, 880}, Case{72, 523}}) {
        SCOPED_TRACE(c.note);
        // A new synthesizer for each note, so that the previous one does not ring into the silence
        // check or the scan.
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
    // Plays a drum and a note for half a second, applies `ending`, then renders three more
    // seconds, since voices fade only as frames are rendered. It returns the first half second
    // joined to the last tenth, 24,000 + 4,800 frames, so the callers find the tail in the last
    // kRate / 10 samples.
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
    // Compares every float for exact equality across two separate synthesizers, so any state
    // shared between them or any randomness in rendering would fail here.
    EXPECT_EQ(first, play(SynthRenderer::kSystemReset));
    EXPECT_GT(peakOf(first), 0.01f);
    const std::vector<float> tail(first.end() - kRate / 10, first.end());
    EXPECT_LT(peakOf(tail), kSilence) << "reset silences every voice";
    // This ends only the note on channel 0. The drum gets no note-off and must have died away by
    // itself, and the limit is looser than `kSilence`, for a release that fades instead of being
    // cut.
    const std::vector<float> afterOff = play(noteOff(0, 60));
    const std::vector<float> offTail(afterOff.end() - kRate / 10, afterOff.end());
    EXPECT_LT(peakOf(offTail), 1e-3f) << "the note's release has ended";
}

/// The first frame of `samples` louder than the synthesizer's resting offset.
std::size_t onsetOf(const std::vector<float> &samples) {
    // Returns the size of `samples` when nothing is loud enough, so a caller that goes on to use
    // the result as an index has to check it first.
    const auto found =
        std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 1e-5f; });
    return static_cast<std::size_t>(found - samples.begin());
}

TEST(TimedSynthSource, RendersAMessageAtTheFrameOfItsSendingTimePlusTheLead) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    constexpr int kCallbackFrames = 128;
    constexpr std::int64_t kLead = 224;
    constexpr std::int64_t kStart = 5'000'000'000; // the stream's start on the steady clock
    const std::uint32_t claves = noteOn(9, 75, 100);
    // Where the claves' sound begins when the note starts at frame 0.
    SynthRenderer reference(font, kRate);
    reference.handle(claves);
    // The sample itself may begin with a few quiet frames. This delay is measured once and added
    // to the expected frame below, so the test checks the start of the note and not the shape of
    // its attack.
    const std::size_t own = onsetOf(renderLeft(reference, kRate / 10));
    ASSERT_LT(own, 64u);

    for (const std::int64_t sentNs :
         {10'300'000LL, 10'320'833LL, 37'770'000LL, 101'000'000LL, 202'010'417LL}) {
        SCOPED_TRACE(sentNs);
        AudioMixer mixer;
        mixer.setLeadFrames(kLead);
        auto source = std::make_shared<TimedSynthSource>();
        auto renderer = std::make_unique<SynthRenderer>(font, kRate);
        ASSERT_TRUE(renderer->loaded());
        source->install(std::move(renderer));
        mixer.addSource(source);
        // Pushed before the first callback, with its sending time rather than its arrival deciding
        // the frame.
        ASSERT_TRUE(source->push(claves, kStart + sentNs));
        // Callbacks on time from the start: frame 0 belongs to kStart.
        std::vector<float> left;
        std::vector<float> block(2 * kCallbackFrames);
        // Runs in whole callbacks and so goes slightly past half a second: 188 blocks of 128 make
        // 24,064 frames, not 24,000.
        for (std::int64_t frame = 0; frame < kRate / 2; frame += kCallbackFrames) {
            mixer.mix(block.data(), kCallbackFrames, kRate, kStart + frame * 1'000'000'000 / kRate);
            for (int i = 0; i < kCallbackFrames; ++i)
                left.push_back(block[2 * static_cast<std::size_t>(i)]);
        }
        EXPECT_TRUE(source->rendered());
        // For 10.3 ms: 0.0103 * 48,000 = 494.4, rounded to 494, and with the lead of 224 the note
        // is due at frame 718.
        const std::int64_t due = std::llround(sentNs * 1e-9 * kRate) + kLead;
        EXPECT_EQ(mixer.timeline().frameAt(kStart + sentNs) + kLead, due);
        // It starts on the phase whose block begins first at or after that frame.
        constexpr int kStep = TimedSynthSource::kPhaseFrames;
        // Rounds up to a multiple of `kStep`, so a note may start late by less than one step but
        // never early. Were the step 8 frames, 718 would become 720, while a due frame of 720
        // would stay.
        const std::int64_t phaseStart = (due + kStep - 1) / kStep * kStep;
        EXPECT_EQ(static_cast<std::int64_t>(onsetOf(left)), phaseStart + std::int64_t(own));
    }
}

/// `events` (frame, message) through a TimedSynthSource on on-time callbacks from frame 0 at
/// lead 0, as the left channel of `frames` frames.
std::vector<float> renderTimed(const QString &font,
                               const std::vector<std::pair<std::int64_t, std::uint32_t>> &events,
                               std::int64_t frames) {
    constexpr int kCallbackFrames = 128;
    constexpr std::int64_t kStart = 5'000'000'000;
    AudioMixer mixer;
    auto source = std::make_shared<TimedSynthSource>();
    source->install(std::make_unique<SynthRenderer>(font, kRate));
    mixer.addSource(source);
    // All events are queued before the first callback. The division drops a fraction of a
    // nanosecond, far less than a frame's 20,833 ns, so the source has to round to the nearest
    // frame to find the one meant.
    for (const auto &[frame, message] : events)
        source->push(message, kStart + frame * 1'000'000'000 / kRate);
    std::vector<float> left;
    std::vector<float> block(2 * kCallbackFrames);
    // The result is rounded up to whole callbacks. The comparison with a single synthesizer needs
    // equal lengths, which holds because 48,000 is exactly 375 blocks of 128.
    for (std::int64_t frame = 0; frame < frames; frame += kCallbackFrames) {
        mixer.mix(block.data(), kCallbackFrames, kRate, kStart + frame * 1'000'000'000 / kRate);
        for (int i = 0; i < kCallbackFrames; ++i)
            left.push_back(block[2 * static_cast<std::size_t>(i)]);
    }
    return left;
}

TEST(TimedSynthSource, ItsPhasesSoundAsOneSynthesizerAndReleaseWhatTheyStarted) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    // On phase 0's blocks the notes sound as on one synthesizer.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> melody{
        {0, programChange(0, 19)}, {640, noteOn(0, 60, 90)},  {640, noteOn(9, 36, 100)},
        {6400, noteOff(0, 60)},    {6400, noteOn(0, 64, 90)}, {12800, noteOff(0, 64)}};
    const std::vector<float> timed = renderTimed(font, melody, kRate);
    SynthRenderer single(font, kRate);
    std::vector<float> expected;
    std::int64_t at = 0;
    // Builds the reference by rendering up to each event and then handling it. Events on the same
    // frame give a part of 0 frames, so they are handled back to back in list order. The last
    // event is at 12,800, which leaves 35,200 frames for `rest`.
    for (const auto &[frame, message] : melody) {
        const std::vector<float> part = renderLeft(single, static_cast<int>(frame - at));
        expected.insert(expected.end(), part.begin(), part.end());
        single.handle(message);
        at = frame;
    }
    const std::vector<float> rest = renderLeft(single, static_cast<int>(kRate - at));
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(timed.size(), expected.size());
    float difference = 0.0f;
    for (std::size_t i = 0; i < timed.size(); ++i)
        difference = std::max(difference, std::abs(timed[i] - expected[i]));
    EXPECT_LT(difference, 1e-6f);
    EXPECT_GT(peakOf(timed), 0.01f);

    // Notes that start on other phases end there: nothing hangs after their note-offs.
    std::vector<std::pair<std::int64_t, std::uint32_t>> scattered{{0, programChange(0, 19)}};
    // Each note lasts 8,000 frames. Starts 611 frames apart fall at different places in
    // FluidSynth's blocks of 64: 1,000 is 40 frames into one, 1,611 is 11 and 2,222 is 46. The
    // pairs are pushed together, so the list is not in order of time: 9,000 comes before 1,611.
    for (int i = 0; i < 8; ++i) {
        scattered.push_back({1000 + 611 * i, noteOn(0, 60 + i, 90)});
        scattered.push_back({9000 + 611 * i, noteOff(0, 60 + i)});
    }
    scattered.push_back({14000, noteOn(0, 72, 90)});
    scattered.push_back({14333, noteOn(0, 72, 90)}); // the same key again, on another phase
    // One note-off for two strikes: it has to release the key wherever it was started, or the
    // earlier note would hang and be heard in the tail.
    scattered.push_back({20000, noteOff(0, 72)});
    const std::vector<float> played = renderTimed(font, scattered, 3 * kRate);
    EXPECT_GT(peakOf(played), 0.01f);
    const std::vector<float> tail(played.end() - kRate / 10, played.end());
    EXPECT_LT(peakOf(tail), 1e-3f) << "a note on a phase was not released";
}

// If the waiting messages were all applied at once when the font arrives, the note-off would
// follow its note-on immediately and the note would be lost or clipped. The test demands that the
// distance between them survives the delay.
TEST(TimedSynthSource, ANoteSentWhileTheFontLoadedKeepsItsLength) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    constexpr int kCallbackFrames = 128;
    constexpr std::int64_t kStart = 5'000'000'000;
    constexpr std::int64_t kMs = 1'000'000;
    const auto at = [](std::int64_t frame) { return kStart + frame * 1'000'000'000 / kRate; };
    AudioMixer mixer;
    auto source = std::make_shared<TimedSynthSource>();
    // The source joins the mixer without a renderer, as while a font loads; until `install` the
    // messages have to wait in it.
    mixer.addSource(source);
    // A square lead, which holds its level until its note-off: 100 ms sent 10 ms after the
    // stream started, while the font took 400 ms to load.
    source->push(programChange(0, 80), kStart + 5 * kMs);
    source->push(noteOn(0, 60, 100), kStart + 10 * kMs);
    source->push(noteOff(0, 60), kStart + 110 * kMs);
    std::vector<float> left;
    std::vector<float> block(2 * kCallbackFrames);
    for (std::int64_t frame = 0; frame < kRate; frame += kCallbackFrames) {
        // Rounds 400 ms down to the start of a callback, since the loop visits only multiples of
        // 128: 19,200 frames is exactly 150 blocks. The renderer is installed just before that
        // block is mixed and is given the block's own time.
        if (frame == 400 * kRate / 1000 / kCallbackFrames * kCallbackFrames)
            source->install(std::make_unique<SynthRenderer>(font, kRate), at(frame));
        mixer.mix(block.data(), kCallbackFrames, kRate, at(frame));
        for (int i = 0; i < kCallbackFrames; ++i)
            left.push_back(block[2 * static_cast<std::size_t>(i)]);
    }
    const std::size_t onset = onsetOf(left);
    ASSERT_LT(onset, left.size());
    // Allows the sound to begin up to one callback before the installation frame, but not earlier:
    // 19,200 - 128 = 19,072.
    EXPECT_GE(onset, static_cast<std::size_t>(400 * kRate / 1000 - kCallbackFrames));
    // Times count from the onset, not from the stream's start. The end must lie inside the
    // recording: for 400 ms, 19,200 frames, the onset may be at most 28,800 of the 48,000.
    const auto peakBetween = [&](int fromMs, int toMs) {
        const auto from = left.begin() + static_cast<std::ptrdiff_t>(onset + fromMs * kRate / 1000);
        const auto to = left.begin() + static_cast<std::ptrdiff_t>(onset + toMs * kRate / 1000);
        return peakOf(std::vector<float>(from, to));
    };
    // This window closes 5 ms before the note-off is due, so a note cut short would already have
    // faded in it.
    const float held = peakBetween(80, 95);
    EXPECT_GT(held, peakBetween(0, 20) / 2) << "the note holds its level until its end";
    EXPECT_LT(peakBetween(300, 400), held / 100) << "and ends after its 100 ms";
}

TEST(TimedSynthSource, AfterADetachmentNotesStillStartOnTheirPhase) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    SynthRenderer reference(font, kRate);
    reference.handle(noteOn(9, 75, 100));
    const std::size_t own = onsetOf(renderLeft(reference, kRate / 10));
    // Blocks with no timeline: a message sounds at the first frame rendered after it.
    TimedSynthSource source;
    source.install(std::make_unique<SynthRenderer>(font, kRate));
    std::vector<float> out;
    // Drives the source directly, without a mixer, so the test can choose `firstFrame` and leave a
    // gap. The buffer is cleared and reused each time, so after several calls `out` holds the last
    // block alone.
    auto render = [&](std::int64_t first, int frames) {
        out.assign(2 * static_cast<std::size_t>(frames), 0.0f);
        AudioBlock block;
        block.out = out.data();
        block.frames = frames;
        block.sampleRate = kRate;
        block.firstFrame = first;
        source.render(block);
    };
    for (std::int64_t first = 0; first < 1280; first += 128)
        render(first, 128);
    // Detached for 1,000 frames (the device closed and opened again): the phases go on from
    // their 1,280th frame at 2,280. A note at 2,539 is their frame 1,539: it starts at the
    // first phase block from there, 1,544, which is 2,544.
    render(2280, 259);
    // The block from 2,280 ends at frame 2,539, so the message arrives exactly between two blocks.
    // Its time of 0 carries no meaning here, because the blocks have no timeline to place it on.
    source.push(noteOn(9, 75, 100), 0);
    render(2539, kRate / 10);
    const std::vector<float> left = [&] {
        std::vector<float> channel(out.size() / 2);
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = out[2 * i];
        return channel;
    }();
    // `left` begins at frame 2,539, so the note must start 5 frames in, plus the delay of the
    // sample itself. Had the phases been counted from the stream's frames, ignoring the gap, the
    // start would fall elsewhere.
    EXPECT_EQ(onsetOf(left), 2544 - 2539 + own);
}

// The one routing of the synthesizer's phases: a note on the phase whose block begins first at
// or after its frame, its note-off where it sounds, a key struck again on another phase ended
// there first, and everything else on every phase (a note-off too once no phase holds its key).
TEST(SynthPhaseRouter, EveryNoteIsStruckOnOnePhaseAndEndedWhereItSounds) {
    using Delivery = SynthPhaseRouter::Delivery;
    constexpr int kEvery = SynthPhaseRouter::kEveryPhase;
    struct Step {
        std::int64_t frame;
        std::uint32_t message;
        std::vector<std::pair<int, std::uint32_t>> played; ///< phase, message
    };
    const std::uint32_t on60 = noteOn(0, 60, 90), off60 = noteOff(0, 60);
    const std::uint32_t allNotesOff = 0xB0 | 123 << 8, reset = SynthRenderer::kSystemReset;
    const struct {
        const char *name;
        int phases;
        std::vector<Step> steps;
    } cases[] = {
        {"where a phase's block begins",
         8,
         {{0, on60, {{0, on60}}},
          {8, noteOn(0, 61, 90), {{1, noteOn(0, 61, 90)}}},
          {56, noteOn(0, 62, 90), {{7, noteOn(0, 62, 90)}}},
          {64, noteOn(0, 63, 90), {{0, noteOn(0, 63, 90)}}}}},
        {"between blocks: the next phase's",
         8,
         {{1, on60, {{1, on60}}},
          {9, noteOn(0, 61, 90), {{2, noteOn(0, 61, 90)}}},
          {57, noteOn(0, 62, 90), {{0, noteOn(0, 62, 90)}}}}},
        {"the note-off where its note sounds, then on every phase",
         8,
         {{9, on60, {{2, on60}}}, {100, off60, {{2, off60}}}, {200, off60, {{kEvery, off60}}}}},
        {"a note-on of velocity 0 ends the note",
         8,
         {{9, on60, {{2, on60}}}, {300, noteOn(0, 60, 0), {{2, noteOn(0, 60, 0)}}}}},
        {"the same key again: on another phase its note ends there first",
         8,
         {{0, on60, {{0, on60}}},
          {9, on60, {{0, off60}, {2, on60}}},
          {73, on60, {{2, on60}}},
          {80, off60, {{2, off60}}}}},
        {"all notes off and a reset: every phase, and no phase holds a key after",
         8,
         {{9, on60, {{2, on60}}},
          {20, allNotesOff, {{kEvery, allNotesOff}}},
          {30, off60, {{kEvery, off60}}},
          {40, on60, {{5, on60}}},
          {50, reset, {{kEvery, reset}}},
          {60, on60, {{0, on60}}}}},
        {"programs, controllers, bends and key pressure: every phase",
         8,
         {{9, on60, {{2, on60}}},
          {10, programChange(0, 19), {{kEvery, programChange(0, 19)}}},
          {11, 0xB0 | 7 << 8 | 90 << 16, {{kEvery, 0xB0 | 7 << 8 | 90 << 16}}},
          {12, 0xE0 | 0x40 << 16, {{kEvery, 0xE0 | 0x40 << 16}}},
          {13, 0xA0 | 60 << 8 | 50 << 16, {{kEvery, 0xA0 | 60 << 8 | 50 << 16}}}}},
        {"each channel's keys apart",
         8,
         {{9, on60, {{2, on60}}},
          {17, noteOn(1, 60, 90), {{3, noteOn(1, 60, 90)}}},
          {30, off60, {{2, off60}}},
          {31, noteOff(1, 60), {{3, noteOff(1, 60)}}}}},
        {"fewer phases: the steps go round them",
         3,
         {{9, on60, {{2, on60}}},
          {17, noteOn(0, 61, 90), {{0, noteOn(0, 61, 90)}}},
          {25, noteOn(0, 62, 90), {{1, noteOn(0, 62, 90)}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SynthPhaseRouter router(c.phases);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.frame);
            std::array<Delivery, 2> out{};
            const int count = router.route(step.message, step.frame, out);
            ASSERT_EQ(count, static_cast<int>(step.played.size()));
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(out[std::size_t(i)].phase, step.played[std::size_t(i)].first);
                EXPECT_EQ(out[std::size_t(i)].message, step.played[std::size_t(i)].second);
            }
        }
    }
}

/// `events` (frame, message) through a TimedSynthSource of `share` of the phases, rendered in
/// blocks of 300 frames with no clock: `frames` frames of stereo.
std::vector<float> renderShare(const QString &font, TimedSynthSource::Share share,
                               const std::vector<std::pair<std::int64_t, std::uint32_t>> &events,
                               std::int64_t frames) {
    AudioMixer mixer;
    auto source = std::make_shared<TimedSynthSource>(share);
    EXPECT_TRUE(source->install(std::make_unique<SynthRenderer>(font, kRate),
                                TimedSynthSource::chorusFor(font)));
    mixer.addSource(source);
    for (const auto &[frame, message] : events)
        EXPECT_TRUE(source->pushAtFrame(message, frame));
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t frame = 0; frame < frames; frame += 300) {
        const int n = static_cast<int>(std::min<std::int64_t>(300, frames - frame));
        mixer.mixOffline(out.data() + 2 * frame, n, kRate, frame);
    }
    return out;
}

// Sources of shares of the phases, each routing every message as the whole source does, add up
// to the whole source's sound: notes on every phase, keys struck again elsewhere, hi-hats that
// cut each other across shares, and an organ through the chorus.
TEST(TimedSynthSource, SharesOfThePhasesAddUpToTheWholeSource) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    std::vector<std::pair<std::int64_t, std::uint32_t>> events{{0, programChange(1, 17)},
                                                               {0, programChange(0, 0)}};
    for (int i = 0; i < 24; ++i) {
        const std::int64_t at = 500 + 2011 * i;
        events.push_back({at, noteOn(0, 60 + i % 5, 90)});           // keys struck again
        events.push_back({at + 3, noteOn(9, i % 2 ? 42 : 46, 100)}); // closed and open hi-hats
        if (i % 6 == 0)
            events.push_back({at + 5, noteOn(1, 67, 80)}); // the organ that sends to the chorus
    }
    events.push_back({40000, noteOff(1, 67)});
    std::sort(events.begin(), events.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    constexpr std::int64_t kFrames = kRate;
    const std::vector<float> whole = renderShare(font, {0xFF}, events, kFrames);
    float peak = 0.0f;
    for (float sample : whole)
        peak = std::max(peak, std::abs(sample));
    ASSERT_GT(peak, 0.05f);
    for (const std::array<std::uint8_t, 2> shares :
         {std::array<std::uint8_t, 2>{0x0F, 0xF0}, {0x55, 0xAA}, {0x01, 0xFE}}) {
        SCOPED_TRACE(int(shares[0]));
        const std::vector<float> first = renderShare(font, {shares[0]}, events, kFrames);
        const std::vector<float> second = renderShare(font, {shares[1]}, events, kFrames);
        float difference = 0.0f;
        for (std::size_t i = 0; i < whole.size(); ++i)
            difference = std::max(difference, std::abs(first[i] + second[i] - whole[i]));
        EXPECT_LT(difference, 1e-6f * peak);
    }
}

// A closed hi-hat cuts an open one, as within one synthesizer, when the two start on different
// phases: what rings on of the open one after the closed one starts is what one synthesizer
// leaves of it, far less than it rings alone.
TEST(TimedSynthSource, AClosedHiHatCutsAnOpenOneOnAnotherPhase) {
    const QString font = soundFontOrSkip();
    if (font.isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    const std::uint32_t open = noteOn(9, 46, 100), closed = noteOn(9, 42, 100);
    const auto energyAfterHalfASecond = [](const std::vector<float> &left) {
        double energy = 0.0;
        for (std::size_t i = kRate / 2; i < left.size(); ++i)
            energy += double(left[i]) * left[i];
        return energy;
    };
    SynthRenderer one(font, kRate);
    one.handle(open);
    std::vector<float> oneLeft = renderLeft(one, 4800);
    one.handle(closed);
    const std::vector<float> rest = renderLeft(one, kRate - 4800);
    oneLeft.insert(oneLeft.end(), rest.begin(), rest.end());
    // 4,804 is on phase 1, 0 on phase 0
    const double cut =
        energyAfterHalfASecond(renderTimed(font, {{0, open}, {4804, closed}}, kRate));
    const double alone = energyAfterHalfASecond(renderTimed(font, {{0, open}}, kRate));
    const double inOne = energyAfterHalfASecond(oneLeft);
    std::printf("after half a second: cut %.3g, in one synthesizer %.3g, alone %.3g\n", cut, inOne,
                alone);
    EXPECT_NEAR(cut / inOne, 1.0, 0.25);
    EXPECT_LT(cut, alone / 4);
}

// The device is listed whether or not its audio can play; the lack shows when it is opened. After
// that refusal messages are refused too, and a wait of 0 ms reports that nothing is loaded.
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
    // the recording stream runs before anything sounds: 50 ms of the monitor's silence
    auto recorded = [&] { return QFileInfo(recording).size() / qint64(sizeof(float)); };
    ASSERT_TRUE(waitFor([&] { return recorded() >= kRate / 20; })) << "parecord wrote nothing";

    const qint64 beforeTheNote = recorded();
    auto audio = std::make_shared<AudioOutput>(QStringLiteral("pulse"));
    SynthMidiOutput synth(audio);
    ASSERT_TRUE(synth.open(0));
    EXPECT_TRUE(synth.sendShortMessage(programChange(0, 0)));
    EXPECT_TRUE(synth.sendShortMessage(noteOn(0, 69, 100)));
    EXPECT_TRUE(synth.waitUntilLoaded(std::chrono::seconds(10)));
    // held until the recording has a second of it (looked for once the file is long enough)
    auto firstSound = [](const std::vector<float> &samples) {
        return std::find_if(samples.begin(), samples.end(),
                            [](float s) { return std::abs(s) > 0.01f; });
    };
    waitFor(
        [&] {
            if (recorded() < beforeTheNote + kRate)
                return false;
            const std::vector<float> sofar = readRawFloat(recording);
            return sofar.end() - firstSound(sofar) >= kRate;
        },
        std::chrono::seconds(20));
    synth.sendShortMessage(noteOff(0, 69));
    synth.close();
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(10000));

    const std::vector<float> samples = readRawFloat(recording);
    const auto onset = firstSound(samples);
    ASSERT_NE(onset, samples.end()) << "nothing was heard in " << samples.size() << " samples";
    ASSERT_GE(samples.end() - onset, kRate / 2) << "the note was cut short";
    const std::vector<float> note(onset,
                                  onset + std::min<std::ptrdiff_t>(kRate, samples.end() - onset));
    EXPECT_NEAR(strongestFrequency(note, wholeOf(note), kRate, 50, 4000), 440, 3);
}

// What the command line waits for before it closes the device: false while a note sounds or
// its release rings, and for the stream's buffering after; true once that has played.
TEST(SynthOnPulse, PlayedOutOnceTheLastNoteAndItsReleaseHaveLeftTheStream) {
    ASSERT_TRUE(runByWithPulseAudio()) << kNeedsWithPulseAudio;
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    auto audio = std::make_shared<AudioOutput>(QStringLiteral("pulse"));
    SynthMidiOutput synth(audio);
    ASSERT_TRUE(synth.open(0));
    EXPECT_TRUE(synth.playedOut()) << "nothing was sent";
    ASSERT_TRUE(synth.waitUntilLoaded(std::chrono::seconds(10)));
    ASSERT_TRUE(synth.sendShortMessage(noteOn(0, 69, 100)));
    EXPECT_FALSE(synth.playedOut());
    // the stream has rendered three times its hold since the note began
    const AudioTimeline &timeline = audio->timeline();
    const std::int64_t sent = timeline.renderedFrames();
    const std::int64_t hold = SynthMidiOutput::kStreamHoldMs.count() * audio->sampleRate() / 1000;
    ASSERT_TRUE(waitFor([&] { return timeline.renderedFrames() >= sent + 3 * hold; }));
    EXPECT_FALSE(synth.playedOut()) << "the piano's note still sounds";
    ASSERT_TRUE(synth.sendShortMessage(noteOff(0, 69)));
    const auto offAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor([&] { return synth.playedOut(); }, std::chrono::seconds(5)));
    // at the least the stream's buffering after the release's last sample
    EXPECT_GE(std::chrono::steady_clock::now() - offAt, SynthMidiOutput::kStreamHoldMs);
    synth.close();
    EXPECT_TRUE(synth.playedOut()) << "a closed device has nothing left to play";
}

// The real ruvo-cli under limits of threads, memory and descriptors: where fewer threads can
// start, the work goes on with fewer; where what it needs cannot be had, the command says what
// (out of memory, cannot start a thread, the system's reason) and exits with 1; none ends by a
// signal.

#include "program_run.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace ruvo::testing {
namespace {

constexpr qint64 kMiB = qint64(1) << 20;

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The 16-bit samples of a WAV file that ruvo-cli wrote (its "data" chunk); empty when there
/// is none.
std::vector<qint16> wavSamples(const QByteArray &wav) {
    const qsizetype data = wav.indexOf("data");
    if (data < 0 || data + 8 > wav.size())
        return {};
    const qsizetype begin = data + 8;
    std::vector<qint16> samples(static_cast<std::size_t>((wav.size() - begin) / 2));
    std::memcpy(samples.data(), wav.constData() + begin, samples.size() * 2);
    return samples;
}

/// The largest difference between two renders of the same sound: the synthesizer's shares of
/// the phases add up in another order when fewer threads render them, one step of the last bit
/// now and then.
int largestDifference(const std::vector<qint16> &a, const std::vector<qint16> &b) {
    if (a.size() != b.size() || a.empty())
        return 1 << 16;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

class UnderLimits : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized)
            GTEST_SKIP() << "the sanitizers' shadow memory exceeds any address-space limit";
        ASSERT_TRUE(m_dir.isValid());
        // a user of the test's own writes here too
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0777);
        // the auto-composition of the sample poem eight times over: over two minutes of sound,
        // which the synthesizer renders on several threads
        m_poem = repeatedFile(m_dir, "poem.txt", samplePoem(), 8);
    }

    QString out(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_poem;
};

/// True when a user other than the owner may pass through every folder down to `path`.
bool othersCanReach(const QString &path) {
    for (QString at = QFileInfo(path).absoluteFilePath(); !at.isEmpty() && at != u"/";
         at = QFileInfo(at).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

TEST_F(UnderLimits, WithFewerThreadsEveryExportGoesOnWithThoseThereAre) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a thread limit counts every process of the user; the test runs the "
                        "program as a user of its own, which takes root";
    if (!othersCanReach(QStringLiteral(RUVO_BIN_DIR)))
        GTEST_SKIP() << "the build folder " RUVO_BIN_DIR " is closed to other users (a folder "
                        "of mode 0700 above it), so the user of its own cannot run the program";
    const struct {
        const char *name;
        QStringList args; ///< OUT: the file written
        bool sameSamples; ///< a WAV file, compared sample by sample
    } exports[] = {
        {"MIDI mode to WAV", {"export", "--defaults", "--midi", m_poem, "-o", "OUT.wav"}, true},
        {"the auto-composition to WAV",
         {"export", "--defaults", "--accompaniment", m_poem, "-o", "OUT.wav"},
         true},
        {"the auto-composition to MP3",
         {"export", "--defaults", "--accompaniment", m_poem, "-o", "OUT.mp3"},
         false},
        {"the speaker to FLAC",
         {"export", "--defaults", "--beep", m_poem, "-o", "OUT.flac"},
         false},
    };
    for (const auto &e : exports) {
        const QString suffix = QFileInfo(e.args.last()).suffix();
        const QString free = out(QStringLiteral("free.") + suffix);
        QStringList args = e.args;
        args.last() = free;
        ASSERT_EQ(runCli(args).exitCode, 0) << e.name;
        for (const int tasks : {1, 2, 3, 4, 6, 8}) {
            SCOPED_TRACE(std::string(e.name) + " with " + std::to_string(tasks) + " tasks");
            RunOptions options;
            options.userId = ownUserId();
            options.processLimit = tasks;
            const QString limited = out(QStringLiteral("limited.") + suffix);
            args.last() = limited;
            const RunResult run = runCli(args, options);
            ASSERT_FALSE(run.crashed) << run.err.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("cannot start")) << run.err.toStdString();
            if (e.sameSamples)
                EXPECT_LE(
                    largestDifference(wavSamples(readAll(limited)), wavSamples(readAll(free))), 1);
            else
                EXPECT_NEAR(double(QFileInfo(limited).size()), double(QFileInfo(free).size()),
                            0.01 * double(QFileInfo(free).size()));
        }
    }
}

TEST_F(UnderLimits, StressMarksWithAThreadOrSaysThatItCannotStartOne) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a thread limit counts every process of the user; the test runs the "
                        "program as a user of its own, which takes root";
    if (!othersCanReach(QStringLiteral(RUVO_BIN_DIR)))
        GTEST_SKIP() << "the build folder " RUVO_BIN_DIR " is closed to other users (a folder "
                        "of mode 0700 above it), so the user of its own cannot run the program";
    const QString poem = repeatedFile(m_dir, "words.txt", "молоко хорошее, а замок старый\n");
    const RunResult free = runCli({"stress", "--settings", m_dir.path(), poem});
    ASSERT_EQ(free.exitCode, 0) << free.err.toStdString();
    for (const int tasks : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(tasks) + " tasks");
        RunOptions options;
        options.userId = ownUserId();
        options.processLimit = tasks;
        const RunResult run = runCli({"stress", "--settings", m_dir.path(), poem}, options);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        if (tasks == 1) {
            // espeak-ng starts a thread of its own, which this one limit leaves no room for
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "ruvo-cli: espeak-ng with the voice \"ru\" did not start: cannot "
                               "start a thread: Resource temporarily unavailable\n");
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.out, free.out);
        }
    }
}

TEST_F(UnderLimits, AnExportOfTheSynthesizerUnderAMemoryLimitEndsWithoutASignal) {
    const QStringList exports[] = {
        {"export", "--defaults", "--midi", m_poem, "-o", "OUT.wav"},
        {"export", "--defaults", "--midi", m_poem, "-o", "OUT.flac"},
        {"export", "--defaults", "--midi", m_poem, "-o", "OUT.mp3"},
        {"export", "--defaults", "--accompaniment", m_poem, "-o", "OUT.wav"},
    };
    int saved = 0;
    int refused = 0;
    for (const qint64 limit : {128 * kMiB, 256 * kMiB, 512 * kMiB, 900 * kMiB}) {
        for (QStringList args : exports) {
            args.last() = out(args.last());
            SCOPED_TRACE(args.join(u' ').toStdString() + " under " + std::to_string(limit / kMiB) +
                         " MiB");
            RunOptions options;
            options.addressSpaceLimit = limit;
            const RunResult run = runCli(args, options);
            ASSERT_FALSE(run.crashed) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("terminate called")) << run.err.toStdString();
            if (run.exitCode == 0) {
                EXPECT_GT(QFileInfo(args.last()).size(), 1000);
                ++saved;
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains("out of memory") || run.err.contains("cannot start a "
                                                                              "thread"))
                << run.err.toStdString();
            ++refused;
        }
    }
    EXPECT_GT(saved, 0) << "no limit left room for an export";
    EXPECT_GT(refused, 0) << "no limit was low enough to be a test";
}

/// A file that begins as a sound font and holds `bytes` (a hole after its header): room for it
/// is looked for before it is read, and a limit can leave none.
QString hugeSoundFont(const QTemporaryDir &dir, qint64 bytes) {
    const QString path = dir.filePath(QStringLiteral("huge.sf2"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // a RIFF chunk of the form alone: nothing in it is read past its header
    file.write(QByteArray("RIFF\x04\0\0\0sfbk", 12));
    file.resize(bytes);
    return path;
}

TEST_F(UnderLimits, ASoundFontWithoutRoomIsOutOfMemoryAndNamed) {
    const QString font = hugeSoundFont(m_dir, 1536 * kMiB);
    ASSERT_FALSE(font.isEmpty());
    RunOptions options;
    options.addressSpaceLimit = 1024 * kMiB;
    options.environment.insert(QStringLiteral("RUVO_SOUND_FONT"), font);
    const RunResult run =
        runCli({"export", "--defaults", "--midi", m_poem, "-o", out("song.wav")}, options);
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    // the font and the reason, in the core's wording of a problem
    EXPECT_TRUE(run.err.startsWith("ruvo-cli: ") && run.err.contains(font.toUtf8()) &&
                run.err.contains("out of memory"))
        << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out("song.wav")));
}

TEST_F(UnderLimits, TooFewDescriptorsAreNamedAsTheSystemsReason) {
    const QString fonts[] = {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
                             QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
                             QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2")};
    if (std::none_of(std::begin(fonts), std::end(fonts),
                     [](const QString &font) { return QFileInfo::exists(font); }))
        GTEST_SKIP() << "no General MIDI sound font is installed (timgm6mb-soundfont)";
    // from too few for the save's own files, past the sound font's, to enough
    int fontNamed = 0;
    int saved = 0;
    for (int descriptors = 6; descriptors <= 20; ++descriptors) {
        SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
        RunOptions options;
        options.openFileLimit = descriptors;
        options.environment.remove(QStringLiteral("RUVO_SOUND_FONT"));
        const RunResult run =
            runCli({"export", "--defaults", "--midi", m_poem, "-o", out("song.wav")}, options);
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("no General MIDI sound font found")) << run.err.toStdString();
        if (run.exitCode == 0) {
            ++saved;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(": Too many open files")) << run.err.toStdString();
        if (run.err.contains("/usr/share/sounds/sf2/"))
            ++fontNamed;
    }
    EXPECT_GT(fontNamed, 0) << "no limit reached the sound font";
    EXPECT_GT(saved, 0) << "no limit was enough";
}

// On a private PulseAudio server (scripts/with-pulseaudio), so that the synthesizer's sound
// output opens and only its sound font lacks room.
TEST(LimitReasonsOnPulse, AMidiDeviceWithoutRoomForItsFontNamesWhy) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory exceeds any address-space limit";
    QTemporaryDir dir;
    const QString font = hugeSoundFont(dir, 1536 * kMiB);
    const QString poem = repeatedFile(dir, "poem.txt", samplePoem());
    RunOptions options;
    options.addressSpaceLimit = 1024 * kMiB;
    options.environment.insert(QStringLiteral("RUVO_SOUND_FONT"), font);
    const RunResult run = runCli({"play", "--defaults", "--midi", "--device", "0",
                                  "--midi-backends", "synth", "--tempo", "300", poem},
                                 options);
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("ruvo-cli: play: MIDI device 0 could not be opened") &&
                run.err.contains(font.toUtf8()) && run.err.contains("out of memory"))
        << run.err.toStdString();
}

TEST(LimitReasonsOnPulse, AMidiDeviceWithoutRoomForItsSoundOutputNamesWhy) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory exceeds any address-space limit";
    QTemporaryDir dir;
    const QString poem = repeatedFile(dir, "poem.txt", samplePoem());
    RunOptions options;
    options.addressSpaceLimit = 256 * kMiB;
    options.environment.remove(QStringLiteral("RUVO_SOUND_FONT"));
    const RunResult run = runCli({"play", "--defaults", "--midi", "--device", "0",
                                  "--midi-backends", "synth", "--tempo", "300", poem},
                                 options);
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    // PulseAudio's own words for a mapping without room, and what lies under them
    EXPECT_TRUE(run.err.contains("ruvo-cli: play: MIDI device 0 could not be opened: no sound "
                                 "output could be opened (PulseAudio: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("out of memory")) << run.err.toStdString();
}

} // namespace
} // namespace ruvo::testing

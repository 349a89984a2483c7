// Saving a long melody as WAV: the file renders off the window thread, the window keeps
// answering, a progress dialog shows and can cancel, and a cancelled save leaves the old file.
// A save of a file that another save (a ruvo-cli export) is writing says that it waits, can be
// given up, and goes on once the other ends. Closing the window during a save ends it, and
// nothing of the window is touched once it is gone (ASan and TSan see any such use).

#include "ui_fixture.h"

#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace ruvo::testing {
namespace {

const QString kWaitingWords = QStringLiteral("записывает другое сохранение");
/// Beats of the 10 ms timer after which a test that waits in vain for the dialog ends the wait.
constexpr int kSilentBeats = 1000;

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// True while someone holds the lock of `file` (its "<file>.lock"), found without waiting.
bool lockHeld(const QString &file) {
    const int fd =
        ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // lets go of the lock, should this look have taken it
    return held;
}

/// Another save of the same file: `ruvo-cli export` of a long melody, in MIDI mode, as a
/// 48 kHz WAV (the window's saves are 44.1 kHz), stopped (SIGSTOP) while it holds the file's
/// lock, so that it holds it for as long as a test needs.
class OtherSave {
public:
    OtherSave(const QString &folder, const QString &path) {
        const QString poem = folder + QStringLiteral("/other-poem.txt");
        QByteArray text;
        for (int i = 0; i < 20; ++i)
            text += ui::samplePoem().toUtf8() + '\n';
        m_ready = writeFile(poem, text);
        m_process.start(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"),
                        {"export", "--defaults", "--midi", "--rate", "48000", poem, "-o", path});
        m_ready =
            m_ready && m_process.waitForStarted() &&
            waitFor([&] { return lockHeld(path) || m_process.state() != QProcess::Running; }) &&
            ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP) == 0 && lockHeld(path);
    }
    ~OtherSave() { end(); }
    OtherSave(const OtherSave &) = delete;
    OtherSave &operator=(const OtherSave &) = delete;

    /// True once it held the lock and stopped holding it.
    bool holdsTheLock() const { return m_ready; }
    void goOn() { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }
    /// Waits for it to end; its exit status.
    int finished() {
        m_process.waitForFinished(120000);
        return m_process.exitCode();
    }
    /// Ends it at once (SIGKILL): it leaves nothing but its lock file.
    void end() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

/// The sample rate in the header of the plain WAV file at `path`, or 0.
quint32 wavSampleRate(const QString &path) {
    const QByteArray bytes = bytesOf(path);
    if (bytes.size() < 28 || !bytes.startsWith("RIFF"))
        return 0;
    quint32 rate = 0;
    for (int i = 3; i >= 0; --i)
        rate = rate << 8 | static_cast<quint8>(bytes[24 + i]);
    return rate;
}

class BackgroundExport : public MainWindowTest {
protected:
    /// A poem of ten times the sample, converted in MIDI mode: a few seconds to render.
    void prepareLongMelody() {
        auto *text1 = child<QPlainTextEdit>("Text1");
        const QString poem = text1->toPlainText();
        // long enough that the render, on several threads now, outlasts the dialog's 0.3 s by
        // more than a busy machine's hiccups
        QString longPoem;
        for (int i = 0; i < 40; ++i)
            longPoem += poem;
        text1->setPlainText(longPoem);
        child<QPushButton>("Command1")->click();
        child<QRadioButton>("Option2")->click();
    }

    /// Runs `save` while a 10 ms timer notes the longest stretch in which no event ran, and
    /// `during` now and then; returns that stretch in milliseconds.
    qint64 longestStretchWithoutEvents(const std::function<void()> &save,
                                       const std::function<void()> &during = {}) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (during)
                during();
        });
        beat.start(10);
        last = clock.elapsed();
        save();
        beat.stop();
        return longest;
    }

    QTemporaryDir dir;
};

TEST_F(BackgroundExport, TheWindowAnswersAndShowsProgressWhileAWavRenders) {
    prepareLongMelody();
    const QString path = dir.filePath(QStringLiteral("melody.wav"));
    bool saved = false;
    int progressShown = 0;
    std::set<int> valuesShown; // while the dialog showed
    QStringList commands;
    const qint64 longest = longestStretchWithoutEvents(
        [&] { saved = window().saveMelody(path); },
        [&] {
            auto *progress = window().findChild<QProgressDialog *>();
            if (progress && progress->isVisible() && progress->value() > 0) {
                ++progressShown;
                valuesShown.insert(progress->value());
            }
            commands << (child<QPushButton>("Command2")->isEnabled() ? "on" : "off");
        });
    std::printf("longest stretch without events during the WAV export: %lld ms\n",
                static_cast<long long>(longest));
    EXPECT_TRUE(saved);
    EXPECT_GT(QFile(path).size(), 1000000);
    EXPECT_GT(progressShown, 0) << "the progress dialog showed the render's progress";
    EXPECT_GE(valuesShown.size(), 2u) << "the progress moved while the dialog showed";
    EXPECT_FALSE(commands.contains(QStringLiteral("on"))) << "commands wait for the export";
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled());
    // the goal is 100 ms; a loaded machine may stretch it, a frozen window takes seconds
    EXPECT_LT(longest, 1000);
}

TEST_F(BackgroundExport, ACancelledSaveLeavesTheOldFileAndNoOther) {
    prepareLongMelody();
    const QString path = dir.filePath(QStringLiteral("melody.wav"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    bool saved = true;
    bool cancelled = false;
    longestStretchWithoutEvents([&] { saved = window().saveMelody(path); },
                                [&] {
                                    auto *progress = window().findChild<QProgressDialog *>();
                                    if (!cancelled && progress && progress->isVisible()) {
                                        progress->cancel();
                                        cancelled = true;
                                    }
                                });
    ASSERT_TRUE(cancelled) << "the progress dialog never showed";
    EXPECT_FALSE(saved);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("melody.wav")});
    EXPECT_EQ(window().findChildren<QMessageBox *>().size(), 0) << "a cancel is no failure";
}

// The ways to give the wait up: Esc, or the dialog's "Отмена".
class GivingUpAWait : public BackgroundExport, public ::testing::WithParamInterface<bool> {};

TEST_P(GivingUpAWait, ASaveOfAFileAnotherSaveWritesSaysItWaitsAndCanBeGivenUp) {
    const bool byEsc = GetParam();
    prepareLongMelody();
    const QString path = dir.filePath(QStringLiteral("melody.wav"));
    ASSERT_TRUE(writeFile(path, "the old file"));
    OtherSave other(dir.path(), path);
    ASSERT_TRUE(other.holdsTheLock());

    bool saved = true;
    QString told;
    int beats = 0;
    int beatsAfter = -1; // beats since the give-up, -1 before it
    bool forced = false;
    const qint64 longest = longestStretchWithoutEvents(
        [&] { saved = window().saveMelody(path); },
        [&] {
            auto *progress = window().findChild<QProgressDialog *>();
            if (++beats == kSilentBeats && beatsAfter < 0) {
                // it never said that it waits: end the other save and this one, so that the
                // test fails and does not hang
                other.end();
                if (progress)
                    progress->cancel();
            }
            if (!progress)
                return;
            if (beatsAfter < 0 && progress->isVisible() &&
                progress->labelText().contains(kWaitingWords)) {
                told = progress->labelText();
                if (byEsc)
                    QTest::keyClick(progress, Qt::Key_Escape);
                else
                    progress->findChild<QPushButton *>()->click();
                beatsAfter = 0;
            } else if (beatsAfter >= 0 && ++beatsAfter == kSilentBeats && !forced) {
                // the wait still lasts: end it, so that the test fails and does not hang
                forced = true;
                progress->cancel();
            }
        });
    ASSERT_GE(beatsAfter, 0) << "the dialog never said that the save waits";
    EXPECT_FALSE(forced) << (byEsc ? "Esc" : "the button") << " did not end the wait";
    EXPECT_TRUE(told.contains(QStringLiteral("melody.wav"))) << told.toStdString();
    EXPECT_FALSE(saved);
    EXPECT_EQ(window().findChildren<QMessageBox *>().size(), 0) << "giving up is no failure";
    EXPECT_TRUE(child<QPushButton>("Command2")->isEnabled()) << "the commands are back";
    EXPECT_LT(longest, 1000) << "the window answered while it waited";
    EXPECT_EQ(bytesOf(path), "the old file");
    other.end();
    EXPECT_EQ(bytesOf(path), "the old file") << "neither save replaced it";
    for (const QString &entry : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(entry == "melody.wav" || entry == "melody.wav.lock" ||
                    entry == "other-poem.txt")
            << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BackgroundExport, GivingUpAWait, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ByEsc" : "ByTheButton";
                         });

TEST_F(BackgroundExport, ASaveThatWaitsForAnotherSaveOfItsFileGoesOnOnceThatEnds) {
    prepareLongMelody();
    const QString path = dir.filePath(QStringLiteral("melody.wav"));
    OtherSave other(dir.path(), path);
    ASSERT_TRUE(other.holdsTheLock());

    bool saved = false;
    bool toldWaiting = false;
    bool toldRendering = false;
    int beats = 0;
    longestStretchWithoutEvents([&] { saved = window().saveMelody(path); },
                                [&] {
                                    if (++beats == kSilentBeats && !toldWaiting)
                                        other.goOn(); // so that the test fails, not hangs
                                    auto *progress = window().findChild<QProgressDialog *>();
                                    if (!progress || !progress->isVisible())
                                        return;
                                    const QString text = progress->labelText();
                                    if (!toldWaiting && text.contains(kWaitingWords)) {
                                        toldWaiting = true;
                                        other.goOn();
                                    } else if (toldWaiting && progress->value() > 0 &&
                                               text == QStringLiteral("Сохранение мелодии…")) {
                                        toldRendering = true;
                                    }
                                });
    EXPECT_TRUE(toldWaiting);
    EXPECT_TRUE(toldRendering) << "once the wait ended, the dialog showed the render";
    EXPECT_TRUE(saved);
    EXPECT_EQ(other.finished(), 0) << "the other save ended first, as it was";
    EXPECT_EQ(wavSampleRate(path), 44100u) << "the window's save came after the other";
    EXPECT_GT(QFile(path).size(), 1000000);
}

// Closing the window during a save: closed only (as the user closes it), and closed and
// destroyed at once (as the program's end destroys it), both while the file renders.
class ClosingDuringASave : public BackgroundExport, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        // Closing the main window ends the application's event loops, and every loop started
        // later in this process would end at once: an application loop of its own clears that
        // for the tests that run after this one in the same process.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

TEST_P(ClosingDuringASave, EndsTheSaveLeavesTheOldFileAndTouchesNothingOfTheWindow) {
    const bool destroy = GetParam();
    prepareLongMelody();
    const QString path = dir.filePath(QStringLiteral("melody.wav"));
    ASSERT_TRUE(writeFile(path, "the old file"));
    ui::Form1 &form = window();
    bool saved = true;
    bool closed = false;
    QElapsedTimer sinceClose;
    longestStretchWithoutEvents([&] { saved = form.saveMelody(path); },
                                [&] {
                                    if (closed)
                                        return;
                                    auto *progress = form.findChild<QProgressDialog *>();
                                    if (progress && progress->isVisible() &&
                                        progress->value() > 0) {
                                        closed = true;
                                        sinceClose.start();
                                        form.close();
                                        if (destroy)
                                            destroyWindow();
                                    }
                                });
    ASSERT_TRUE(closed) << "the progress dialog never showed";
    RecordProperty("ms_from_the_close_to_the_end_of_the_save", int(sinceClose.elapsed()));
    EXPECT_FALSE(saved);
    EXPECT_EQ(bytesOf(path), "the old file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("melody.wav")});
    if (!destroy)
        EXPECT_EQ(form.findChildren<QMessageBox *>().size(), 0) << "a cancel is no failure";
}

INSTANTIATE_TEST_SUITE_P(BackgroundExport, ClosingDuringASave, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "AndDestroyed" : "Closed";
                         });

} // namespace
} // namespace ruvo::testing

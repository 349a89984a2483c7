// Saving a long melody as WAV: the file renders off the window thread, the window keeps
// answering, a progress dialog shows and can cancel, and a cancelled save leaves the old file.

#include "ui_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

namespace ruvo::testing {
namespace {

class BackgroundExport : public MainWindowTest {
protected:
    /// A poem of ten times the sample, converted in MIDI mode: a few seconds to render.
    void prepareLongMelody() {
        auto *text1 = child<QPlainTextEdit>("Text1");
        const QString poem = text1->toPlainText();
        QString longPoem;
        for (int i = 0; i < 10; ++i)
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
    QStringList commands;
    const qint64 longest = longestStretchWithoutEvents(
        [&] { saved = window().saveMelody(path); },
        [&] {
            auto *progress = window().findChild<QProgressDialog *>();
            if (progress && progress->isVisible() && progress->value() > 0)
                ++progressShown;
            commands << (child<QPushButton>("Command2")->isEnabled() ? "on" : "off");
        });
    std::printf("longest stretch without events during the WAV export: %lld ms\n",
                static_cast<long long>(longest));
    EXPECT_TRUE(saved);
    EXPECT_GT(QFile(path).size(), 1000000);
    EXPECT_GT(progressShown, 0) << "the progress dialog showed the render's progress";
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

} // namespace
} // namespace ruvo::testing

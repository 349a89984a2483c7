// Ctrl-C, SIGTERM and a hang-up during an export of the real ruvo-cli, started as a terminal
// starts it: the save is given up, the file it would have replaced stays byte for byte, no lock
// file and no temporary file is left beside it, and the program ends as the signal ends it.

#include "signal_test_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;

QByteArray samplePoemText() {
    QFile sample(testData("sample_poem.txt"));
    return sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
}

QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

TEST(CliSignals, AnExportStoppedBySignalLeavesTheOldFileAndNoLock) {
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // the auto-composition of the sample poem 60 times over: a render of many seconds
    const QString poem = files.filePath(QStringLiteral("poem.txt"));
    {
        QFile file(poem);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(samplePoemText().repeated(60));
    }
    const struct {
        const char *name;
        int signal;
    } stops[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const char *format : {"wav", "flac", "mp3"}) {
        for (const auto &s : stops) {
            SCOPED_TRACE(std::string(format) + " " + s.name);
            const QString folder = files.filePath(QStringLiteral("%1-%2").arg(format, s.name));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString out = folder + QStringLiteral("/song.") + QLatin1String(format);
            const QByteArray old = "the old file";
            {
                QFile file(out);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(old);
            }
            Program cli;
            ASSERT_TRUE(
                cli.start(cliPath(), {"export", "--defaults", "--accompaniment", poem, "-o", out}));
            // the export catches the stop signals while it saves, and only then
            ASSERT_TRUE(waitFor(
                [&] {
                    return catchesSignal(cli.process().processId(), s.signal) || !cli.running();
                },
                60s));
            ASSERT_TRUE(cli.running()) << "the export ended without catching " << s.name << ": "
                                       << cli.err().toStdString();
            cli.send(s.signal);
            ASSERT_TRUE(cli.waitForEnd(20s)) << "the export went on after the signal";
            EXPECT_EQ(cli.shellStatus(), 128 + s.signal);
            EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("song.") + format});
            QFile kept(out);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), old);
        }
    }
}

} // namespace
} // namespace ruvo::testing

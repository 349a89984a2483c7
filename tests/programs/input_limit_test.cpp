// The limit of a text input (1 GiB) at the real ruvo-cli: a larger file is refused before it is
// read, an endless input (/dev/zero, a pipe) once the limit has been read; exit 2 and a message
// that names the limit.

#include "conversion/text_input.h"
#include "program_run.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

constexpr qint64 kMiB = qint64(1) << 20;

const QByteArray kOverTheLimit = " is larger than 1 GiB, the limit of a text input\n";

TEST(TextInputLimit, IsTheDocumentedGibibyte) {
    EXPECT_EQ(kTextInputLimitBytes, 1024 * kMiB);
    EXPECT_EQ(textInputLimitText(), QStringLiteral("1 GiB"));
}

/// A sparse file of `size` bytes: no disk blocks, read as zeros.
QString sparseFile(const QTemporaryDir &dir, const char *name, qint64 size) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

TEST(TextInputLimit, LargerFileIsRefusedBeforeItIsRead) {
    QTemporaryDir dir;
    const QString over = sparseFile(dir, "over.txt", kTextInputLimitBytes + 1);
    const QString exact = sparseFile(dir, "exact.txt", kTextInputLimitBytes);
    // Under a limit of 300 MiB of address space nothing of that size can be read: the refusal
    // comes from the file's size. A file of exactly the limit is taken, and so runs out.
    RunOptions limited;
    limited.addressSpaceLimit = kSanitized ? 0 : 300 * kMiB;
    for (const QStringList &command :
         {QStringList{"notes", "--defaults"}, QStringList{"sequence", "--virtual-clock", "--trace"},
          QStringList{"stress", "--settings", dir.path()}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const RunResult refused = runCli(command + QStringList{over}, limited);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, "ruvo-cli: " + over.toUtf8() + kOverTheLimit);
        EXPECT_EQ(refused.out, "");
        if (kSanitized)
            continue;
        const RunResult taken = runCli(command + QStringList{exact}, limited);
        EXPECT_EQ(taken.exitCode, 1);
        EXPECT_EQ(taken.err, "ruvo-cli: out of memory reading " + exact.toUtf8() + "\n");
    }
}

TEST(TextInputLimit, EndlessInputStopsAtTheLimit) {
    // Each reads 1 GiB and holds it before it refuses: a second or two and 1 GiB of memory.
    RunOptions fromZero;
    const RunResult zero = runCli({"notes", "--defaults", "/dev/zero"}, fromZero);
    EXPECT_FALSE(zero.crashed);
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_EQ(zero.err, "ruvo-cli: /dev/zero" + kOverTheLimit);

    RunOptions fromPipe;
    fromPipe.inputProgram = QStringLiteral("yes");
    fromPipe.inputArgs = {QStringLiteral("Как ны'не сбира'ется ве'щий Оле'г")};
    const RunResult pipe = runCli({"notes", "--defaults", "-"}, fromPipe);
    EXPECT_FALSE(pipe.crashed);
    EXPECT_EQ(pipe.exitCode, 2);
    EXPECT_EQ(pipe.err, "ruvo-cli: standard input" + kOverTheLimit);
    EXPECT_EQ(pipe.out, "");
}

TEST(TextInputLimit, EndlessInputThatIsNoTextStopsAtItsFirstInvalidByte) {
    // Without the check as the bytes come, each would read 1 GiB and say it is too large.
    for (const QStringList &command :
         {QStringList{"notes", "--defaults"},
          QStringList{"play", "--defaults", "--virtual-clock", "--trace"}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const RunResult noise = runCli(command + QStringList{"/dev/urandom"}, RunOptions{});
        EXPECT_EQ(noise.exitCode, 2);
        EXPECT_TRUE(noise.err.startsWith("ruvo-cli: /dev/urandom is not valid UTF-8 (byte offset "))
            << noise.err.constData();

        // valid two-byte letters, one byte off the pipe's pieces so that pieces cut them, then
        // a byte that is no UTF-8 at 600,001, then text without end
        RunOptions fromPipe;
        fromPipe.inputProgram = QStringLiteral("sh");
        fromPipe.inputArgs = {QStringLiteral("-c"),
                              QStringLiteral("printf x; printf 'ааа%.0s' $(seq 100000); "
                                             "printf '\\377'; exec yes а")};
        const RunResult pipe = runCli(command + QStringList{"-"}, fromPipe);
        EXPECT_EQ(pipe.exitCode, 2);
        EXPECT_EQ(pipe.err, "ruvo-cli: standard input is not valid UTF-8 (byte offset 600001)\n");
    }
}

} // namespace
} // namespace ruvo::testing

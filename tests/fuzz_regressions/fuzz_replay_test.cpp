// Replays every saved input of the libFuzzer targets through the same fuzz bodies, built
// without libFuzzer: the minimised corpus in fuzz/corpus/TARGET/ and the inputs that once
// broke a target in tests/data/fuzz_regressions/TARGET/. A broken property fails the test
// with the input's name; a crash or sanitizer report ends the program as it would the fuzzer.
#define RUVO_FUZZ_REPLAY
#include "../../fuzz/note_code_body.h"
#include "../../fuzz/pattern_text_body.h"
#include "../../fuzz/settings_load_body.h"
#include "../../fuzz/text_conversion_body.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Body = int (*)(const std::uint8_t *, std::size_t);

const QString kCorpusRoot = QStringLiteral(RUVO_SCRIPTS_DIR "/../fuzz/corpus");
const QString kRegressionRoot = QStringLiteral(RUVO_TEST_DATA_DIR "/fuzz_regressions");

QStringList filesIn(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

/// Runs `body` on every file; returns how many ran.
int replay(Body body, const QStringList &files) {
    int count = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QByteArray bytes = file.readAll();
        try {
            body(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()));
        } catch (const ruvo::fuzz::PropertyBroken &broken) {
            ADD_FAILURE() << path.toStdString() << ": " << broken.what();
        }
        ++count;
    }
    return count;
}

struct Target {
    const char *name;
    Body body;
};

const Target kTargets[] = {
    {"text_conversion", ruvo::fuzz::text_conversion::run},
    {"note_code", ruvo::fuzz::note_code::run},
    {"pattern_text", ruvo::fuzz::pattern_text::run},
    {"settings_load", ruvo::fuzz::settings_load::run},
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, CorpusAndFixedRegressionsKeepEveryProperty) {
    const Target target = GetParam();
    const QStringList corpus = filesIn(kCorpusRoot + u'/' + QLatin1String(target.name));
    ASSERT_FALSE(corpus.isEmpty()) << "no corpus for " << target.name;
    EXPECT_EQ(replay(target.body, corpus), corpus.size());
    const QStringList regressions = filesIn(kRegressionRoot + u'/' + QLatin1String(target.name));
    EXPECT_EQ(replay(target.body, regressions), regressions.size());
}

TEST_P(FuzzReplay, EmptyAndOneByteInputs) {
    const Target target = GetParam();
    const std::uint8_t none = 0;
    target.body(&none, 0);
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        target.body(&byte, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

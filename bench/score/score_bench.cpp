// Speed of the engraved score: engraving the sample poem (4 lines) and «Парус» once they are
// converted and read as a score (goals: 50 ms and 100 ms), each beside the MusicXML export of
// the same performance (the yardstick: the other score made of the same model); ruvo-cli's
// export of the sample poem to a PDF (goal: 0.5 s) beside its export to MusicXML; and the time
// of each system of a 1,000-line poem, as the window engraves it part by part (goal: no part
// over 50 ms). Minimum / median / maximum of several runs, and the ratio of the medians.

#include "conversion/conversion.h"
#include "conversion/text_input.h"
#include "engraving/engraved_score.h"
#include "export/entry_lyrics.h"
#include "export/music_xml.h"
#include "export/performance.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kProgramRuns = 7;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

Spread timed(int runs, const std::function<void()> &job) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        job();
        ms.push_back(msSince(start));
    }
    return spreadOf(ms);
}

/// `what` padded to the column of the figures, counting characters, not bytes.
QByteArray label(const char *what) {
    return QString::fromUtf8(what).leftJustified(44).toUtf8();
}

void print(const char *what, const Spread &s, const Spread &yardstick, const char *goal) {
    std::printf("%s min %8.2f  median %8.2f  max %8.2f ms   x%.2f of the yardstick  "
                "(goal %s)\n",
                label(what).constData(), s.min, s.median, s.max, s.median / yardstick.median, goal);
    std::printf("%-44s min %8.2f  median %8.2f  max %8.2f ms\n", "  yardstick", yardstick.min,
                yardstick.median, yardstick.max);
}

QString poemText(const QString &name) {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

ruvo::Performance performanceOf(const QString &poem) {
    const QString text = ruvo::toCrLf(poem);
    const ruvo::VowelTable table;
    ruvo::EntrySources sources;
    const ruvo::NoteList notes =
        ruvo::convertToNotes(text, ruvo::defaultStripSet(), table, table.pauseCode(), &sources);
    ruvo::VirtualSoundServices clock;
    return ruvo::recordMelody(notes, ruvo::entryLyrics(text, sources), ruvo::MelodySettings{},
                              clock);
}

void engravingOf(const char *what, const QString &name, const char *goal) {
    const ruvo::Performance performance = performanceOf(poemText(name));
    const ruvo::Score score = ruvo::readScore(performance);
    const Spread engraving = timed(kRuns, [&] { ruvo::engrave(score); });
    const Spread yardstick = timed(kRuns, [&] { ruvo::musicXml(performance); });
    print(what, engraving, yardstick, goal);
}

Spread programRuns(const QString &out) {
    return timed(kProgramRuns, [&] {
        QProcess::execute(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"),
                          {QStringLiteral("export"), QStringLiteral("--defaults"),
                           QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"),
                           QStringLiteral("-o"), out});
    });
}

void programExport() {
    QTemporaryDir dir;
    const Spread pdf = programRuns(dir.filePath(QStringLiteral("s.pdf")));
    const Spread xml = programRuns(dir.filePath(QStringLiteral("s.musicxml")));
    print("ruvo-cli export -o .pdf (sample poem)", pdf, xml, "500 ms; yardstick .musicxml");
}

void systemsOfALongPoem() {
    QString poem;
    const QString stanza = poemText(QStringLiteral("sample_poem.txt")).trimmed() + u'\n';
    for (int i = 0; i < 250; ++i)
        poem += stanza;
    const ruvo::Score score = ruvo::readScore(performanceOf(poem));
    std::vector<double> perSystem;
    const auto start = Clock::now();
    ruvo::ScoreEngraver engraver(score);
    for (const ruvo::ScoreSystem &system : score.systems) {
        const auto part = Clock::now();
        engraver.add(system);
        perSystem.push_back(msSince(part));
    }
    const ruvo::EngravedScore engraved = engraver.take();
    const double whole = msSince(start);
    const Spread s = spreadOf(perSystem);
    std::printf("%-44s min %8.3f  median %8.3f  max %8.3f ms   (goal: each under 50 ms)\n",
                "a system of a 1,000-line poem", s.min, s.median, s.max);
    std::printf("%-44s %zu systems, %zu items, %.1f ms in all\n", "  the whole score",
                score.systems.size(), engraved.items().size(), whole);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!ruvo::engravingProblem().isEmpty()) {
        std::fprintf(stderr, "score_bench: %s\n", qPrintable(ruvo::engravingProblem()));
        return 1;
    }
    // the music font and the text fonts, read once a process, by the first engraving
    const auto first = Clock::now();
    ruvo::engrave(ruvo::Score{});
    std::printf("%s %.2f ms (once a process)\n",
                label("the first engraving: its fonts read").constData(), msSince(first));
    engravingOf("engrave the sample poem (4 lines)", QStringLiteral("sample_poem.txt"),
                "50 ms; yardstick MusicXML");
    engravingOf("engrave «Парус» (12 lines)", QStringLiteral("parus.txt"),
                "100 ms; yardstick MusicXML");
    programExport();
    systemsOfALongPoem();
    return 0;
}

// Speed of the conversion on stressed verse: the real function against the literal steps,
// and the cost at 1, 4 and 16 MiB (it should grow linearly). The yardstick run beside it is
// Qt's own lower-casing of the same text, one pass that reads every character and writes a new
// string, as the conversion does: the printed ratio is what a machine's speed leaves alone.

#include "bench/verse_generator.h"
#include "conversion/conversion.h"
#include "conversion/literal_conversion.h"
#include "conversion/text_input.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

// Each size is generated on its first request and kept until the program ends, so benchmarks given
// the same argument convert the same text. The returned reference stays valid when other sizes are
// added, because std::map never moves its elements.
const QString &verse(qsizetype mib) {
    static std::map<qsizetype, QString> cache;
    auto it = cache.find(mib);
    if (it == cache.end())
        it = cache.emplace(mib, ruvo::bench::generateVerse(mib << 20)).first;
    return it->second;
}

void realConversion(benchmark::State &state) {
    // Fetched before the loop, so generating the verse is not timed.
    const QString &text = verse(state.range(0));
    const ruvo::VowelTable table;
    const QString strip = ruvo::defaultStripSet();
    for (auto _ : state)
        benchmark::DoNotOptimize(ruvo::convertToNotes(text, strip, table, table.pauseCode()));
    // Counts the nominal size, not a measured one: with argument 4, each iteration adds 4,194,304
    // bytes.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void literalConversion(benchmark::State &state) {
    const QString &text = verse(state.range(0));
    const ruvo::VowelTable table;
    const QString strip = ruvo::defaultStripSet();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ruvo::testing::literalConversion(text, strip, table, table.pauseCode()));
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

// The same conversion as realConversion, but also filling the entry sources; at 10 MiB the
// difference between the two is what the sources cost.
void realConversionWithSources(benchmark::State &state) {
    const QString &text = verse(state.range(0));
    const ruvo::VowelTable table;
    const QString strip = ruvo::defaultStripSet();
    ruvo::EntrySources sources;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ruvo::convertToNotes(text, strip, table, table.pauseCode(), &sources));
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

// Reading a text file's bytes: the UTF-8 check, the decoding and the line breaks in one pass
// (LF breaks, as most files have them).
void textFileDecoding(benchmark::State &state) {
    const QByteArray bytes =
        verse(state.range(0)).split(QStringLiteral("\r\n")).join(u'\n').toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(ruvo::decodeTextFile(bytes));
    // Uses the real length of the encoded text, since replacing the line breaks changes its size.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(textFileDecoding)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(realConversionWithSources)->Arg(10)->Unit(benchmark::kMillisecond);
// If the cost is linear, the reported bytes per second stay about level from 1 to 16 MiB. Size 10
// is there to compare with the other benchmarks.
BENCHMARK(realConversion)->Arg(1)->Arg(4)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(literalConversion)->Arg(10)->Unit(benchmark::kMillisecond);

// Keeps the shortest wall time, as other load on the machine can only lengthen a run.
template <typename F> double bestSeconds(F &&run, int repeats) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void printRatio() {
    const QString &text = verse(10);
    const ruvo::VowelTable table;
    const QString strip = ruvo::defaultStripSet();
    const double real = bestSeconds(
        [&] {
            benchmark::DoNotOptimize(ruvo::convertToNotes(text, strip, table, table.pauseCode()));
        },
        5);
    const double literal = bestSeconds(
        [&] {
            benchmark::DoNotOptimize(
                ruvo::testing::literalConversion(text, strip, table, table.pauseCode()));
        },
        3);
    const double lowerCase = bestSeconds([&] { benchmark::DoNotOptimize(text.toLower()); }, 5);
    std::printf("\n10 MiB of verse: real %.0f MiB/s, literal %.1f MiB/s, ratio %.1f\n", 10 / real,
                10 / literal, literal / real);
    std::printf("yardstick QString::toLower %.0f MiB/s: the conversion takes %.2f times its time\n",
                10 / lowerCase, real / lowerCase);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Measures separately from the registered benchmarks, so the ratio is printed even when a
    // filter leaves them out.
    printRatio();
    return 0;
}

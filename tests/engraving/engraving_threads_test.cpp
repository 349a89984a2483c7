// The window engraves a long poem on a thread of its own: engravings on several threads at
// once, the music font read by whichever comes first, are each the one the main thread makes.

#include "engraving/engraved_score.h"
#include "engraving_fixture.h"

#include <gtest/gtest.h>
#include <thread>

namespace ruvo::testing {
namespace {

bool sameItems(const EngravedScore &a, const EngravedScore &b) {
    if (a.items().size() != b.items().size())
        return false;
    for (std::size_t i = 0; i < a.items().size(); ++i) {
        const EngravedItem &x = a.items()[i];
        const EngravedItem &y = b.items()[i];
        if (x.kind != y.kind || x.entry != y.entry || x.rect != y.rect)
            return false;
    }
    return true;
}

TEST(EngravingThreads, EngravingsAtOnceOnThreadsAreTheMainThreads) {
    const Score score = scoreOfPoem(QStringLiteral("parus.txt"));
    constexpr int kThreads = 4;
    std::vector<EngravedScore> engraved(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ScoreEngraver engraver(score);
            for (const ScoreSystem &system : score.systems)
                engraver.add(system);
            engraved[static_cast<std::size_t>(i)] = engraver.take();
        });
    for (std::thread &thread : threads)
        thread.join();
    const EngravedScore here = engrave(score);
    ASSERT_FALSE(here.items().empty());
    for (const EngravedScore &there : engraved)
        EXPECT_TRUE(sameItems(here, there));
}

} // namespace
} // namespace ruvo::testing

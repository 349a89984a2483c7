#pragma once
// The one way a fuzz body reports a broken property: a message naming it on stderr, then an
// abort, which libFuzzer records as a crash with its input and the GoogleTest replay of the
// saved inputs reports as a dead test.

#include <cstdio>
#include <cstdlib>

namespace ruvo::fuzz {

inline void check(bool holds, const char *property) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::fflush(stderr);
    std::abort();
}

} // namespace ruvo::fuzz

#pragma once
// The one way a fuzz body reports a broken property: a message naming it on stderr, then an
// abort, which libFuzzer records as a crash with its input. The replay test of the saved
// inputs defines RUVO_FUZZ_REPLAY and gets an exception instead, so that one broken input
// fails its test and the others still run.

#include <cstdio>
#include <cstdlib>
#ifdef RUVO_FUZZ_REPLAY
#include <stdexcept>
#endif

namespace ruvo::fuzz {

#ifdef RUVO_FUZZ_REPLAY
struct PropertyBroken : std::runtime_error {
    using std::runtime_error::runtime_error;
};
#endif

inline void check(bool holds, const char *property) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::fflush(stderr);
#ifdef RUVO_FUZZ_REPLAY
    throw PropertyBroken(property);
#else
    std::abort();
#endif
}

} // namespace ruvo::fuzz

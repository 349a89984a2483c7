#pragma once
// The C library's memory under an address-space limit (RLIMIT_AS, as `ulimit -v` or `prlimit
// --as` sets it).

namespace ruvo {

/// Under an address-space limit, makes every thread allocate from the one main heap of the C
/// library. glibc gives each thread that allocates a heap of its own, and each such heap takes
/// 64 MiB of the address space (128 MiB while it is made) before it holds a byte: under a limit
/// of a few hundred MiB the threads' empty heaps used up the room the sound font needed, and
/// FluidSynth, whose loader does not survive an allocation that fails, ended the program.
/// Without a limit nothing changes. For main() of each program that renders with the
/// synthesizer, before a thread starts.
void shareTheHeapUnderAnAddressSpaceLimit();

} // namespace ruvo

#pragma once
// The program's memory under an address-space limit (RLIMIT_AS, as `ulimit -v` or `prlimit
// --as` sets it): the C library's heaps, and the room that libraries which do not survive
// running out of it (FluidSynth, Qt's painting, FreeType) are given before they start.

#include <cstddef>

namespace ruvo {

/// Whether `bytes` of address space are free now: false only where the address space is
/// limited or used up. A reservation given back at once: it takes no memory.
bool addressSpaceFree(std::size_t bytes);

/// Under an address-space limit, makes every thread allocate from the one main heap of the C
/// library. glibc gives each thread that allocates a heap of its own, and each such heap takes
/// 64 MiB of the address space (128 MiB while it is made) before it holds a byte: under a limit
/// of a few hundred MiB the threads' empty heaps used up the room the sound font needed, and
/// FluidSynth, whose loader does not survive an allocation that fails, ended the program.
/// Without a limit nothing changes. For main() of each program that renders with the
/// synthesizer, before a thread starts.
void shareTheHeapUnderAnAddressSpaceLimit();

} // namespace ruvo

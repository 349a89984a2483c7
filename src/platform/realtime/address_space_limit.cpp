/*
 * Probes for free address space with a trial mapping, and holds glibc to one malloc arena when the
 * soft RLIMIT_AS is finite.
 */
#include "platform/realtime/address_space_limit.h"

#include <sys/mman.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ruvo {

bool addressSpaceFree(std::size_t bytes) {
    // A length of 0 makes mmap fail, so zero bytes count as not free.
    void *room =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, bytes);
    return true;
}

void shareTheHeapUnderAnAddressSpaceLimit() {
#if defined(__GLIBC__)
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace ruvo

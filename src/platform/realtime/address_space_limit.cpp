#include "platform/realtime/address_space_limit.h"

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ruvo {

void shareTheHeapUnderAnAddressSpaceLimit() {
#if defined(__GLIBC__)
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace ruvo

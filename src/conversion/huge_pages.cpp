/*
 * Rounds a buffer inward to 2 MiB boundaries and passes that range to madvise as a hint, ignoring
 * its result.
 */
#include "conversion/huge_pages.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ruvo {

void adviseHugePages(void *data, qsizetype bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(1) << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // A 4 MiB buffer starting at 3 MiB gives first = 4 MiB and last = 6 MiB: one huge page.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + static_cast<std::uintptr_t>(bytes)) & ~(kHugePage - 1);
    // Without last > first, the unsigned length would wrap when no whole page fits.
    if (bytes > 0 && last > first)
        ::madvise(static_cast<char *>(data) + (first - begin), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace ruvo

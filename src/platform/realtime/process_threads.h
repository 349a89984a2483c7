#pragma once
// The threads of this process as the kernel lists them (/proc/self/task): their ids and the
// names they gave themselves, so that the threads a library starts can be found.

#include <string>
#include <vector>

namespace ruvo {

struct ProcessThread {
    long id = 0;      ///< the kernel's thread id
    std::string name; ///< at most 15 bytes, as the thread named itself
};

/// Every thread of this process; empty where /proc cannot be read.
std::vector<ProcessThread> processThreads();

} // namespace ruvo

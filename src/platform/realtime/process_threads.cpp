#include "platform/realtime/process_threads.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ruvo {

std::vector<ProcessThread> processThreads() {
    std::vector<ProcessThread> threads;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string idText = entry.path().filename().string();
        ProcessThread thread;
        const auto [end, failure] =
            std::from_chars(idText.data(), idText.data() + idText.size(), thread.id);
        if (failure != std::errc{} || end != idText.data() + idText.size())
            continue;
        // A thread that ended since the folder was listed has no name to read: it is gone.
        std::ifstream comm(entry.path() / "comm");
        if (!std::getline(comm, thread.name))
            continue;
        threads.push_back(std::move(thread));
    }
    return threads;
}

} // namespace ruvo

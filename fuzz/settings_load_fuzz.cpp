// libFuzzer target: the load of the settings file into the vowel table, and a save of it.
#include "settings_load_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return ruvo::fuzz::settings_load::run(data, size);
}

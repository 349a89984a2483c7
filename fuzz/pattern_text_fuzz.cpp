// libFuzzer target: the pattern text and the engine `Out` on the virtual clock.
#include "pattern_text_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return ruvo::fuzz::pattern_text::run(data, size);
}

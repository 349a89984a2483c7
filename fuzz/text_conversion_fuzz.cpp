// libFuzzer target: the decoding of a text file and the conversion against its literal form.
#include "text_conversion_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return ruvo::fuzz::text_conversion::run(data, size);
}

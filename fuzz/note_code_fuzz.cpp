// libFuzzer target: note codes, note-list entries and the melody run on the virtual clock.
#include "note_code_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return ruvo::fuzz::note_code::run(data, size);
}

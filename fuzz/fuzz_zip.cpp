// The ZIP directory reader and entry reads (stored and inflated) on
// arbitrary bytes.
#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runqrl::pack::fuzz::run(data, size, runqrl::pack::ZIPLoader, "<memory>.zip");
}

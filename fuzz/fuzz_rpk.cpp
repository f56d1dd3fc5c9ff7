// The RPK directory reader and entry reads on arbitrary bytes.
#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runqrl::pack::fuzz::run(data, size, runqrl::pack::RPKLoader, "<memory>.rpk");
}

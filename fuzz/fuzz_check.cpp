// The script checker over any bytes: loading, the pre-pass and the static
// reading of every tag, with all the subsystems' command tables. Inputs that
// include files are passed over (the include pass has its own coverage under
// fuzz_script), so nothing outside the input is read.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/check.h"
#include "app/startup.h"
#include "interp/loader.h"
#include "interp/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > runqrl::interp::kMaxSourceSize) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (folded.find("INCLUDE") != std::string::npos) return 0;
    // One runtime for every input: a check replaces the text and the label
    // index, the only state it reads, so nothing carries over.
    static runqrl::interp::Runtime* rt = [] {
        auto* r = new runqrl::interp::Runtime;
        runqrl::app::register_subsystems(*r);
        return r;
    }();
    runqrl::app::check_text(*rt, text, "fuzz.qrl");
    return 0;
}

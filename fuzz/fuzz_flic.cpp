// The FLIC reader on arbitrary bytes: open, then play through every frame
// twice (the rewind included), with stops and restarts, never touching GL.
#include <cstddef>
#include <cstdint>

#include "media/flic.h"

using namespace runqrl::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Frames up to the image limits are allowed, but clearing 200 MB per
    // frame finds nothing new and slows every run: the fuzzer keeps to small ones.
    if (size >= 12 && static_cast<long>(data[8] | data[9] << 8) * (data[10] | data[11] << 8) > 256 * 256) return 0;
    MovieContext ctx;
    uint32_t now = 1000;
    ctx.ticks = [&now] { return now += 1000; };
    ctx.open = [data, size](const std::string&) { return memory_view_source(data, size); };
    FlicPlayer flic(ctx);
    if (!flic.Open("fuzz.flc")) return 0;
    flic.ForceUpdateFrame();
    flic.Play(2);
    // Frame counts are 16 bits; a bounded number of steps still reaches the
    // end of small inputs and the rewind after it.
    for (int k = 0; k < 200; ++k) flic.Update();
    flic.Stop();
    flic.Play(0);
    flic.Update();
    return 0;
}

// Remote-controller reports, as they arrive on the interrupt channel, through
// the driver's report handling: a first byte picks the smoothing window and
// whether a calibration read is out, then each report is a length byte and
// that many bytes. The values that come out must stay finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input/remote.h"

using namespace runqrl::input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    W_Wiimote r;
    r.status = 2;
    r.zero_g.fill(130);
    r.one_g.fill(155);
    W_SetStatusSmooth(r, data[0] & 0x7F);
    if (data[0] & 0x80) r.pending_read = 0x16;
    size_t at = 1;
    uint64_t now = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        W_InterpretEvent(r, data + at + 1, n, ++now);
        at += 1 + n;
        for (float a : r.acceleration)
            if (!std::isfinite(a)) std::abort();
        if (r.cursor_x < -1024 || r.cursor_x > 2047 || r.cursor_y < -1024 || r.cursor_y > 2047) std::abort();
    }
    return 0;
}

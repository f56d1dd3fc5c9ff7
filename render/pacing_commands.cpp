// The script commands of frame pacing and the clocks: delays, the working
// time, the free counter, the wanted frame rate and frame skipping.
#include <algorithm>
#include <cstdint>

#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

// The longest sleep between two looks at the signal flag.
constexpr uint32_t kDelaySliceMs = 50;

PacingState& pacing(interp::Runtime& rt) {
    PacingState& p = state(rt).pacing;
    // Lets a pending signal cut a long pacing wait short.
    p.stop_flag = &interp::pending_signal;
    return p;
}

// One numeric target, written the way targets are (INT truncated).
template <class Read>
void store_clock(interp::Runtime& rt, Read read) {
    interp::too_few_too_many(rt, 1);
    const interp::Target t = interp::fetch_target(rt);
    interp::store_to(rt, t, read(pacing(rt)));
}

void cmd_delay(interp::Runtime& rt) {
    const double ms = 1000.0 * values(rt, 1).d(1);
    // Negative, zero and NaN times return at once; whole milliseconds only.
    if (!(ms >= 1)) return;
    const uint32_t total = ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
    Clock& clock = clock_of(pacing(rt));
    const uint32_t start = clock.ticks();
    for (;;) {
        const uint32_t done = clock.ticks() - start;
        if (done >= total) return;
        clock.sleep_ms(std::min(total - done, kDelaySliceMs));
        interp::check_signal();
    }
}

void cmd_get_working_time(interp::Runtime& rt) {
    store_clock(rt, [](PacingState& p) { return get_working_time(p); });
}

void cmd_reset_working_time(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    reset_working_time(pacing(rt));
}

void cmd_start_counting(interp::Runtime& rt) { start_counting(pacing(rt), values(rt, 1).d(1)); }

void cmd_get_elapsed_time(interp::Runtime& rt) {
    store_clock(rt, [](PacingState& p) { return get_elapsed_time(p); });
}

// The start-up rate override makes the rate commands accepted but ignored.
void cmd_set_fps(interp::Runtime& rt) {
    const Values v = values(rt, 1);
    if (rt.startup.qrl_flag_dfps != 0) return;
    QRL_SetFPS(pacing(rt), v.d(1));
}

void cmd_get_fps(interp::Runtime& rt) {
    store_clock(rt, [](PacingState& p) { return get_fps(p); });
}

void cmd_set_fps_update_rate(interp::Runtime& rt) {
    const Values v = values(rt, 1);
    if (rt.startup.qrl_flag_dfps != 0) return;
    set_fps_update_rate(pacing(rt), v.i(1));
}

// The start-up skipping override makes these accepted but ignored.
void cmd_disable_frame_skip(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (rt.startup.qrl_edfskip_flag != 0) return;
    QRL_DisableFrameSkip(pacing(rt));
}

void cmd_enable_frame_skip(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (rt.startup.qrl_edfskip_flag != 0) return;
    QRL_EnableFrameSkip(pacing(rt));
}

}  // namespace

const std::vector<interp::Command> pacing_commands = {
    {"DELAY", cmd_delay, false, 1},
    {"GET_WORKING_TIME", cmd_get_working_time, false, 1},
    {"RESET_WORKING_TIME", cmd_reset_working_time, false, 0},
    {"START_COUNTING", cmd_start_counting, false, 1},
    {"GET_ELAPSED_TIME", cmd_get_elapsed_time, false, 1},
    {"SET_FPS", cmd_set_fps, false, 1},
    {"GET_FPS", cmd_get_fps, false, 1},
    {"SET_FPS_UPDATE_RATE", cmd_set_fps_update_rate, false, 1},
    {"DISABLE_FRAME_SKIP", cmd_disable_frame_skip, false, 0},
    {"ENABLE_FRAME_SKIP", cmd_enable_frame_skip, false, 0},
};

}  // namespace runqrl::render

// Frame pacing and the script clocks: the frame counters, the pacer that ends
// every RENDER, frame skipping, the working-time clock and the free counter.
#pragma once
#include <csignal>
#include <cstdint>

namespace runqrl::render {

// Millisecond ticks and waiting, replaceable so the pacer can be tested
// against a clock it does not own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t ticks() = 0;                 // milliseconds, wrapping at 2^32
    virtual void wait_until(uint32_t start, uint32_t wait_ms) = 0;  // until ticks() - start >= wait_ms
    // Sleeps about `ms` milliseconds; may return early when a signal arrives.
    virtual void sleep_ms(uint32_t ms) = 0;
};

// The clock of the running program (SDL ticks; sleeps, then spins the last
// fraction of a millisecond).
Clock& system_clock();

struct QRL_FPSCount {
    int frames = 0;
    double fps = 0;
    uint32_t start_ticks = 0;
    uint32_t now_ticks = 0;
    uint32_t elapsed_ms = 0;
    int update_rate = 1;
};

struct PacingState {
    Clock* clock = nullptr;  // null: the system clock
    // Once this flag is non-zero a long pacing wait ends early, so that a
    // signal is not held up by a slow frame rate. The command layer points it
    // at the interpreter's signal flag.
    const volatile std::sig_atomic_t* stop_flag = nullptr;
    QRL_FPSCount qrl_current_fpscount;
    QRL_FPSCount qrl_real_fpscount;
    double qrl_wanted_fps = 0;
    double qrl_generic_wait_per_frame = 0;
    double qrl_difference_between_frames = 0;
    double qrl_wait_this_frame = 0;
    double qrl_extra_time_accumulator = 0;
    double qrl_num_frames_to_skip = 0;
    uint32_t qrl_time_at_entering = 0;
    int qrl_can_draw = 1;
    int qrl_frame_skip_enabled = 0;
    uint32_t qrl_fpscount_initial_value = 0;
    uint32_t qrlnewwtime = 0;
    uint32_t qrlstartingtime = 0;
    double qrlstartingvalue = 0;
};

// The clock the pacer of `p` uses.
Clock& clock_of(PacingState& p);

void QRL_FPSInit(PacingState& p);
// The start-up overrides, applied once after QRL_FPSInit.
void apply_startup_overrides(PacingState& p, int qrl_flag_dfps, double qrl_force_fps, int qrl_edfskip_flag);
void QRL_SetFPS(PacingState& p, double rate);
double QRL_GetFPS(const PacingState& p);
void QRL_SetFPSUpdateRate(PacingState& p, int n);
void QRL_EnableFrameSkip(PacingState& p);
void QRL_DisableFrameSkip(PacingState& p);
void QRL_FPSCountUpdate(PacingState& p, QRL_FPSCount& c);
void QRL_FPSCountReset(PacingState& p, QRL_FPSCount& c);
// The pacer: the last step of every RENDER.
void QRL_FPSAdmin(PacingState& p);
double get_working_time(PacingState& p);
void reset_working_time(PacingState& p);
void start_counting(PacingState& p, double value);
double get_elapsed_time(PacingState& p);

}  // namespace runqrl::render

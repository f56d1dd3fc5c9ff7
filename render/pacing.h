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
    virtual uint32_t ticks() = 0;                                   // milliseconds, wrapping at 2^32
    virtual void wait_until(uint32_t start, uint32_t wait_ms) = 0;  // until ticks() - start >= wait_ms
    // Sleeps about `ms` milliseconds; may return early when a signal arrives.
    virtual void sleep_ms(uint32_t ms) = 0;
};

// The clock of the running program: SDL ticks; a wait sleeps, then spins the
// last fraction of a millisecond, once it has learnt where the tick count
// changes.
class SystemClock final : public Clock {
public:
    uint32_t ticks() override;
    void wait_until(uint32_t start, uint32_t wait_ms) override;
    void sleep_ms(uint32_t ms) override;

private:
    int64_t now_ns();
    static void sleep_ns(int64_t ns);
    // Spins until the tick count is no longer `t`, noting when it changed.
    void spin_past(uint32_t t);

    uint64_t freq_ = 0;  // of the performance counter, once asked
    int64_t boundary_ns_ = 0;
    bool phase_known_ = false;
};

struct QRL_FPSCount {
    int frames = 0;
    double fps = 0;
    uint32_t start_ticks = 0;
    uint32_t now_ticks = 0;
    uint32_t elapsed_ms = 0;
    int update_rate = 1;
};

struct PacingState {
    Clock* clock = nullptr;  // null: system_clock
    SystemClock system_clock;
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

// Start-up (app/) calls QRL_FPSInit, QRL_SetFPS and the frame-skip switches
// by their established names.
void QRL_FPSInit(PacingState& p);
// The start-up overrides, applied once after QRL_FPSInit.
void apply_startup_overrides(PacingState& p, int qrl_flag_dfps, double qrl_force_fps, int qrl_edfskip_flag);
void QRL_SetFPS(PacingState& p, double rate);
double get_fps(const PacingState& p);
void set_fps_update_rate(PacingState& p, int n);
void QRL_EnableFrameSkip(PacingState& p);
void QRL_DisableFrameSkip(PacingState& p);
void fps_count_update(PacingState& p, QRL_FPSCount& c);
void fps_count_reset(PacingState& p, QRL_FPSCount& c);
// The pacer: the last step of every RENDER.
void fps_admin(PacingState& p);
double get_working_time(PacingState& p);
void reset_working_time(PacingState& p);
void start_counting(PacingState& p, double value);
double get_elapsed_time(PacingState& p);

}  // namespace runqrl::render

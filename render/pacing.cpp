// The frame pacer, frame skipping, the frame counters and the script clocks,
// plus the system clock that waits without keeping a processor busy.
#include "render/pacing.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace runqrl::render {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// How long before the tick is due the system clock stops sleeping and spins:
// enough to absorb the usual lateness of a timer wake-up.
constexpr int64_t kSpinMarginNs = 200'000;
// A tick change seen within this window of the previous unchanged reading
// tells where the millisecond boundaries lie.
constexpr int64_t kCalibrationWindowNs = 20'000;
// The longest stretch the pacer waits before looking at its stop flag.
constexpr uint32_t kWaitSliceMs = 50;

}  // namespace

// SDL's ticks count whole milliseconds from a fixed origin: the count changes
// every millisecond at the same phase of the performance counter (save a rare
// irregular step), so once one change has been seen the next ones can be
// slept up to instead of spun for.
uint32_t SystemClock::ticks() { return SDL_GetTicks(); }

void SystemClock::wait_until(uint32_t start, uint32_t wait_ms) {
    bool slept = false, spun = false;
    for (;;) {
        const uint32_t t = ticks();
        const uint32_t done = t - start;
        if (done >= wait_ms) break;
        const int64_t left = wait_ms - done;
        // Until the tick count next changes; with the phase unknown it may
        // change at once.
        int64_t to_next = 0;
        const int64_t now = now_ns();
        if (phase_known_) {
            const int64_t into = ((now - boundary_ns_) % kNsPerMs + kNsPerMs) % kNsPerMs;
            to_next = kNsPerMs - into;
        }
        const int64_t until_due = (left - 1) * kNsPerMs + to_next;
        if (until_due > kSpinMarginNs) {
            sleep_ns(until_due - kSpinMarginNs);
            slept = true;
        } else {
            spin_past(t);
            spun = true;
        }
    }
    // Woken after the tick was due: the phase may have drifted or skipped,
    // so the next wait spins its last millisecond and learns it again.
    if (slept && !spun) phase_known_ = false;
}

void SystemClock::sleep_ms(uint32_t ms) { sleep_ns(static_cast<int64_t>(ms) * kNsPerMs); }

int64_t SystemClock::now_ns() {
    if (freq_ == 0) freq_ = SDL_GetPerformanceFrequency();
    const uint64_t c = SDL_GetPerformanceCounter();
    if (freq_ == 1'000'000'000u) return static_cast<int64_t>(c);
    return static_cast<int64_t>(static_cast<unsigned __int128>(c) * 1'000'000'000u / freq_);
}

// A signal ends the sleep early; callers look at the time again.
void SystemClock::sleep_ns(int64_t ns) {
    if (ns <= 0) return;
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

void SystemClock::spin_past(uint32_t t) {
    int64_t last_unchanged = -1;
    for (;;) {
        const int64_t before = now_ns();
        const uint32_t u = ticks();
        const int64_t after = now_ns();
        if (u != t) {
            if (last_unchanged >= 0 && after - last_unchanged < kCalibrationWindowNs) {
                boundary_ns_ = after;
                phase_known_ = true;
            }
            return;
        }
        last_unchanged = before;
    }
}

namespace {

uint32_t now(PacingState& p) { return clock_of(p).ticks(); }

// A wait in whole milliseconds, saturating rather than wrapping for rates so
// low that the period does not fit the tick counter.
uint32_t whole_ms(double ms) {
    if (!(ms > 0)) return 0;
    if (ms >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

// The millisecond difference in single precision, as the clocks report it.
float seconds_since(uint32_t origin, uint32_t now) {
    const uint32_t diff = now - origin;
    const float ms = static_cast<float>(diff >> 16) * 65536.0f + static_cast<float>(diff & 0xffffu);
    return ms / 1000.0f;
}

// Waits in slices so that a stop request is seen within one slice.
void paced_wait(PacingState& p, uint32_t start, uint32_t wait_ms) {
    Clock& c = clock_of(p);
    for (;;) {
        const uint32_t done = c.ticks() - start;
        if (done >= wait_ms) return;
        if (p.stop_flag != nullptr && *p.stop_flag != 0) return;
        const uint32_t step = std::min(wait_ms - done, kWaitSliceMs);
        c.wait_until(start, done + step);
    }
}

}  // namespace

Clock& clock_of(PacingState& p) { return p.clock != nullptr ? *p.clock : p.system_clock; }

void QRL_FPSInit(PacingState& p) {
    p.qrl_time_at_entering = 0;
    p.qrl_wanted_fps = 0;
    p.qrl_generic_wait_per_frame = 0;
    p.qrl_wait_this_frame = 0;
    p.qrl_difference_between_frames = 0;
    p.qrl_num_frames_to_skip = 0;
    p.qrl_extra_time_accumulator = 0;
    p.qrl_can_draw = 1;
    p.qrl_frame_skip_enabled = 0;
    const uint32_t t = now(p);
    p.qrl_fpscount_initial_value = t;
    for (QRL_FPSCount* c : {&p.qrl_current_fpscount, &p.qrl_real_fpscount}) {
        *c = QRL_FPSCount{};
        c->start_ticks = t;
    }
}

void apply_startup_overrides(PacingState& p, int qrl_flag_dfps, double qrl_force_fps, int qrl_edfskip_flag) {
    if (qrl_flag_dfps == 1) QRL_SetFPS(p, qrl_force_fps);
    if (qrl_edfskip_flag == 1) QRL_EnableFrameSkip(p);
    if (qrl_edfskip_flag == -1) QRL_DisableFrameSkip(p);
}

void QRL_SetFPS(PacingState& p, double rate) {
    // A rate that is not a positive number (NaN included) turns pacing off;
    // NaN would otherwise poison the skip balance and skip every frame.
    if (!(rate > 0)) {
        p.qrl_wanted_fps = 0;
        p.qrl_generic_wait_per_frame = 0;
        return;
    }
    p.qrl_wanted_fps = rate;
    p.qrl_generic_wait_per_frame = 1000.0 / rate;
}

double get_fps(const PacingState& p) { return p.qrl_current_fpscount.fps; }

void set_fps_update_rate(PacingState& p, int n) { p.qrl_current_fpscount.update_rate = n < 1 ? 1 : n; }

void QRL_EnableFrameSkip(PacingState& p) { p.qrl_frame_skip_enabled = 1; }

void QRL_DisableFrameSkip(PacingState& p) { p.qrl_frame_skip_enabled = 0; }

void fps_count_update(PacingState& p, QRL_FPSCount& c) {
    c.frames += 1;
    if (c.frames < c.update_rate) return;
    const uint32_t t = now(p);
    c.now_ticks = t;
    c.elapsed_ms = t - c.start_ticks;
    // Under a millisecond: keep counting into the next interval.
    if (c.elapsed_ms == 0) return;
    // In single precision without an int product, which would overflow for
    // very large update rates.
    const float frames_ms = static_cast<float>(c.frames) * 1000.0f;
    c.fps = frames_ms / static_cast<double>(c.elapsed_ms);
    c.frames = 0;
    c.start_ticks = t;
}

void fps_count_reset(PacingState& p, QRL_FPSCount& c) {
    c.frames = 0;
    c.fps = 0;
    c.start_ticks = p.qrl_fpscount_initial_value;
    c.now_ticks = 0;
    c.elapsed_ms = 0;
    c.update_rate = 1;
}

void fps_admin(PacingState& p) {
    fps_count_update(p, p.qrl_current_fpscount);
    fps_count_update(p, p.qrl_real_fpscount);
    p.qrl_time_at_entering = now(p);

    if (p.qrl_wanted_fps == 0 || p.qrl_real_fpscount.fps == 0) {
        p.qrl_can_draw = 1;
        return;
    }

    QRL_FPSCount& real = p.qrl_real_fpscount;
    const double d = static_cast<double>(real.elapsed_ms / static_cast<uint32_t>(real.update_rate));
    p.qrl_difference_between_frames = d;

    if (p.qrl_num_frames_to_skip <= 0 && p.qrl_generic_wait_per_frame >= d) {
        const double w = p.qrl_generic_wait_per_frame - d;
        const double a = (w - std::trunc(w)) + p.qrl_extra_time_accumulator;
        p.qrl_wait_this_frame = w;
        p.qrl_extra_time_accumulator = a;
        // The fractions of the waits are paid out as whole milliseconds once
        // they add up, so the average period stays exact.
        const double k = std::trunc(a);
        if (k > 0) {
            p.qrl_wait_this_frame = w + k;
            p.qrl_extra_time_accumulator = a - k;
        }
        p.qrl_can_draw = 1;
        paced_wait(p, p.qrl_time_at_entering, whole_ms(p.qrl_wait_this_frame));
        // The real counter measures work only, not the wait.
        real.start_ticks += now(p) - p.qrl_time_at_entering;
        return;
    }

    if (p.qrl_frame_skip_enabled == 0) {
        // Without skipping the balance would never drain, and every later
        // frame would come here and go unpaced; start it over instead.
        p.qrl_num_frames_to_skip = 0;
        p.qrl_can_draw = 1;
        return;
    }
    p.qrl_can_draw = 0;
    p.qrl_num_frames_to_skip = d / p.qrl_generic_wait_per_frame + p.qrl_num_frames_to_skip - 1;
    if (p.qrl_num_frames_to_skip > 25) {
        p.qrl_can_draw = 1;
        p.qrl_num_frames_to_skip = 0;
    } else {
        p.qrl_current_fpscount.fps = p.qrl_wanted_fps;
    }
}

double get_working_time(PacingState& p) { return seconds_since(p.qrlnewwtime, now(p)); }

void reset_working_time(PacingState& p) { p.qrlnewwtime = now(p); }

void start_counting(PacingState& p, double value) {
    p.qrlstartingvalue = value;
    p.qrlstartingtime = now(p);
}

double get_elapsed_time(PacingState& p) {
    return static_cast<double>(seconds_since(p.qrlstartingtime, now(p))) + p.qrlstartingvalue;
}

}  // namespace runqrl::render

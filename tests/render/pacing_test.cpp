// The frame pacer, frame skipping, the counters and the clocks, run against a
// clock whose ticks move only when the test or a wait moves them; and the
// pacing commands with their start-up overrides.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "interp/runtime.h"
#include "render/commands.h"
#include "render/pacing.h"
#include "render/state.h"
#include "tests/interp/test_support.h"

namespace runqrl::render {
namespace {

class FakeClock : public Clock {
public:
    uint32_t now = 1000;
    std::function<void()> on_wait;  // runs at every wait or sleep
    uint32_t ticks() override { return now; }
    void wait_until(uint32_t start, uint32_t wait_ms) override {
        if (on_wait) on_wait();
        if (now - start < wait_ms) now = start + wait_ms;
    }
    void sleep_ms(uint32_t ms) override {
        if (on_wait) on_wait();
        now += ms;
    }
};

class Pacer : public ::testing::Test {
protected:
    void SetUp() override {
        p.clock = &clock;
        QRL_FPSInit(p);
    }
    // One frame that works `work_ms` and then ends in RENDER's pacing; gives
    // the time the pacer waited.
    uint32_t frame(uint32_t work_ms) {
        clock.now += work_ms;
        const uint32_t before = clock.now;
        fps_admin(p);
        return clock.now - before;
    }
    FakeClock clock;
    PacingState p;
};

TEST_F(Pacer, WithoutARateNeverWaitsAndMeasures) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame(5), 0u);
        EXPECT_EQ(p.qrl_can_draw, 1);
    }
    EXPECT_DOUBLE_EQ(get_fps(p), 200.0);
}

TEST_F(Pacer, SixtyFpsWithFiveMillisecondFramesWaitsElevenTwelveTwelve) {
    QRL_SetFPS(p, 60);
    set_fps_update_rate(p, 3);
    std::vector<uint32_t> waits;
    for (int i = 0; i < 9; ++i) waits.push_back(frame(5));
    EXPECT_EQ(waits, (std::vector<uint32_t>{11, 12, 12, 11, 12, 12, 11, 12, 12}));
    // Three frames take exactly 50 ms once the pattern runs.
    EXPECT_DOUBLE_EQ(get_fps(p), 60.0);
    // The work counter does not count the waits.
    EXPECT_DOUBLE_EQ(p.qrl_difference_between_frames, 5.0);
    EXPECT_EQ(p.qrl_can_draw, 1);
}

TEST_F(Pacer, SlowFramesAtThirtyFpsAreSkippedUntilTheBalanceIsPaid) {
    QRL_SetFPS(p, 30);
    QRL_EnableFrameSkip(p);
    EXPECT_EQ(frame(100), 0u);
    EXPECT_EQ(p.qrl_can_draw, 0);
    EXPECT_DOUBLE_EQ(get_fps(p), 30.0);
    // Skipped frames are fast: each pays off nearly one frame of the balance
    // of two, and the first that finds it paid draws and waits out its period.
    std::vector<int> drawn;
    std::vector<uint32_t> waits;
    for (int i = 0; i < 4; ++i) {
        waits.push_back(frame(1));
        drawn.push_back(p.qrl_can_draw);
        if (p.qrl_can_draw == 0) {
            EXPECT_DOUBLE_EQ(get_fps(p), 30.0);
        }
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(waits, (std::vector<uint32_t>{0, 0, 0, 32}));
}

TEST_F(Pacer, SlowFramesWithoutSkippingAreDrawnUnpaced) {
    QRL_SetFPS(p, 30);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame(100), 0u);
        EXPECT_EQ(p.qrl_can_draw, 1);
    }
    EXPECT_DOUBLE_EQ(get_fps(p), 10.0);
}

TEST_F(Pacer, ABalanceAboveTwentyFiveForcesADrawnFrame) {
    QRL_SetFPS(p, 60);
    QRL_EnableFrameSkip(p);
    frame(500);  // 30 periods: a balance of 29
    EXPECT_EQ(p.qrl_can_draw, 1);
    EXPECT_EQ(p.qrl_num_frames_to_skip, 0);
    EXPECT_EQ(frame(5), 11u);
}

TEST_F(Pacer, EndingSkippingWhileSkippingDrawsTheNextFrame) {
    struct Case {
        const char* name;
        std::function<void(PacingState&)> end_skipping;
        uint32_t later_wait;  // the frame after that one
    };
    const std::vector<Case> cases = {
        {"DISABLE_FRAME_SKIP", [](PacingState& s) { QRL_DisableFrameSkip(s); }, 32},
        {"SET_FPS 0", [](PacingState& s) { QRL_SetFPS(s, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRL_FPSInit(p);
        QRL_SetFPS(p, 30);
        QRL_EnableFrameSkip(p);
        frame(100);
        ASSERT_EQ(p.qrl_can_draw, 0);
        c.end_skipping(p);
        EXPECT_EQ(frame(1), 0u);
        EXPECT_EQ(p.qrl_can_draw, 1);
        // Pacing goes on: the balance left over must not keep the pacer on
        // its late path for good.
        EXPECT_EQ(frame(1), c.later_wait);
        EXPECT_EQ(p.qrl_can_draw, 1);
    }
}

TEST_F(Pacer, RatesThatAreNotPositiveTurnPacingOff) {
    for (double rate : {0.0, -30.0, std::nan("")}) {
        QRL_SetFPS(p, 60);
        QRL_EnableFrameSkip(p);
        QRL_SetFPS(p, rate);
        EXPECT_EQ(p.qrl_wanted_fps, 0);
        EXPECT_EQ(p.qrl_generic_wait_per_frame, 0);
        EXPECT_EQ(frame(100), 0u);
        EXPECT_EQ(p.qrl_can_draw, 1);
    }
}

TEST_F(Pacer, UpdateRateIsAtLeastOneAndLeavesTheWorkCounterAlone) {
    for (auto [asked, got] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {7, 7}}) {
        set_fps_update_rate(p, asked);
        EXPECT_EQ(p.qrl_current_fpscount.update_rate, got);
        EXPECT_EQ(p.qrl_real_fpscount.update_rate, 1);
    }
}

TEST_F(Pacer, CounterKeepsCountingThroughAZeroInterval) {
    QRL_FPSCount& c = p.qrl_current_fpscount;
    fps_count_update(p, c);  // in the tick it started: nothing measured
    EXPECT_EQ(c.frames, 1);
    EXPECT_EQ(c.fps, 0);
    clock.now += 4;
    fps_count_update(p, c);
    EXPECT_DOUBLE_EQ(c.fps, 500.0);
    EXPECT_EQ(c.frames, 0);
    EXPECT_EQ(c.elapsed_ms, 4u);
    EXPECT_EQ(c.start_ticks, clock.now);

    c.update_rate = 9;
    fps_count_reset(p, c);
    EXPECT_EQ(c.fps, 0);
    EXPECT_EQ(c.update_rate, 1);
    EXPECT_EQ(c.start_ticks, p.qrl_fpscount_initial_value);
}

TEST_F(Pacer, ALongWaitEndsWhenTheStopFlagIsRaised) {
    volatile std::sig_atomic_t stop = 0;
    p.stop_flag = &stop;
    QRL_SetFPS(p, 0.5);  // a period of 2 s
    EXPECT_EQ(frame(1), 1999u);
    clock.on_wait = [&] { stop = 1; };
    const uint32_t waited = frame(1);
    EXPECT_GT(waited, 0u);
    EXPECT_LE(waited, 50u);
}

TEST_F(Pacer, ClocksConvertInSinglePrecision) {
    reset_working_time(p);
    clock.now += 1234;
    EXPECT_DOUBLE_EQ(get_working_time(p), static_cast<double>(1234.0f / 1000.0f));
    // 2^24 + 1 ms is not representable in single precision.
    clock.now = p.qrlnewwtime + 16777217u;
    EXPECT_EQ(get_working_time(p), static_cast<double>(16777216.0f / 1000.0f));
    // Differences survive the wrap of the tick counter.
    p.qrlnewwtime = UINT32_MAX - 499;
    clock.now = 500;
    EXPECT_DOUBLE_EQ(get_working_time(p), 1.0);
}

TEST_F(Pacer, CounterStartsFromItsValue) {
    clock.now = 3000;
    // Before any START_COUNTING the counter runs from tick 0.
    EXPECT_DOUBLE_EQ(get_elapsed_time(p), 3.0);
    start_counting(p, 10);
    clock.now += 2000;
    EXPECT_DOUBLE_EQ(get_elapsed_time(p), 12.0);
}

TEST(PacingStartup, OverridesApplyTheForcedRateAndSkipping) {
    struct Case {
        int dfps;
        double force;
        int edfskip;
        double wanted;
        int skip;
    };
    for (const Case& c : std::vector<Case>{{1, 25, 0, 25, 0}, {0, 25, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 0, -1, 0, 0}}) {
        FakeClock clock;
        PacingState p;
        p.clock = &clock;
        QRL_FPSInit(p);
        p.qrl_frame_skip_enabled = c.edfskip == -1 ? 1 : 0;
        apply_startup_overrides(p, c.dfps, c.force, c.edfskip);
        EXPECT_EQ(p.qrl_wanted_fps, c.wanted);
        EXPECT_EQ(p.qrl_frame_skip_enabled, c.skip);
    }
}

// The system clock returns only once the tick count has moved on far enough.
TEST(SystemClock, WaitsReachTheirTick) {
    PacingState p;
    Clock& c = clock_of(p);
    for (uint32_t w : {0u, 1u, 3u, 2u, 7u}) {
        const uint32_t start = c.ticks();
        c.wait_until(start, w);
        EXPECT_GE(c.ticks() - start, w);
    }
}

// Scripts run in-process with the pacing commands and a fake clock.
class PacingCommands : public ::testing::Test {
protected:
    void SetUp() override { rt.dispatcher.add_table(pacing_commands); }
    PacingState& pacing() { return state(rt).pacing; }
    interp::test::RunResult run(const std::string& text) {
        pacing().clock = &clock;
        return interp::test::run_text(rt, text);
    }
    interp::Runtime rt;
    FakeClock clock;
};

TEST_F(PacingCommands, StartupOverridesMakeTheCommandsDoNothing) {
    struct Case {
        int dfps;
        int edfskip;
        const char* script;
        double wanted;
        int update_rate;
        int skip;
    };
    const std::vector<Case> cases = {
        {1, 0, "<SET_FPS 10><SET_FPS_UPDATE_RATE 5><EXIT>", 25, 1, 0},
        {0, 0, "<SET_FPS 10><SET_FPS_UPDATE_RATE 5.9><EXIT>", 10, 5, 0},
        {0, 1, "<DISABLE_FRAME_SKIP><EXIT>", 0, 1, 1},
        {0, -1, "<ENABLE_FRAME_SKIP><EXIT>", 0, 1, 0},
        {0, 0, "<ENABLE_FRAME_SKIP><EXIT>", 0, 1, 1},
        {0, 0, "<ENABLE_FRAME_SKIP><DISABLE_FRAME_SKIP><EXIT>", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        interp::Runtime fresh;
        fresh.dispatcher.add_table(pacing_commands);
        fresh.startup.qrl_flag_dfps = c.dfps;
        fresh.startup.qrl_force_fps = 25;
        fresh.startup.qrl_edfskip_flag = c.edfskip;
        PacingState& p = state(fresh).pacing;
        p.clock = &clock;
        QRL_FPSInit(p);
        apply_startup_overrides(p, c.dfps, 25, c.edfskip);
        const auto r = interp::test::run_text(fresh, c.script);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(p.qrl_wanted_fps, c.wanted);
        EXPECT_EQ(p.qrl_current_fpscount.update_rate, c.update_rate);
        EXPECT_EQ(p.qrl_frame_skip_enabled, c.skip);
    }
}

TEST_F(PacingCommands, ClocksAndDelaysInScripts) {
    pacing().qrl_current_fpscount.fps = 59.9;
    const auto r =
        run("<INT i><FLOAT f><MATRIX m[2]>"
            "<START_COUNTING 10><DELAY 2><GET_ELAPSED_TIME f><C_PRINT_VALUEF f><BR>"
            "<GET_ELAPSED_TIME i><C_PRINT_VALUE i><BR>"
            "<RESET_WORKING_TIME><DELAY -1><DELAY 0><DELAY 0.0015><GET_WORKING_TIME m[1]><C_PRINT_VALUEF m[1]><BR>"
            "<GET_FPS i><C_PRINT_VALUE i><BR>"
            "<EXIT>");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "12.000000\n12\n0.001000\n59\n");
}

TEST_F(PacingCommands, ASignalEndsALongDelay) {
    clock.on_wait = [] { interp::pending_signal = SIGINT; };
    const uint32_t start = clock.now;
    const auto r = run("<DELAY 10><C_PRINT_TEXT late><EXIT>");
    interp::pending_signal = 0;
    EXPECT_EQ(r.status, SIGINT);
    EXPECT_EQ(r.out, "");
    EXPECT_LE(clock.now - start, 50u);
}

// RENDER ends in the pacer: through a real window, frames of 5 ms of work
// at 50 fps are held to 20 ms of the injected clock each and measure exactly
// 50, however busy the machine is. WORK n spends n ms of that clock.
FakeClock* g_work_clock = nullptr;

void cmd_work(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_parameters(rt, 1);
    g_work_clock->now += static_cast<uint32_t>(rt.scan.mparam[1]);
}

TEST(PacedFrames, RenderHoldsTheRateOnTheInjectedClock) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        FakeClock clock;
        g_work_clock = &clock;
        interp::Runtime rt;
        register_commands(rt);
        const std::vector<interp::Command> work = {{"WORK", cmd_work}};
        rt.dispatcher.add_table(work);
        init_nongl_variables(state(rt));
        state(rt).pacing.clock = &clock;
        QRL_FPSInit(state(rt).pacing);
        const uint32_t start = clock.now;
        std::string script = "<FLOAT f><SET_DISPLAY 64, 48, WINDOW><SET_FPS 50><SET_FPS_UPDATE_RATE 10>";
        for (int n = 0; n < 30; ++n) script += "<CLEAR><WORK 5><RENDER>";
        const auto r = interp::test::run_text(rt, script + "<GET_FPS f><C_PRINT_VALUEF f><EXIT>");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "50.000000");
        EXPECT_EQ(clock.now - start, 600u);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace runqrl::render

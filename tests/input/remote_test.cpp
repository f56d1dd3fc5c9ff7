// Remote controllers: the report protocol on one record, the driver over the
// scripted transport (what it writes, which remotes scripts count), and the
// script commands on top.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/commands.h"
#include "input/remote.h"
#include "interp/dispatch.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "tests/input/remote_fake.h"
#include "tests/interp/test_support.h"

namespace runqrl::input {
namespace {

using test::Bytes;
using test::FakeTransport;
using test::remote_at;

// Byte 0 is 0xA1 and byte 1 is the report id, 0x30 here. The button word follows high byte first,
// so REMOTE_LEFT's 0x0100 is sent as 0x01, 0x00.
Bytes buttons(uint16_t word) { return {0xA1, 0x30, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}; }

// Report 0x31 carries the same button word, then one raw byte each for x, y and z.
Bytes motion(uint8_t x, uint8_t y, uint8_t z, uint16_t word = 0) {
    return {0xA1, 0x31, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), x, y, z};
}

// An infrared dot as the camera sends it (10-bit x and y, size 0..14), or a
// missing one.
struct Dot {
    int x, y;
    bool missing = false;
};
// Stands for a slot the camera did not fill; infrared writes it as three 0xFF bytes.
constexpr Dot kNoDot{0, 0, true};

// Turns a motion report into id 0x33 and appends three bytes per dot, then six 0xFF bytes. By
// default the acceleration bytes equal the Record fixture's zero-g and one-g values.
Bytes infrared(Dot d0, Dot d1, Bytes b = motion(130, 130, 155)) {
    b[1] = 0x33;
    for (const Dot& d : {d0, d1}) {
        if (d.missing) {
            b.insert(b.end(), {0xFF, 0xFF, 0xFF});
            continue;
        }
        b.push_back(static_cast<uint8_t>(d.x));
        b.push_back(static_cast<uint8_t>(d.y));
        // Low bytes of x and y come first, then a byte with x's bits 8 and 9 in bits 4 and 5, y's
        // in bits 6 and 7, and size 2 in the low bits. For example, x 300 (0x12C) and y 250 give
        // 0x2C, 0xFA, 0x12.
        b.push_back(static_cast<uint8_t>((d.x >> 8 & 3) << 4 | (d.y >> 8 & 3) << 6 | 2));
    }
    b.insert(b.end(), 6, 0xFF);
    return b;
}

// A calibration reply: zero-g and one-g on every axis, with an error nibble.
Bytes calibration(uint8_t zero, uint8_t one, uint8_t error = 0) {
    // Id 0x21. The error goes into the low nibble of byte 4, and byte 6 is 0x16, the value the
    // test below puts in pending_read before a reply may count.
    Bytes b = {0xA1, 0x21, 0, 0, static_cast<uint8_t>(0x60 | error), 0x00, 0x16};
    const Bytes data = {zero, zero, zero, 0, one, one, one};
    b.insert(b.end(), data.begin(), data.end());
    // Pads the reply to 23 bytes; the malformed-report test shows that one byte fewer is dropped
    // as short.
    b.resize(23, 0);
    return b;
}

// One record with status 2 and calibration 130 for zero g and 155 for one g on each axis. feed
// hands a whole report to W_InterpretEvent with 0 as its last argument.
struct Record : ::testing::Test {
    W_Wiimote r;
    void SetUp() override {
        r.status = 2;
        r.zero_g.fill(130);
        r.one_g.fill(155);
    }
    void feed(const Bytes& b) { W_InterpretEvent(r, b.data(), b.size(), 0); }
};

// Each name's mask, sent alone, shows only that button down, and a zero word lets it go. An
// unknown name gets mask 0.
TEST_F(Record, EachButtonNameReadsItsBitOfTheReport) {
    const struct {
        const char* name;
        uint8_t hi, lo;
    } cases[] = {
        {"REMOTE_2", 0x00, 0x01},    {"REMOTE_1", 0x00, 0x02},     {"REMOTE_B", 0x00, 0x04},
        {"REMOTE_A", 0x00, 0x08},    {"REMOTE_MINUS", 0x00, 0x10}, {"REMOTE_HOME", 0x00, 0x80},
        {"REMOTE_LEFT", 0x01, 0x00}, {"REMOTE_RIGHT", 0x02, 0x00}, {"REMOTE_DOWN", 0x04, 0x00},
        {"REMOTE_UP", 0x08, 0x00},   {"REMOTE_PLUS", 0x10, 0x00},
    };
    for (const auto& c : cases) {
        const uint16_t mask = remote_button_mask(c.name);
        ASSERT_NE(mask, 0) << c.name;
        feed(buttons(static_cast<uint16_t>(c.hi << 8 | c.lo)));
        for (const RemoteButton& other : wiimote_buttons)
            EXPECT_EQ(W_IsButtonPressed(r, other.mask), other.mask == mask) << c.name << " down, " << other.name;
        feed(buttons(0));
        EXPECT_FALSE(W_IsButtonPressed(r, mask)) << c.name << " up";
    }
    EXPECT_EQ(remote_button_mask("REMOTE_C"), 0);
}

// W_ReleaseButton hides a held button until one report shows it up and a later one shows it down
// again. W_PressButton does the reverse: it shows the button down through reports that say up,
// until the button is seen down and then up.
TEST_F(Record, ReleasedButtonStaysReleasedUntilLetGo) {
    const uint16_t a = remote_button_mask("REMOTE_A");
    feed(buttons(a));
    W_ReleaseButton(r, a);
    EXPECT_FALSE(W_IsButtonPressed(r, a));
    feed(buttons(a));  // still held
    EXPECT_FALSE(W_IsButtonPressed(r, a));
    feed(buttons(0));
    feed(buttons(a));
    EXPECT_TRUE(W_IsButtonPressed(r, a));
    // Pressing by hand holds until the button is seen down and let go.
    feed(buttons(0));
    W_PressButton(r, a);
    feed(buttons(0));
    EXPECT_TRUE(W_IsButtonPressed(r, a));
    feed(buttons(a));
    feed(buttons(0));
    EXPECT_FALSE(W_IsButtonPressed(r, a));
}

// With the fixture's defaults, raw (130, 155, 105) reads as (0, -1, 1). Once the reply at 755 is
// taken, pending_read returns to 0, and the new points 120 and 140 turn raw (130, 120, 100) into
// (-0.5, 0, 1).
TEST_F(Record, AccelerationFromDefaultsThenFromTheCalibrationReply) {
    feed(motion(130, 155, 105));
    EXPECT_FLOAT_EQ(r.acceleration[0], 0);
    EXPECT_FLOAT_EQ(r.acceleration[1], -1);
    EXPECT_FLOAT_EQ(r.acceleration[2], 1);
    EXPECT_FLOAT_EQ(r.orientation[0], -90);
    EXPECT_FLOAT_EQ(r.orientation[1], 0);
    EXPECT_FLOAT_EQ(r.orientation[2], 0);

    // Only an answer without error to the read that is out counts.
    feed(calibration(120, 140));
    // No read is pending, so this error-free reply still changes nothing.
    EXPECT_EQ(r.zero_g[0], 130);
    r.pending_read = 0x16;
    // Error nibble 7: the reply is ignored even though the read is pending.
    feed(calibration(120, 140, 0x7));
    EXPECT_EQ(r.zero_g[0], 130);
    feed(calibration(120, 140));
    EXPECT_EQ(r.pending_read, 0u);
    feed(motion(130, 120, 100));
    EXPECT_FLOAT_EQ(r.acceleration[0], -0.5f);
    EXPECT_FLOAT_EQ(r.acceleration[1], 0);
    EXPECT_FLOAT_EQ(r.acceleration[2], 1);
    EXPECT_FLOAT_EQ(r.orientation[1], -45);

    // Equal calibration points must not divide by zero.
    r.zero_g = r.one_g = {128, 128, 128};
    // Raw values one above and one below the shared point read as 1 and -1.
    feed(motion(129, 128, 127));
    EXPECT_FLOAT_EQ(r.acceleration[0], 1);
    EXPECT_FLOAT_EQ(r.acceleration[2], -1);
}

// A window of 2 averages the last two samples. x raw 155 reads -1 alone, so -1 and 0 give -0.5,
// and two zeros give 0. 500 is cut to kMaxSmoothWindow, and 0 turns averaging off, so a single
// sample of -1 stands.
TEST_F(Record, SmoothingAveragesTheWindow) {
    W_SetStatusSmooth(r, 2);
    feed(motion(155, 130, 130));
    feed(motion(130, 130, 130));
    EXPECT_FLOAT_EQ(r.acceleration[0], -0.5f);
    feed(motion(130, 130, 130));
    EXPECT_FLOAT_EQ(r.acceleration[0], 0);
    W_SetStatusSmooth(r, 500);
    EXPECT_EQ(r.smooth_window, kMaxSmoothWindow);
    W_SetStatusSmooth(r, 0);
    feed(motion(155, 130, 130));
    EXPECT_FLOAT_EQ(r.acceleration[0], -1);
}

// Mirrored x is 1023 minus raw. Two dots give the midpoint: (923 + 723) / 2 = 823 and (200 + 250)
// / 2 = 225, and the offset from dot 0 to the midpoint, (-100, 25), is kept. Dot 0 alone at 913,
// 210 then gives 813, 235, and dot 1 alone uses the opposite offset: 703 + 100 = 803. The last
// pair of dots are 100 apart.
TEST_F(Record, CursorFollowsTheDotsThatRemain) {
    // The camera mirrors x: raw 100 is 923 on the cursor's scale.
    const struct {
        Dot d0, d1;
        int x, y;
    } steps[] = {
        {{100, 200}, {300, 250}, 823, 225},  // midpoint; dot 1 left of and below dot 0
        {{110, 210}, kNoDot, 813, 235},      // dot 0 alone keeps the offset
        {kNoDot, {320, 260}, 803, 235},      // dot 1 alone, the other way
        {kNoDot, kNoDot, 803, 235},          // nothing seen: the cursor stays
        {{900, 10}, {1000, 10}, 73, 10},
    };
    for (const auto& s : steps) {
        feed(infrared(s.d0, s.d1));
        EXPECT_EQ(r.cursor_x, s.x) << s.d0.x << "," << s.d1.x;
        EXPECT_EQ(r.cursor_y, s.y) << s.d0.y << "," << s.d1.y;
    }
    EXPECT_FLOAT_EQ(r.distance, 100);
}

// Each case uses a fresh record. A report that does not start with 0xA1, or is shorter than its id
// needs, leaves reported at 0. An unknown id still sets reported but no buttons, and bytes past a
// buttons report are ignored.
TEST_F(Record, MalformedReportsAreDropped) {
    const struct {
        const char* what;
        Bytes bytes;
        bool reported;
        uint16_t buttons;
    } cases[] = {
        {"empty", {}, false, 0},
        {"no id", {0xA1}, false, 0},
        {"output report", {0xA2, 0x30, 0x00, 0x08}, false, 0},
        {"buttons short", {0xA1, 0x30, 0x00}, false, 0},
        {"motion short", {0xA1, 0x31, 0x00, 0x08, 0x80, 0x80}, false, 0},
        {"infrared short",
         [] {
             Bytes b = infrared({1, 1}, {2, 2});
             b.pop_back();
             return b;
         }(),
         false, 0},
        {"read reply short",
         [] {
             Bytes b = calibration(1, 2);
             b.pop_back();
             return b;
         }(),
         false, 0},
        {"unknown id", {0xA1, 0x3F, 0x00, 0x08}, true, 0},
        {"long",
         [] {
             Bytes b = buttons(0x0008);
             b.resize(200, 0xEE);
             return b;
         }(),
         true, 0x0008},
    };
    for (const auto& c : cases) {
        W_Wiimote fresh;
        W_InterpretEvent(fresh, c.bytes.data(), c.bytes.size(), 0);
        EXPECT_EQ(fresh.reported != 0, c.reported) << c.what;
        EXPECT_EQ(fresh.buttons, c.buttons) << c.what;
    }
}

// The driver over the scripted transport.
class Driver : public ::testing::Test {
protected:
    // The fake is owned by a shared_ptr inside the factory, and each call wraps it in a new
    // ForwardingTransport. So fake stays valid however often the state makes and drops its
    // transport, as long as the factory lives.
    Driver() {
        auto owned = std::make_unique<FakeTransport>();
        fake = owned.get();
        st.make_transport = [owned = std::shared_ptr<FakeTransport>(std::move(owned))]() mutable {
            return std::unique_ptr<RemoteTransport>(new ForwardingTransport(owned));
        };
    }
    // The state owns its transport; the test keeps reaching the fake.
    struct ForwardingTransport : RemoteTransport {
        explicit ForwardingTransport(std::shared_ptr<FakeTransport> f) : f(std::move(f)) {}
        std::shared_ptr<FakeTransport> f;
        bool inquiry(int s, std::vector<FoundDevice>& found, std::string& why) override {
            return f->inquiry(s, found, why);
        }
        int open(const std::string& a, std::string& why) override { return f->open(a, why); }
        bool send(int l, const uint8_t* b, size_t n) override { return f->send(l, b, n); }
        TransportEvent receive(int t) override { return f->receive(t); }
        void wake() override { f->wake(); }
        void close(int l) override { f->close(l); }
        uint64_t now_ms() override { return f->now_ms(); }
        void sleep_ms(int ms) override { f->sleep_ms(ms); }
    };

    // Borrowed; the shared_ptr held by st.make_transport keeps it alive.
    FakeTransport* fake;
    RemoteState st;
};

const std::string kA = "00:1F:32:00:00:0A", kB = "00:1F:32:00:00:0B", kC = "00:1F:32:00:00:0C";

// The report queued before enabling lets the remote count as having answered, so QRL_EnableRemotes
// succeeds and keeps it open. The writes are compared in order, and each starts with 0x52.
TEST_F(Driver, OpeningWritesModeLedsCalibrationReadThenCameraSetUp) {
    fake->devices = {remote_at(kA)};
    fake->report(kA, buttons(0));
    ASSERT_TRUE(QRL_EnableRemotes(st));
    const std::vector<Bytes> expected = {
        {0x52, 0x12, 0x00, 0x31},
        {0x52, 0x11, 0x00},
        {0x52, 0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07},
        {0x52, 0x13, 0x04},
        {0x52, 0x1A, 0x04},
        {0x52, 0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x52, 0x16, 0x04, 0xB0, 0x00, 0x00, 0x09, 0x02, 0x00, 0x00, 0x71, 0x01,
         0x00, 0xAA, 0x00, 0x64, 0,    0,    0,    0,    0,    0,    0},
        {0x52, 0x16, 0x04, 0xB0, 0x00, 0x1A, 0x02, 0x63, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x52, 0x16, 0x04, 0xB0, 0x00, 0x33, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x52, 0x12, 0x00, 0x33},
    };
    EXPECT_EQ(fake->sent_to(kA), expected);
    EXPECT_EQ(QRL_GetRemotesNumber(st), 1);
    // Switching off: rumble and LEDs (already dark: one write), then closed.
    fake->clear_sent();
    QRL_DisableRemotes(st);
    EXPECT_EQ(fake->sent_to(kA), std::vector<Bytes>({{0x52, 0x11, 0x00}}));
    EXPECT_FALSE(fake->is_open(kA));
    EXPECT_EQ(QRL_GetRemotesNumber(st), 0);
}

// The log is cleared before each step, so each step's writes stand alone. The last byte traces the
// bits: LED 1 is 0x20, LED 3 adds 0x80 for 0xA0, rumble adds 0x01 for 0xA1, LED 1 off leaves 0x81,
// and rumble off leaves 0x80. Repeating a state, LED 4 and the missing remote 1 write nothing.
TEST_F(Driver, LedsAndRumbleChangeTheBytesSent) {
    fake->devices = {remote_at(kA)};
    fake->report(kA, buttons(0));
    ASSERT_TRUE(QRL_EnableRemotes(st));
    const struct {
        const char* what;
        void (*act)(RemoteState&);
        std::vector<Bytes> sent;
    } steps[] = {
        {"LED 1 on", [](RemoteState& s) { QRL_EnableRemoteLed(s, 0, 1); }, {{0x52, 0x11, 0x20}}},
        {"LED 1 on again", [](RemoteState& s) { QRL_EnableRemoteLed(s, 0, 1); }, {}},
        {"LED 4", [](RemoteState& s) { QRL_EnableRemoteLed(s, 0, 4); }, {}},
        {"LED 3 on", [](RemoteState& s) { QRL_EnableRemoteLed(s, 0, 3); }, {{0x52, 0x11, 0xA0}}},
        {"rumble on", [](RemoteState& s) { QRL_EnableRemoteRumble(s, 0); }, {{0x52, 0x11, 0xA1}}},
        {"LED 1 off", [](RemoteState& s) { QRL_DisableRemoteLed(s, 0, 1); }, {{0x52, 0x11, 0x81}}},
        {"rumble off", [](RemoteState& s) { QRL_DisableRemoteRumble(s, 0); }, {{0x52, 0x11, 0x80}}},
        {"no remote 1", [](RemoteState& s) { QRL_EnableRemoteLed(s, 1, 0); }, {}},
    };
    for (const auto& s : steps) {
        fake->clear_sent();
        s.act(st);
        EXPECT_EQ(fake->sent_to(kA), s.sent) << s.what;
    }
}

// wait_handled returns once the fake has delivered every queued report and the driver has asked
// for the next one, so the counts below see all of them. Indexes count only open remotes that have
// reported, in device-table order.
TEST_F(Driver, ScriptsCountOnlyConnectedRemotesThatReported) {
    fake->devices = {remote_at(kA), remote_at(kB), remote_at(kC)};
    fake->report(kA, buttons(remote_button_mask("REMOTE_1")));
    fake->report(kC, buttons(remote_button_mask("REMOTE_2")));
    ASSERT_TRUE(QRL_EnableRemotes(st));
    ASSERT_TRUE(fake->wait_handled());
    const uint16_t one = remote_button_mask("REMOTE_1"), two = remote_button_mask("REMOTE_2");
    // B is open but silent: C is remote 1.
    EXPECT_EQ(QRL_GetRemotesNumber(st), 2);
    EXPECT_TRUE(QRL_RemoteButtonPressed(st, 0, one));
    EXPECT_TRUE(QRL_RemoteButtonPressed(st, 1, two));
    EXPECT_FALSE(QRL_RemoteConnected(st, 2));
    EXPECT_FALSE(QRL_RemoteConnected(st, -1));

    // A goes away in the middle of a report and C takes index 0; once B
    // speaks, it comes first in table order.
    fake->report(kA, {0xA1, 0x31, 0x00});
    fake->drop(kA);
    fake->report(kA, buttons(one));
    ASSERT_TRUE(fake->wait_handled());
    EXPECT_FALSE(fake->is_open(kA));
    EXPECT_EQ(QRL_GetRemotesNumber(st), 1);
    EXPECT_TRUE(QRL_RemoteButtonPressed(st, 0, two));
    EXPECT_EQ(QRL_GetRemoteName(st, 1), "unknown");
    fake->report(kB, buttons(one));
    ASSERT_TRUE(fake->wait_handled());
    EXPECT_EQ(QRL_GetRemotesNumber(st), 2);
    EXPECT_TRUE(QRL_RemoteButtonPressed(st, 0, one));
    EXPECT_TRUE(QRL_RemoteButtonPressed(st, 1, two));
    EXPECT_EQ(QRL_GetRemoteName(st, 1), "Nintendo RVL-CNT-01");
}

// A keyboard, a device without a name and a remote-named device with the third field true are not
// opened. Of the 25 remotes, number 3 refuses, so the twenty that open (0x00 to 0x14 without 0x03)
// fill kMaxRemotes records, and 0x15 onward find none.
TEST_F(Driver, OnlyRemotesAreOpenedAndAtMostTwenty) {
    fake->devices.push_back({kA, "Keyboard", false});
    fake->devices.push_back({kB, "", false});
    fake->devices.push_back({kC, "Nintendo RVL-CNT-01", true});
    // 25 remotes answer; one of them refuses its channels, so the 21st
    // still finds a record and the last four do not.
    for (int i = 0; i < 25; ++i) {
        char address[18];
        std::snprintf(address, sizeof address, "00:1F:32:00:01:%02X", i);
        fake->devices.push_back(remote_at(address));
        // Reports go only to remotes that will be opened; 0x15 to 0x18 are never reached.
        if (i != 3 && i <= 20) fake->report(address, buttons(0));
    }
    fake->refused.insert("00:1F:32:00:01:03");
    ASSERT_TRUE(QRL_EnableRemotes(st));
    ASSERT_TRUE(fake->wait_handled());
    EXPECT_EQ(fake->open_count(), kMaxRemotes);
    EXPECT_EQ(QRL_GetRemotesNumber(st), kMaxRemotes);
    EXPECT_FALSE(fake->is_open(kA));
    EXPECT_FALSE(fake->is_open(kC));
    EXPECT_TRUE(fake->is_open("00:1F:32:00:01:14"));
    EXPECT_FALSE(fake->is_open("00:1F:32:00:01:15"));
    QRL_DisableRemotes(st);
    EXPECT_EQ(fake->open_count(), 0);
}

// With no report, the remote is opened, closed again and left out. The enable call returns false
// and st.failure stays empty. The wait is counted on the fake's clock, which moves only through
// sleep_ms and receive time-outs.
TEST_F(Driver, RemotesThatNeverReportAreClosedAgainQuietly) {
    fake->devices = {remote_at(kA)};
    EXPECT_FALSE(QRL_EnableRemotes(st));
    EXPECT_EQ(st.failure, "");
    EXPECT_FALSE(fake->is_open(kA));
    EXPECT_EQ(QRL_GetRemotesNumber(st), 0);
    // Waiting is bounded by the driver's own clock, not by the wall.
    EXPECT_GE(fake->now_ms(), 5000u);
    EXPECT_LT(fake->now_ms(), 10000u);
}

// Values below 1 become 1 and values above 100 become 100. The record's lock is held for the read
// because the polling thread works on the same record.
TEST_F(Driver, SmoothingWindowIsAtLeastOneAndAtMostAHundred) {
    fake->devices = {remote_at(kA)};
    fake->report(kA, buttons(0));
    ASSERT_TRUE(QRL_EnableRemotes(st));
    const int cases[][2] = {{0, 1}, {-4, 1}, {7, 7}, {500, 100}};
    for (const auto& c : cases) {
        QRL_EnableRemoteSmooth(st, 0, c[0]);
        std::lock_guard<std::mutex> g(st.remotes.wiimotes_intern[0].lock);
        EXPECT_EQ(st.remotes.wiimotes_intern[0].smooth_window, c[1]) << c[0];
    }
    QRL_DisableRemoteSmooth(st, 0);
    EXPECT_EQ(st.remotes.wiimotes_intern[0].smooth_window, 0);
}

// Whole scripts over the scripted transport. TEST_REMOTE n hands batch n of
// reports to the polling thread and waits until it has handled them.
FakeTransport* g_fake = nullptr;
// Batch n is the list of (address, report) pairs that TEST_REMOTE n queues. They are globals
// because a command receives only the runtime.
std::vector<std::vector<std::pair<std::string, Bytes>>> g_batches;

// Takes exactly one parameter, read into mparam[1]; at() throws for a batch that does not exist.
// The batch is queued on the fake, and the command returns only after the driver has handled it,
// so the script's next command sees its effect.
void cmd_test_remote(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_parameters(rt, 1);
    for (const auto& [address, bytes] : g_batches.at(static_cast<size_t>(rt.scan.mparam[1])))
        g_fake->report(address, bytes);
    if (!g_fake->wait_handled()) ADD_FAILURE() << "reports not handled";
}

const std::vector<interp::Command> test_commands = {{"TEST_REMOTE", cmd_test_remote}};

class Scripts : public Driver {
protected:
    // The script runtime gets the real commands plus TEST_REMOTE, and its RemoteState gets the
    // fixture's factory, so the script's remotes are the same fake the test drives. g_fake must be
    // set before the script reaches TEST_REMOTE.
    interp::test::RunResult run(const std::string& text) {
        register_commands(rt);
        rt.dispatcher.add_table(test_commands);
        rt.ext.get<RemoteState>().make_transport = st.make_transport;
        g_fake = fake;
        return interp::test::run_text(rt, text);
    }
    interp::Runtime rt;
};

// Wraps a condition command so that its truth prints as "tag: 1" or "tag: 0" on its own line.
std::string cond(const std::string& tag) {
    return "<" + tag + "> { <C_PRINT_TEXT \"" + tag + ": 1\"> } <ELSE> { <C_PRINT_TEXT \"" + tag + ": 0\"> }<BR>";
}

// No remote counts before ENABLE_REMOTES. Batch 0 holds A and UP with two dots, giving the cursor
// 823, 225 as in the Record test; 0.9 reads remote 0. Button names match in any case. With A and
// UP held the event is REMOTE_UP; after batch 1 releases everything it is empty, and after
// DISABLE_REMOTES remote 0 is unknown again.
TEST_F(Scripts, CommandsReadTheRemoteTheyName) {
    fake->devices = {remote_at(kA)};
    fake->report(kA, buttons(0));
    const uint16_t held = remote_button_mask("REMOTE_A") | remote_button_mask("REMOTE_UP");
    g_batches = {{{kA, infrared({100, 200}, {300, 250}, motion(105, 155, 105, held))}}, {{kA, buttons(0)}}};
    const std::string script =
        "<FLOAT x><FLOAT y><FLOAT z><INT cx><INT cy><STRING e><STRING n><INT k>\n"
        "<GET_REMOTES_NUMBER k><C_PRINT_VALUE k><BR>" +
        cond("IF_IS_REMOTE_CONNECTED 0") +
        "<ENABLE_REMOTES><GET_REMOTES_NUMBER k><C_PRINT_VALUE k><BR>\n"
        "<TEST_REMOTE 0>\n"
        "<GET_REMOTE_ACCELERATION x, y, z, 0><C_PRINT_VALUEF x><C_PRINT_VALUEF y><C_PRINT_VALUEF z><BR>\n"
        "<GET_REMOTE_ORIENTATION x, y, z, 0><C_PRINT_VALUEF x><C_PRINT_VALUEF y><C_PRINT_VALUEF z><BR>\n"
        "<GET_REMOTE_CURSOR_POSITION cx, cy, 0.9><C_PRINT_VALUE cx><C_PRINT_VALUE cy><BR>\n"
        // Remote 1 does not exist: its outputs keep their values.
        "<LD x, 7><LD cx, 8><GET_REMOTE_ACCELERATION x, y, z, 1><GET_REMOTE_CURSOR_POSITION cx, cy, 1>"
        "<C_PRINT_VALUEF x><C_PRINT_VALUE cx><BR>\n"
        "<GET_REMOTE_NAME n, 0><C_PRINT_TEXT $n><BR><GET_REMOTE_NAME n, 1><C_PRINT_TEXT $n><BR>\n"
        "<GET_EVENT e><C_PRINT_TEXT $e><BR>\n" +
        cond("IF_IS_PRESSED_REMOTE remote_a, 0") + cond("IF_IS_NOT_PRESSED_REMOTE REMOTE_B, 0") +
        cond("IF_IS_PRESSED_REMOTE REMOTE_A, 1") + "<RELEASE_REMOTE_BUTTON \"Remote_A\", 0>" +
        cond("IF_IS_PRESSED_REMOTE REMOTE_A, 0") +
        "<TEST_REMOTE 1><GET_EVENT e><STRCAT e, \"|\"><C_PRINT_TEXT $e><BR>\n"
        "<SET_REMOTE_COMMUNICATION_TYPE hid><SET_REMOTE_COMMUNICATION_TYPE STANDARD>\n"
        "<DISABLE_REMOTES><GET_REMOTES_NUMBER k><C_PRINT_VALUE k><BR><GET_REMOTE_NAME n, 0><C_PRINT_TEXT $n><BR>"
        "<EXIT>";
    // Any output on stderr fails the test.
    testing::internal::CaptureStderr();
    const auto r = run(script);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\n"
              "IF_IS_REMOTE_CONNECTED 0: 0\n"
              "1\n"
              "-1.0000001.000000-1.000000\n"
              "-90.0000000.00000090.000000\n"
              "823225\n"
              "7.0000008\n"
              "Nintendo RVL-CNT-01\nunknown\n"
              "REMOTE_UP\n"
              "IF_IS_PRESSED_REMOTE remote_a, 0: 1\n"
              "IF_IS_NOT_PRESSED_REMOTE REMOTE_B, 0: 1\n"
              "IF_IS_PRESSED_REMOTE REMOTE_A, 1: 0\n"
              "IF_IS_PRESSED_REMOTE REMOTE_A, 0: 0\n"
              "|\n"
              "0\nunknown\n");
}

// Each case runs in its own runtime with no transport set. Only the message before the location
// line is compared.
TEST_F(Scripts, BadArgumentsAreFatal) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"<IF_IS_PRESSED_REMOTE REMOTE_C, 0>{ }", "Error: invalid remote button\n"},
        {"<RELEASE_REMOTE_BUTTON KEY_A, 0>", "Error: invalid remote button\n"},
        {"<INT i><GET_REMOTE_NAME i, 0>", "Error: The first parameter must be a STRING variable.\n"},
        {"<SET_REMOTE_COMMUNICATION_TYPE BLUETOOTH>",
         "Error: BLUETOOTH is not a remote communication type (STANDARD or HID)\n"},
    };
    for (const auto& c : cases) {
        interp::Runtime one;
        register_commands(one);
        const auto r = interp::test::run_text(one, std::string(c.script) + "<EXIT>");
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_EQ(r.err.substr(0, r.err.find("  at ")), c.message) << c.script;
    }
}

// Without an adapter (or the right to use one) the script goes on without
// remotes, and says why once.
TEST(RemoteScripts, NoAdapterIsToldOnceAndTheScriptRunsOn) {
    const std::string script =
        "<INT k><STRING n>\n<ENABLE_REMOTES><ENABLE_REMOTES>\n"
        "<GET_REMOTES_NUMBER k><C_PRINT_VALUE k><BR>" +
        cond("IF_IS_REMOTE_CONNECTED 0") + cond("IF_IS_PRESSED_REMOTE REMOTE_A, 0") +
        "<GET_REMOTE_NAME n, 0><C_PRINT_TEXT $n><BR><DISABLE_REMOTES><EXIT>";
    // The real BlueZ transport, where this machine has no adapter.
    std::error_code ec;
    // A missing or unreadable directory sets ec and gives the end iterator, so it counts as no
    // adapter. With an adapter present, the real transport run is skipped, since it could find
    // one.
    const bool adapter =
        std::filesystem::directory_iterator("/sys/class/bluetooth", ec) != std::filesystem::directory_iterator();
    // The first run fails the inquiry through a fake; the second keeps the runtime's default
    // transport.
    for (const bool bluez : {false, true}) {
        if (bluez && adapter) continue;
        interp::Runtime rt;
        register_commands(rt);
        if (!bluez)
            rt.ext.get<RemoteState>().make_transport = [] {
                auto t = std::make_unique<FakeTransport>();
                t->no_inquiry = "no Bluetooth adapter found";
                return std::unique_ptr<RemoteTransport>(std::move(t));
            };
        testing::internal::CaptureStderr();
        const auto r = interp::test::run_text(rt, script);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\nIF_IS_REMOTE_CONNECTED 0: 0\nIF_IS_PRESSED_REMOTE REMOTE_A, 0: 0\nunknown\n");
        // The warning must open stderr and be its only line, even though ENABLE_REMOTES ran twice.
        EXPECT_EQ(err.rfind("Warning: no remote controllers: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

}  // namespace
}  // namespace runqrl::input

// The remote-controller driver: discovery, the HID report protocol, the
// polling thread, and the operations scripts reach through the index rule.
#include "input/remote.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace runqrl::input {

// Each mask is a bit of the 16-bit value read_buttons builds from the two button bytes, first byte
// high; bits not listed here are never named and never have their forced state cleared.
const std::array<RemoteButton, 11> wiimote_buttons = {{
    {"REMOTE_2", 0x0001},
    {"REMOTE_1", 0x0002},
    {"REMOTE_B", 0x0004},
    {"REMOTE_A", 0x0008},
    {"REMOTE_MINUS", 0x0010},
    {"REMOTE_HOME", 0x0080},
    {"REMOTE_LEFT", 0x0100},
    {"REMOTE_RIGHT", 0x0200},
    {"REMOTE_DOWN", 0x0400},
    {"REMOTE_UP", 0x0800},
    {"REMOTE_PLUS", 0x1000},
}};

// Exact, case-sensitive match; an unknown name gives 0, and W_IsButtonPressed is always false for
// mask 0.
uint16_t remote_button_mask(const std::string& name) {
    for (const RemoteButton& b : wiimote_buttons)
        if (name == b.name) return b.mask;
    return 0;
}

namespace {

// kSetReport prefixes every outgoing report, and kInputReport must be the first byte of every
// report W_InterpretEvent accepts.
constexpr uint8_t kSetReport = 0x52;
constexpr uint8_t kInputReport = 0xA1;
constexpr uint32_t kCalibrationAddress = 0x16;
constexpr int kTries = 10;
constexpr int kRetryMs = 10;
constexpr int kInquirySeconds = 20;
constexpr int kFirstReportMs = 5000;
constexpr int kSliceMs = 1000;

// Registers of the infrared camera, written in the register space.
constexpr uint32_t kIrEnable = 0x04B00030;
constexpr uint32_t kIrSensitivity1 = 0x04B00000;
constexpr uint32_t kIrSensitivity2 = 0x04B0001A;
constexpr uint32_t kIrMode = 0x04B00033;
constexpr uint8_t kExtendedMode = 0x03;

// For these ids send_report ORs the rumble flag into bit 0 of the first payload byte, so every
// such report also restates the rumble state.
bool carries_rumble(uint8_t id) {
    return id == 0x11 || id == 0x13 || id == 0x14 || id == 0x15 || id == 0x19 || id == 0x1A;
}

// The whole length (0xA1 and id included) below which a report of this id
// cannot hold its payload; 0 for ids the driver ignores.
size_t needed_length(uint8_t id) {
    // Example for 0x33: 2 header bytes, 2 button bytes, 3 acceleration bytes and 12 infrared bytes
    // (4 dots of 3, as read_ir reads them) make 19.
    switch (id) {
        case 0x21: return 2 + 2 + 1 + 2 + 16;
        case 0x30: return 2 + 2;
        case 0x31: return 2 + 2 + 3;
        case 0x33: return 2 + 2 + 3 + 12;
        default: return 0;
    }
}

// The payload is cut to 21 bytes. One kRetryMs pause comes before the first try and one before
// each retry, so up to 10 tries take about 100 ms of sleep. Returns false without a link or
// transport, or when every try fails.
bool send_report(Wiimotes& w, W_Wiimote& r, uint8_t id, const uint8_t* payload, size_t n) {
    if (r.link < 0 || w.transport == nullptr) return false;
    std::array<uint8_t, 2 + 21> msg{};
    n = std::min(n, msg.size() - 2);
    msg[0] = kSetReport;
    msg[1] = id;
    std::copy(payload, payload + n, msg.begin() + 2);
    if (carries_rumble(id) && n > 0) msg[2] = static_cast<uint8_t>(msg[2] | (r.rumble != 0 ? 1 : 0));
    w.transport->sleep_ms(kRetryMs);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0) w.transport->sleep_ms(kRetryMs);
        if (w.transport->send(r.link, msg.data(), n + 2)) return true;
    }
    return false;
}

// The first byte carries only the rumble bit; the second selects 0x33 with infrared on, otherwise
// 0x31. connect treats a false result as a refused mode.
bool request_report_mode(Wiimotes& w, W_Wiimote& r) {
    const uint8_t payload[2] = {static_cast<uint8_t>(r.rumble != 0 ? 1 : 0),
                                static_cast<uint8_t>(r.ir != 0 ? 0x33 : 0x31)};
    return send_report(w, r, 0x12, payload, 2);
}

// The LED byte holds the LEDs in its high nibble, and send_report adds rumble in bit 0, which is
// why a rumble change goes out as an LED report.
void send_leds(Wiimotes& w, W_Wiimote& r) { send_report(w, r, 0x11, &r.leds, 1); }

// The payload is a big-endian address (0x04B00030 gives 04 B0 00 30), the count byte n as given,
// at most 16 data bytes, then zero padding to 21 bytes.
void write_memory(Wiimotes& w, W_Wiimote& r, uint32_t address, const uint8_t* data, uint8_t n) {
    std::array<uint8_t, 21> payload{};
    payload[0] = static_cast<uint8_t>(address >> 24);
    payload[1] = static_cast<uint8_t>(address >> 16);
    payload[2] = static_cast<uint8_t>(address >> 8);
    payload[3] = static_cast<uint8_t>(address);
    payload[4] = n;
    std::copy(data, data + std::min<size_t>(n, 16), payload.begin() + 5);
    send_report(w, r, 0x16, payload.data(), payload.size());
}

// Big-endian address, then a big-endian 16-bit size; the reply comes back as report 0x21, matched
// through pending_read.
void read_memory(Wiimotes& w, W_Wiimote& r, uint32_t address, uint16_t n) {
    const uint8_t payload[6] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                                static_cast<uint8_t>(address >> 8),  static_cast<uint8_t>(address),
                                static_cast<uint8_t>(n >> 8),        static_cast<uint8_t>(n)};
    send_report(w, r, 0x17, payload, 6);
}

// The calibration defaults 130 and 155 stay in use until the calibration read is answered; link is
// set to -1 here without being closed.
void reset_record(W_Wiimote& r) {
    r.status = 0;
    r.rumble = r.continuous = r.ir = 0;
    r.buffer.fill(0);
    r.leds = 0;
    r.buttons = r.forced_pressed = r.forced_released = 0;
    r.reported = 0;
    r.name.clear();
    r.pending_read = 0;
    r.cursor_x = r.cursor_y = r.half_x = r.half_y = 0;
    r.dot1_right = r.dot1_below = false;
    r.missing_dots = 4;
    r.dots = {};
    r.distance = 0;
    r.zero_g.fill(130);
    r.one_g.fill(155);
    r.raw.fill(0);
    r.acceleration = {};
    r.orientation = {};
    r.smooth_window = r.smooth_position = 0;
    r.smooth_ring = {};
    r.last_report_ms = 0;
    r.address.clear();
    r.link = -1;
}

// A real press clears that button's forced press, and a real release clears its forced release. A
// button the script released while it was held therefore reads as released until it is physically
// let go, and reads as pressed again on the next real press.
void read_buttons(W_Wiimote& r, const uint8_t* p) {
    r.buttons = static_cast<uint16_t>(p[0] << 8 | p[1]);
    for (const RemoteButton& b : wiimote_buttons) {
        if ((r.buttons & b.mask) != 0) r.forced_pressed = static_cast<uint16_t>(r.forced_pressed & ~b.mask);
        else r.forced_released = static_cast<uint16_t>(r.forced_released & ~b.mask);
    }
}

// Each axis is (raw - zero_g) / (zero_g - one_g): with the defaults, raw 130 gives 0 and raw 155
// gives -1. A zero divisor becomes 1. The smoothing averages all n ring slots, so until n reports
// have arrived the result mixes in older or zero slots. Orientation is 90 times the y and x
// values, so ±1 g maps to ±90 degrees, and its third component is always 0.
void calculate_acceleration(W_Wiimote& r) {
    std::array<float, 3> a{};
    for (size_t i = 0; i < 3; ++i) {
        int divisor = r.zero_g[i] - r.one_g[i];
        if (divisor == 0) divisor = 1;
        a[i] = static_cast<float>(r.raw[i] - r.zero_g[i]) / static_cast<float>(divisor);
    }
    if (r.smooth_window > 0) {
        const int n = std::min(r.smooth_window, kMaxSmoothWindow);
        r.smooth_ring[static_cast<size_t>(r.smooth_position % n)] = a;
        r.smooth_position = (r.smooth_position + 1) % n;
        std::array<float, 3> sum{};
        for (int k = 0; k < n; ++k)
            for (size_t i = 0; i < 3; ++i) sum[i] += r.smooth_ring[static_cast<size_t>(k)][i];
        for (size_t i = 0; i < 3; ++i) a[i] = sum[i] / static_cast<float>(n);
    }
    r.acceleration = a;
    r.orientation = {90 * a[1], 90 * a[0], 0};
}

// Each dot is 3 bytes: x takes its low 8 bits from b0 and bits 8-9 from b2 bits 4-5, y takes b1
// with bits 8-9 from b2 bits 6-7, and the size is b2's low nibble, where 15 means unseen. Example:
// b0 0x20, b1 0x40, b2 0x5A give x 1023 - 288 = 735, y 320, size 10. With two dots the cursor is
// their midpoint, and the offsets and sides are saved. With one dot the cursor is rebuilt from
// those saved offsets. With none the cursor is left as it was.
void read_ir(W_Wiimote& r, const uint8_t* p) {
    r.missing_dots = 0;
    for (size_t d = 0; d < 4; ++d) {
        const uint8_t b0 = p[3 * d], b1 = p[3 * d + 1], b2 = p[3 * d + 2];
        IrDot& dot = r.dots[d];
        // The camera sees the scene mirrored.
        dot.x = static_cast<uint16_t>(1023 - (b0 | (b2 & 0x30) << 4));
        dot.y = static_cast<uint16_t>(b1 | (b2 & 0xC0) << 2);
        dot.size = static_cast<uint8_t>(b2 & 0x0F);
        dot.missing = dot.size == 15;
        if (dot.missing) ++r.missing_dots;
    }
    const IrDot& d0 = r.dots[0];
    const IrDot& d1 = r.dots[1];
    if (!d0.missing && !d1.missing) {
        r.half_x = std::abs(d1.x - d0.x) / 2;
        r.half_y = std::abs(d1.y - d0.y) / 2;
        r.cursor_x = (d0.x + d1.x) / 2;
        r.cursor_y = (d0.y + d1.y) / 2;
        r.dot1_right = d1.x > d0.x;
        r.dot1_below = d1.y > d0.y;
        r.distance = std::hypot(static_cast<float>(d1.x - d0.x), static_cast<float>(d1.y - d0.y));
    } else if (!d0.missing) {
        // One dot left in view: the cursor keeps its offset from it.
        r.cursor_x = r.dot1_right ? d0.x + r.half_x : d0.x - r.half_x;
        r.cursor_y = r.dot1_below ? d0.y + r.half_y : d0.y - r.half_y;
        r.distance = 0;
    } else if (!d1.missing) {
        r.cursor_x = r.dot1_right ? d1.x - r.half_x : d1.x + r.half_x;
        r.cursor_y = r.dot1_below ? d1.y - r.half_y : d1.y + r.half_y;
        r.distance = 0;
    }
}

// Status 0 makes the record unusable and makes W_Pump skip it, but it stays counted in
// wiimote_number_intern.
void close_record(Wiimotes& w, W_Wiimote& r) {
    if (r.link >= 0 && w.transport != nullptr) w.transport->close(r.link);
    r.link = -1;
    r.status = 0;
}

// A record needs status 2 and at least one accepted input report; status 1 is never usable.
bool usable(const W_Wiimote& r) { return r.status == 2 && r.reported != 0; }

bool any_usable(Wiimotes& w) {
    for (int i = 0; i < w.wiimote_number_intern; ++i) {
        W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> g(r.lock);
        if (usable(r)) return true;
    }
    return false;
}

// After opening, the steps are a 100 ms pause, the report mode, all LEDs off, and then a 7-byte
// calibration read at 0x16 answered later through W_InterpretEvent. A refused report mode leaves
// the link open with status 1 and still returns true, so the record is counted but never becomes
// usable.
bool connect(Wiimotes& w, W_Wiimote& r) {
    // An unreachable remote fails each try slowly; the tries stop after two
    // seconds so that discovery keeps its bound.
    const uint64_t start = w.transport->now_ms();
    std::string why;
    for (int attempt = 0; attempt < kTries && r.link < 0; ++attempt) {
        if (attempt > 0) {
            if (w.transport->now_ms() - start > 2000) break;
            w.transport->sleep_ms(kRetryMs);
        }
        r.link = w.transport->open(r.address, why);
    }
    if (r.link < 0) return false;
    w.transport->sleep_ms(100);
    if (!request_report_mode(w, r)) r.status = 1;
    r.leds = 0;
    send_leds(w, r);
    r.pending_read = kCalibrationAddress;
    read_memory(w, r, kCalibrationAddress, 7);
    return true;
}

// Devices already connected, unnamed, without an address, or with another name are ignored, and so
// is everything once 20 are counted. The count grows only when connect succeeds, so a failed slot
// is reused by the next device. The address is cut to 17 characters.
void check_remote(Wiimotes& w, const FoundDevice& dev) {
    if (dev.connected || dev.name.empty() || dev.address.empty() || dev.name != kRemoteName) return;
    if (w.wiimote_number_intern >= kMaxRemotes) return;
    W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(w.wiimote_number_intern)];
    std::lock_guard<std::mutex> g(r.lock);
    reset_record(r);
    r.status = 2;
    r.name = dev.name;
    r.address = dev.address.substr(0, 17);
    if (!connect(w, r)) {
        close_record(w, r);
        return;
    }
    ++w.wiimote_number_intern;
}

}  // namespace

// Short reports of a known id are dropped before the timestamp, so they never mark the remote as
// reported. At most 32 bytes are copied, and p indexes that copy. In a 0x21 reply, calibration is
// taken only while the calibration read is pending and the low nibble of p[2] is 0; zero_g comes
// from p[5..7] and one_g from p[9..11]. The buffer is zeroed afterwards so the next report starts
// clean.
void W_InterpretEvent(W_Wiimote& r, const uint8_t* bytes, size_t n, uint64_t now_ms) {
    if (n < 2 || bytes[0] != kInputReport) return;
    const uint8_t id = bytes[1];
    if (n < needed_length(id)) return;
    const size_t kept = std::min(n, r.buffer.size());
    std::copy(bytes, bytes + kept, r.buffer.begin());
    r.last_report_ms = now_ms;
    r.reported = 1;
    const uint8_t* p = r.buffer.data() + 2;
    switch (id) {
        case 0x21:
            read_buttons(r, p);
            if ((p[2] & 0x0F) == 0 && r.pending_read == kCalibrationAddress) {
                r.zero_g = {p[5], p[6], p[7]};
                r.one_g = {p[9], p[10], p[11]};
                r.pending_read = 0;
            }
            break;
        case 0x30: read_buttons(r, p); break;
        case 0x31:
        case 0x33:
            read_buttons(r, p);
            r.raw = {p[2], p[3], p[4]};
            calculate_acceleration(r);
            if (id == 0x33) read_ir(r, p + 5);
            break;
        default: break;
    }
    r.buffer.fill(0);
}

// Only the record whose link matches and whose status is nonzero takes the event, and only that
// record's lock is held while it does. A closed event closes it; any other event is interpreted
// with the current time. Events for unknown links are dropped.
void W_Pump(Wiimotes& w, int timeout_ms) {
    const TransportEvent ev = w.transport->receive(timeout_ms);
    if (ev.kind == TransportEvent::kNone || ev.link < 0) return;
    for (int i = 0; i < w.wiimote_number_intern; ++i) {
        W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> g(r.lock);
        // A report that arrives after its remote was closed finds no record.
        if (r.link != ev.link || r.status == 0) continue;
        if (ev.kind == TransportEvent::kClosed) close_record(w, r);
        else W_InterpretEvent(r, ev.bytes.data(), ev.bytes.size(), w.transport->now_ms());
        return;
    }
}

// This resets all 20 records, runs a 20-second inquiry, and opens each match. It then pumps on the
// calling thread in 1 s slices until some remote reports or 5 s pass, so it must run while the
// polling thread is stopped. It returns false when nothing was opened.
bool W_InitWiimotes(Wiimotes& w, std::string& reason) {
    for (W_Wiimote& r : w.wiimotes_intern) {
        std::lock_guard<std::mutex> g(r.lock);
        reset_record(r);
    }
    w.wiimote_number_intern = 0;
    std::vector<FoundDevice> found;
    if (!w.transport->inquiry(kInquirySeconds, found, reason)) return false;
    for (const FoundDevice& dev : found) check_remote(w, dev);
    if (w.wiimote_number_intern == 0) return false;
    const uint64_t start = w.transport->now_ms();
    while (!any_usable(w) && w.transport->now_ms() - start < kFirstReportMs) W_Pump(w, kSliceMs);
    return any_usable(w);
}

// Switching the LEDs off sends a report only for an LED that was lit, while rumble off is always
// sent; records already closed are skipped.
void W_CloseWiimotes(Wiimotes& w, bool settle) {
    if (w.transport == nullptr) return;
    if (settle && w.wiimote_number_intern > 0) w.transport->sleep_ms(2000);
    for (int i = 0; i < w.wiimote_number_intern; ++i) {
        W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> g(r.lock);
        if (r.status == 0) continue;
        W_SetStatusRumble(w, r, false);
        for (int led = 0; led < 4; ++led) W_SetStatusLed(w, r, false, led);
        close_record(w, r);
    }
    w.wiimote_number_intern = 0;
}

// This starts no second thread, and no thread at all without a usable remote. The lambda holds w
// by reference, so w must outlive the thread until W_PollWiimotesOnThreadStop joins it.
void W_PollWiimotesOnThreadStart(Wiimotes& w) {
    if (w.wiimote_poll_thread.joinable() || !any_usable(w)) return;
    w.wiimote_poll_intern = true;
    w.wiimote_poll_thread = std::thread([&w] {
        while (w.wiimote_poll_intern) W_Pump(w, kSliceMs);
    });
}

// The flag is cleared before wake, so the thread leaves its loop instead of waiting again after a
// receive that may block for up to a second.
void W_PollWiimotesOnThreadStop(Wiimotes& w) {
    if (!w.wiimote_poll_thread.joinable()) return;
    w.wiimote_poll_intern = false;
    w.transport->wake();
    w.wiimote_poll_thread.join();
}

// A forced release outranks both a real and a forced press. For a mask of several bits, the result
// is true when no bit is force-released and at least one is pressed. Example: A (0x0008) held
// reads true, and reads false after W_ReleaseButton(0x0008).
bool W_IsButtonPressed(const W_Wiimote& r, uint16_t mask) {
    return (r.forced_released & mask) == 0 && ((r.buttons | r.forced_pressed) & mask) != 0;
}

// Clearing the opposite forced bit keeps a button from being forced both ways at once.
void W_ReleaseButton(W_Wiimote& r, uint16_t mask) {
    r.forced_pressed = static_cast<uint16_t>(r.forced_pressed & ~mask);
    r.forced_released = static_cast<uint16_t>(r.forced_released | mask);
}

void W_PressButton(W_Wiimote& r, uint16_t mask) {
    r.forced_released = static_cast<uint16_t>(r.forced_released & ~mask);
    r.forced_pressed = static_cast<uint16_t>(r.forced_pressed | mask);
}

// LED n maps to bit 0x10 << n, so LED 2 is 0x40; LEDs outside 0 to 3 are ignored, and no report is
// sent when the bit already matches.
void W_SetStatusLed(Wiimotes& w, W_Wiimote& r, bool on, int led) {
    if (led < 0 || led > 3) return;
    const uint8_t bit = static_cast<uint8_t>(0x10 << led);
    if (((r.leds & bit) != 0) == on) return;
    r.leds = static_cast<uint8_t>(on ? (r.leds | bit) : (r.leds & ~bit));
    send_leds(w, r);
}

// Rumble has no report of its own here; it rides on the LED report, which is sent even when the
// state did not change.
void W_SetStatusRumble(Wiimotes& w, W_Wiimote& r, bool on) {
    r.rumble = on ? 1 : 0;
    send_leds(w, r);
}

// The window is clamped to 0..100, and 0 turns smoothing off. Only the position is reset, so older
// ring contents still enter the next averages.
void W_SetStatusSmooth(W_Wiimote& r, int window) {
    r.smooth_window = std::clamp(window, 0, kMaxSmoothWindow);
    r.smooth_position = 0;
}

// Nothing happens when the state already matches. Reports 0x13 and 0x1A switch the camera, the
// register writes follow only when turning it on with 50 ms pauses, and the last step changes the
// report mode so infrared bytes start or stop arriving.
void W_InitializeIR(Wiimotes& w, W_Wiimote& r, bool on) {
    if ((r.ir != 0) == on) return;
    r.ir = on ? 1 : 0;
    const uint8_t enable = on ? 0x04 : 0x00;
    send_report(w, r, 0x13, &enable, 1);
    send_report(w, r, 0x1A, &enable, 1);
    if (on) {
        const uint8_t start = 0x08;
        write_memory(w, r, kIrEnable, &start, 1);
        w.transport->sleep_ms(50);
        const uint8_t block1[9] = {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64};
        const uint8_t block2[2] = {0x63, 0x03};
        write_memory(w, r, kIrSensitivity1, block1, 9);
        write_memory(w, r, kIrSensitivity2, block2, 2);
        write_memory(w, r, kIrMode, &kExtendedMode, 1);
        w.transport->sleep_ms(50);
    }
    request_report_mode(w, r);
}

// The script-facing layer.

namespace {

// Runs f on usable remote k with its record locked; false when there is none.
template <class F>
bool with_remote(RemoteState& st, int k, F&& f) {
    // k counts only usable records, so a script's index can move to a different record when an
    // earlier one drops out. Each record is locked only while it is examined, and f runs under
    // that lock, so f must not lock the same record again. A negative k finds nothing.
    if (k < 0) return false;
    Wiimotes& w = st.remotes;
    for (int i = 0; i < w.wiimote_number_intern; ++i) {
        W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> g(r.lock);
        if (!usable(r)) continue;
        if (k-- == 0) {
            f(r);
            return true;
        }
    }
    return false;
}

template <class F>
bool with_enabled_remote(RemoteState& st, int k, F&& f) {
    return st.qrl_enabled_remotes != 0 && with_remote(st, k, std::forward<F>(f));
}

}  // namespace

// Disabling here joins the polling thread before the members it uses are destroyed.
RemoteState::~RemoteState() { QRL_DisableRemotes(*this); }

// Enabling twice is a no-op. The transport is made once and kept across disable and enable. After
// a failed discovery, the records that were opened are closed without the 2-second wait. Every
// opened record, status 1 included, gets infrared on and smoothing off before polling starts.
bool QRL_EnableRemotes(RemoteState& st) {
    if (st.qrl_enabled_remotes != 0) return true;
    st.failure.clear();
    if (!st.transport && st.make_transport) st.transport = st.make_transport();
    if (!st.transport) {
        st.failure = "no Bluetooth transport";
        return false;
    }
    Wiimotes& w = st.remotes;
    w.transport = st.transport.get();
    if (!W_InitWiimotes(w, st.failure)) {
        W_CloseWiimotes(w, false);
        return false;
    }
    for (int i = 0; i < w.wiimote_number_intern; ++i) {
        W_Wiimote& r = w.wiimotes_intern[static_cast<size_t>(i)];
        std::lock_guard<std::mutex> g(r.lock);
        if (r.status == 0) continue;
        W_InitializeIR(w, r, true);
        W_SetStatusSmooth(r, 0);
    }
    W_PollWiimotesOnThreadStart(w);
    st.qrl_enabled_remotes = 1;
    return true;
}

// The polling thread is stopped first so that no W_Pump runs while records are closed and the
// count is reset.
void QRL_DisableRemotes(RemoteState& st) {
    if (st.qrl_enabled_remotes == 0) return;
    W_PollWiimotesOnThreadStop(st.remotes);
    W_CloseWiimotes(st.remotes);
    st.qrl_enabled_remotes = 0;
}

// Probes indexes 0, 1, 2 and so on, rescanning the table each time, until one finds no usable
// remote.
int QRL_GetRemotesNumber(RemoteState& st) {
    if (st.qrl_enabled_remotes == 0) return 0;
    int n = 0;
    while (with_remote(st, n, [](W_Wiimote&) {})) ++n;
    return n;
}

std::string QRL_GetRemoteName(RemoteState& st, int k) {
    std::string name = "unknown";
    with_enabled_remote(st, k, [&](W_Wiimote& r) { name = r.name; });
    return name;
}

bool QRL_RemoteConnected(RemoteState& st, int k) {
    return with_enabled_remote(st, k, [](W_Wiimote&) {});
}

bool QRL_RemoteButtonPressed(RemoteState& st, int k, uint16_t mask) {
    bool pressed = false;
    with_enabled_remote(st, k, [&](W_Wiimote& r) { pressed = W_IsButtonPressed(r, mask); });
    return pressed;
}

void QRL_ReleaseRemoteButton(RemoteState& st, int k, uint16_t mask) {
    with_enabled_remote(st, k, [&](W_Wiimote& r) { W_ReleaseButton(r, mask); });
}

// The script sees x as the negated remote x, y as the remote's z, and z as the remote's y.
bool QRL_GetRemoteAcceleration(RemoteState& st, int k, Acceleration& out) {
    return with_enabled_remote(st, k, [&](W_Wiimote& r) {
        out = {-r.acceleration[0], r.acceleration[2], r.acceleration[1]};
    });
}

// The orientation's third component is always 0, so the script's y is always 0.
bool QRL_GetRemoteOrientation(RemoteState& st, int k, Acceleration& out) {
    return with_enabled_remote(st, k, [&](W_Wiimote& r) {
        out = {r.orientation[0], r.orientation[2], r.orientation[1]};
    });
}

bool QRL_GetRemoteCursorPosition(RemoteState& st, int k, Cursor& out) {
    return with_enabled_remote(st, k, [&](W_Wiimote& r) { out = {r.cursor_x, r.cursor_y}; });
}

void QRL_EnableRemoteLed(RemoteState& st, int k, int led) {
    with_enabled_remote(st, k, [&](W_Wiimote& r) { W_SetStatusLed(st.remotes, r, true, led); });
}

void QRL_DisableRemoteLed(RemoteState& st, int k, int led) {
    with_enabled_remote(st, k, [&](W_Wiimote& r) { W_SetStatusLed(st.remotes, r, false, led); });
}

void QRL_EnableRemoteRumble(RemoteState& st, int k) {
    with_enabled_remote(st, k, [&](W_Wiimote& r) { W_SetStatusRumble(st.remotes, r, true); });
}

void QRL_DisableRemoteRumble(RemoteState& st, int k) {
    with_enabled_remote(st, k, [&](W_Wiimote& r) { W_SetStatusRumble(st.remotes, r, false); });
}

// A window below 1 is raised to 1. Unlike most operations here, this works without the enabled
// flag.
void QRL_EnableRemoteSmooth(RemoteState& st, int k, int window) {
    with_remote(st, k, [&](W_Wiimote& r) { W_SetStatusSmooth(r, std::max(window, 1)); });
}

void QRL_DisableRemoteSmooth(RemoteState& st, int k) {
    with_remote(st, k, [](W_Wiimote& r) { W_SetStatusSmooth(r, 0); });
}

// Stops at the first index with no usable remote; text is left untouched when nothing is pressed
// or remotes are disabled.
void QRL_RemoteButtonNames(RemoteState& st, std::string& text) {
    if (st.qrl_enabled_remotes == 0) return;
    for (int k = 0; k < kMaxRemotes; ++k) {
        const bool found = with_remote(st, k, [&](W_Wiimote& r) {
            for (const RemoteButton& b : wiimote_buttons)
                if (W_IsButtonPressed(r, b.mask)) text = b.name;
        });
        if (!found) break;
    }
}

}  // namespace runqrl::input

// Wii Remote controllers: the driver (W_, one record per remote, the HID
// report protocol over a RemoteTransport), the polling thread, and the
// operations scripts reach (QRL_), which count only usable remotes.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "input/remote_transport.h"

namespace runqrl::input {

constexpr int kMaxRemotes = 20;
constexpr int kMaxSmoothWindow = 100;
constexpr size_t kReportBufferSize = 32;
inline constexpr char kRemoteName[] = "Nintendo RVL-CNT-01";

// Button masks in the order GET_EVENT reports them, with their script names.
struct RemoteButton {
    const char* name;
    uint16_t mask;
};
extern const std::array<RemoteButton, 11> wiimote_buttons;
// The mask of a button name (upper case), or 0.
uint16_t remote_button_mask(const std::string& name);

struct IrDot {
    uint16_t x = 0, y = 0;
    uint8_t size = 0;
    bool missing = true;
};

// Every field is written by the polling thread (or by discovery) and read by
// the interpreter with `lock` held.
struct W_Wiimote {
    mutable std::mutex lock;

    int32_t status = 0;  // 2 connected, 1 opened but the report mode was refused, 0 closed
    int32_t rumble = 0, continuous = 0, ir = 0;
    std::array<uint8_t, kReportBufferSize> buffer{};  // the report being handled
    uint8_t leds = 0;                                 // 0x10 << n for LED n
    uint16_t buttons = 0, forced_pressed = 0, forced_released = 0;
    int32_t reported = 0;
    std::string name;
    uint32_t pending_read = 0;  // 0x16 while the calibration read is out

    // Infrared, in camera units (10 bits, x mirrored).
    int cursor_x = 0, cursor_y = 0;
    int half_x = 0, half_y = 0;  // half the distance between dots 0 and 1
    bool dot1_right = false, dot1_below = false;
    int missing_dots = 4;
    std::array<IrDot, 4> dots{};
    float distance = 0;

    std::array<uint8_t, 3> zero_g{}, one_g{}, raw{};
    std::array<float, 3> acceleration{};  // in g
    std::array<float, 3> orientation{};   // degrees
    int smooth_window = 0, smooth_position = 0;
    std::array<std::array<float, 3>, kMaxSmoothWindow> smooth_ring{};

    uint64_t last_report_ms = 0;
    std::string address;
    int link = -1;
};

// The driver's table. Only the interpreter's thread adds or removes records
// (and only while the polling thread is stopped); the polling thread closes
// a record whose link went away.
struct Wiimotes {
    std::array<W_Wiimote, kMaxRemotes> wiimotes_intern;
    int wiimote_number_intern = 0;
    RemoteTransport* transport = nullptr;
    std::thread wiimote_poll_thread;
    std::atomic<bool> wiimote_poll_intern{false};
};

// Discovery: inquiry, opening every remote found (at most 20), then up to 5
// seconds for a first report. True when some remote reported. `reason` is
// set only when no inquiry could run.
bool W_InitWiimotes(Wiimotes& w, std::string& reason);
// Switches rumble and LEDs off and closes every record; `settle` waits the
// 2 seconds that let the last writes reach the remotes first.
void W_CloseWiimotes(Wiimotes& w, bool settle = true);

// Handles one report from the interrupt channel (the 0xA1 byte, the id, the
// payload) for a record whose lock the caller holds. Reports of a known id
// too short for their payload are dropped; longer ones keep their first 32
// bytes; unknown ids only mark the remote as reported.
void W_InterpretEvent(W_Wiimote& r, const uint8_t* bytes, size_t n, uint64_t now_ms);
// Waits up to `timeout_ms` for one transport event and handles it.
void W_Pump(Wiimotes& w, int timeout_ms);

void W_PollWiimotesOnThreadStart(Wiimotes& w);
void W_PollWiimotesOnThreadStop(Wiimotes& w);

// The rest take a record whose lock the caller holds.
bool W_IsButtonPressed(const W_Wiimote& r, uint16_t mask);
void W_ReleaseButton(W_Wiimote& r, uint16_t mask);
void W_PressButton(W_Wiimote& r, uint16_t mask);
void W_SetStatusLed(Wiimotes& w, W_Wiimote& r, bool on, int led);
void W_SetStatusRumble(Wiimotes& w, W_Wiimote& r, bool on);
void W_SetStatusSmooth(W_Wiimote& r, int window);
void W_InitializeIR(Wiimotes& w, W_Wiimote& r, bool on);

// What scripts see. The transport is made on first use of ENABLE_REMOTES
// (BlueZ unless a test installs another).
struct RemoteState {
    std::function<std::unique_ptr<RemoteTransport>()> make_transport = make_bluez_transport;
    std::unique_ptr<RemoteTransport> transport;
    Wiimotes remotes;
    int qrl_enabled_remotes = 0;
    // Why the last ENABLE_REMOTES could not look for remotes; empty when it could.
    std::string failure;
    bool failure_told = false;  // the command layer has printed a failure once

    RemoteState() = default;
    RemoteState(const RemoteState&) = delete;
    RemoteState& operator=(const RemoteState&) = delete;
    ~RemoteState();
};

struct Acceleration {
    float x, y, z;
};
struct Cursor {
    int x, y;
};

// False when the inquiry could not run (the reason is in `failure`) or no
// remote answered; the script then sees no remote.
bool QRL_EnableRemotes(RemoteState& st);
void QRL_DisableRemotes(RemoteState& st);
int QRL_GetRemotesNumber(RemoteState& st);
// "unknown" without a usable remote k.
std::string QRL_GetRemoteName(RemoteState& st, int k);
bool QRL_RemoteConnected(RemoteState& st, int k);
bool QRL_RemoteButtonPressed(RemoteState& st, int k, uint16_t mask);
void QRL_ReleaseRemoteButton(RemoteState& st, int k, uint16_t mask);
// False, leaving the output alone, without a usable remote k.
bool QRL_GetRemoteAcceleration(RemoteState& st, int k, Acceleration& out);
bool QRL_GetRemoteOrientation(RemoteState& st, int k, Acceleration& out);
bool QRL_GetRemoteCursorPosition(RemoteState& st, int k, Cursor& out);
void QRL_EnableRemoteLed(RemoteState& st, int k, int led);
void QRL_DisableRemoteLed(RemoteState& st, int k, int led);
void QRL_EnableRemoteRumble(RemoteState& st, int k);
void QRL_DisableRemoteRumble(RemoteState& st, int k);
void QRL_EnableRemoteSmooth(RemoteState& st, int k, int window);
void QRL_DisableRemoteSmooth(RemoteState& st, int k);
// Overwrites `text` with the name of each pressed button of every usable
// remote in turn, so the last one wins (GET_EVENT).
void QRL_RemoteButtonNames(RemoteState& st, std::string& text);

}  // namespace runqrl::input

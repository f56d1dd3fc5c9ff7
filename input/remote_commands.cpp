// Script commands of the remote controllers: thin handlers over the QRL_
// operations of input/remote.h.
#include "input/remote_commands.h"

#include <iostream>
#include <string>

#include "input/remote.h"
#include "input/state.h"
#include "interp/control.h"
#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"

namespace runqrl::input {

namespace {

using interp::Runtime;

// Every handler reaches the same RemoteState through the runtime's extension store;
// register_remote_commands hooks this object into InputState.
RemoteState& remotes(Runtime& rt) { return rt.ext.get<RemoteState>(); }

void cmd_enable_remotes(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    RemoteState& st = remotes(rt);
    QRL_EnableRemotes(st);
    // A script may ask again every frame; the reason is worth one line.
    if (!st.failure.empty() && !st.failure_told) {
        std::cerr << "Warning: no remote controllers: " << st.failure << "\n";
        // Only this handler sets the flag and nothing here clears it, so later ENABLE_REMOTES
        // calls stay silent.
        st.failure_told = true;
    }
}

void cmd_disable_remotes(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    QRL_DisableRemotes(remotes(rt));
}

void cmd_get_remotes_number(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_different_parameters(rt, 1, 1);
    interp::store_target(rt, 1, QRL_GetRemotesNumber(remotes(rt)));
}

void cmd_get_remote_name(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    // The first parameter must name a STRING variable. Its slot receives the name of remote k,
    // where k is read from the second parameter.
    const int slot = interp::fetch_string_variable(rt, "Error: The first parameter must be a STRING variable.\n");
    const int k = interp::to_int32(interp::fetch_value(rt));
    interp::set_string_variable(rt, slot, QRL_GetRemoteName(remotes(rt), k));
}

// The button name (any case) and the remote number.
struct ButtonArgs {
    uint16_t mask;
    int remote;
};

// Reads the button name first, upper-cased so any case matches, then the remote number. A name
// whose mask is 0 is unknown and stops the script through fatal.
ButtonArgs fetch_button(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::qrl_get_string(rt, rt.scan.option);
    interp::upper_option(rt);
    const uint16_t mask = remote_button_mask(rt.scan.option);
    if (mask == 0) interp::fatal(rt, "Error: invalid remote button\n");
    return {mask, interp::to_int32(interp::fetch_value(rt))};
}

// Pressed picks the sense: the false instance pushes true when the button is up, so one body
// serves both IF tags.
template <bool Pressed>
void cmd_if_pressed_remote(Runtime& rt) {
    const ButtonArgs b = fetch_button(rt);
    interp::push_if_result(rt, QRL_RemoteButtonPressed(remotes(rt), b.remote, b.mask) == Pressed);
}

void cmd_release_remote_button(Runtime& rt) {
    const ButtonArgs b = fetch_button(rt);
    QRL_ReleaseRemoteButton(remotes(rt), b.remote, b.mask);
}

void cmd_if_remote_connected(Runtime& rt) {
    const render::Values v = render::values(rt, 1);
    interp::push_if_result(rt, QRL_RemoteConnected(remotes(rt), v.i(1)));
}

template <bool Orientation>
void cmd_get_remote_motion(Runtime& rt) {
    // Three output targets come first and the remote number is parameter 4. When no reading is
    // found, the three targets keep their old values.
    const render::Values v = render::outputs_then_values(rt, 4, 3);
    Acceleration a{};
    const bool found = Orientation ? QRL_GetRemoteOrientation(remotes(rt), v.i(4), a)
                                   : QRL_GetRemoteAcceleration(remotes(rt), v.i(4), a);
    if (!found) return;
    interp::store_target(rt, 1, a.x);
    interp::store_target(rt, 2, a.y);
    interp::store_target(rt, 3, a.z);
}

void cmd_get_remote_cursor_position(Runtime& rt) {
    // Same shape with two outputs: x and y go to parameters 1 and 2, the remote number is
    // parameter 3, and a false return leaves both unchanged.
    const render::Values v = render::outputs_then_values(rt, 3, 2);
    Cursor c{};
    if (!QRL_GetRemoteCursorPosition(remotes(rt), v.i(3), c)) return;
    interp::store_target(rt, 1, c.x);
    interp::store_target(rt, 2, c.y);
}

void cmd_enable_remote_smooth(Runtime& rt) {
    const render::Values v = render::values(rt, 2);
    // Parameter 2 is passed first, then parameter 1, matching the handlers above where the remote
    // number is the tag's last parameter.
    QRL_EnableRemoteSmooth(remotes(rt), v.i(2), v.i(1));
}

void cmd_disable_remote_smooth(Runtime& rt) {
    const render::Values v = render::values(rt, 1);
    QRL_DisableRemoteSmooth(remotes(rt), v.i(1));
}

template <bool On>
void cmd_remote_led(Runtime& rt) {
    const render::Values v = render::values(rt, 2);
    // The branch is fixed per instance at compile time, and both calls take parameter 2 first, as
    // the smooth handler does.
    if (On) QRL_EnableRemoteLed(remotes(rt), v.i(2), v.i(1));
    else QRL_DisableRemoteLed(remotes(rt), v.i(2), v.i(1));
}

template <bool On>
void cmd_remote_rumble(Runtime& rt) {
    const render::Values v = render::values(rt, 1);
    if (On) QRL_EnableRemoteRumble(remotes(rt), v.i(1));
    else QRL_DisableRemoteRumble(remotes(rt), v.i(1));
}

// Only one way of talking to the remotes exists; both words are accepted so
// that scripts written for a choice still run.
void cmd_set_remote_communication_type(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::qrl_get_string(rt, rt.scan.option);
    interp::upper_option(rt);
    // Only the two words are accepted, after upper-casing, and nothing is stored either way; any
    // other word stops the script.
    if (rt.scan.option != "STANDARD" && rt.scan.option != "HID")
        interp::fatal(rt, "Error: %s is not a remote communication type (STANDARD or HID)\n", rt.scan.option.c_str());
}

}  // namespace

// The last field of each entry equals the number of parameters its handler checks or reads.
const std::vector<interp::Command> remote_commands = {
    {"ENABLE_REMOTES", cmd_enable_remotes, false, 0},
    {"DISABLE_REMOTES", cmd_disable_remotes, false, 0},
    {"GET_REMOTES_NUMBER", cmd_get_remotes_number, false, 1},
    {"GET_REMOTE_NAME", cmd_get_remote_name, false, 2},
    {"IF_IS_PRESSED_REMOTE", cmd_if_pressed_remote<true>, false, 2},
    {"IF_IS_NOT_PRESSED_REMOTE", cmd_if_pressed_remote<false>, false, 2},
    {"RELEASE_REMOTE_BUTTON", cmd_release_remote_button, false, 2},
    {"IF_IS_REMOTE_CONNECTED", cmd_if_remote_connected, false, 1},
    {"GET_REMOTE_ACCELERATION", cmd_get_remote_motion<false>, false, 4},
    {"GET_REMOTE_ORIENTATION", cmd_get_remote_motion<true>, false, 4},
    {"GET_REMOTE_CURSOR_POSITION", cmd_get_remote_cursor_position, false, 3},
    {"ENABLE_REMOTE_SMOOTH", cmd_enable_remote_smooth, false, 2},
    {"DISABLE_REMOTE_SMOOTH", cmd_disable_remote_smooth, false, 1},
    {"ENABLE_REMOTE_LED", cmd_remote_led<true>, false, 2},
    {"DISABLE_REMOTE_LED", cmd_remote_led<false>, false, 2},
    {"ENABLE_REMOTE_RUMBLE", cmd_remote_rumble<true>, false, 1},
    {"DISABLE_REMOTE_RUMBLE", cmd_remote_rumble<false>, false, 1},
    {"SET_REMOTE_COMMUNICATION_TYPE", cmd_set_remote_communication_type, false, 1},
};

void register_remote_commands(Runtime& rt) {
    rt.dispatcher.add_table(remote_commands);
    RemoteState& st = remotes(rt);
    // The hook captures a reference to the RemoteState held in rt.ext, so it is valid only while
    // that entry lives. It fills the caller's text through QRL_RemoteButtonNames.
    rt.ext.get<InputState>().remote_buttons = [&st](std::string& text) { QRL_RemoteButtonNames(st, text); };
}

// Makes the same call as DISABLE_REMOTES, without any parameter check.
void close_remotes(Runtime& rt) { QRL_DisableRemotes(remotes(rt)); }

}  // namespace runqrl::input

// Script commands of input: the event poll on demand, keys and their names,
// the mouse position, rectangles and buttons, and the pointer.
#include "input/commands.h"

#include <algorithm>
#include <string>

#include "input/events.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "input/remote_commands.h"
#include "input/state.h"
#include "input/text_entry.h"
#include "interp/control.h"
#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/font.h"
#include "render/state.h"

namespace runqrl::input {

namespace {

using interp::Runtime;

// Every command reaches the same InputState through the runtime's extension slot, so the key
// flags, buttons and pointer that one command changes are what the next command reads.
InputState& input(Runtime& rt) { return rt.ext.get<InputState>(); }

// The poll itself only reports a quit through the window's quit hook, which connect wires to set
// quit_requested on the display; this check turns that flag into an exit with status 0 once the
// poll returns.
void cmd_check_events(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    check_events(input(rt));
    if (render::state(rt).display.quit_requested) throw interp::ExitRequest{0};
}

void cmd_enable_mouse(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    mouse_on(input(rt));
}

void cmd_disable_mouse(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    mouse_off(input(rt));
}

// Stores the pointer's working position as it stood at the last poll: x into the first target
// variable, y into the second.
void cmd_get_mouse_position(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    interp::get_different_parameters(rt, 2, 2);
    const InputState& in = input(rt);
    interp::store_target(rt, 1, in.qrlmouse_ix);
    interp::store_target(rt, 2, in.qrlmouse_iy);
}

// One body serves GET_MOUSE_X (X true) and GET_MOUSE_Y (X false); the single target receives the
// chosen coordinate.
template <bool X>
void cmd_get_mouse_coordinate(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_different_parameters(rt, 1, 1);
    const InputState& in = input(rt);
    interp::store_target(rt, 1, X ? in.qrlmouse_ix : in.qrlmouse_iy);
}

// The rectangle x, y, w, h, truncated toward zero.
struct Rect {
    int x, y, w, h;
};

// Reads four values for x, y, w and h in that order; the IF_ mouse commands use it instead of a
// count check of their own.
Rect fetch_rect(Runtime& rt) {
    const render::Values v = render::values(rt, 4);
    return {v.i(1), v.i(2), v.i(3), v.i(4)};
}

// Over false inverts the test: with the pointer inside the rectangle, IF_IS_MOUSE_OVER pushes true
// and IF_IS_NOT_MOUSE_OVER pushes false.
template <bool Over>
void cmd_if_mouse_over(Runtime& rt) {
    const Rect r = fetch_rect(rt);
    interp::push_if_result(rt, mouse_over(input(rt), r.x, r.y, r.w, r.h) == Over);
}

// Button is 1 to 3 for B1 to B3, and 4 for the B$ name, the same number MOUSE_B$ carries in the
// key table.
template <int Button>
void cmd_if_mouse_zone(Runtime& rt) {
    const Rect r = fetch_rect(rt);
    interp::push_if_result(rt, mouse_zone(input(rt), Button, r.x, r.y, r.w, r.h));
}

template <int Button>
void cmd_release_mouse(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    release_button(input(rt), Button);
}

// The texture and both sizes are fetched before the early return, so all three parameters are read
// even when the pointer stays as it is. The pointer's tint is the material colour current at the
// time of the call.
void cmd_set_mouse_pointer(Runtime& rt) {
    interp::too_few_too_many(rt, 3);
    const render::TextureSource src = render::fetch_texture(rt);
    const double w = interp::fetch_value(rt);
    const double h = interp::fetch_value(rt);
    // A movie lends its texture only while it has a picture to show.
    if (!src.shows) return;
    const render::MaterialState& m = render::state(rt).material;
    set_mouse_pointer(input(rt), src.texture, w, h, {m.qrlr, m.qrlg, m.qrlb, m.qrla});
}

void cmd_restore_mouse_pointer(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    restore_mouse_pointer(input(rt));
}

void cmd_set_mouse_position(Runtime& rt) {
    const render::Values v = render::values(rt, 2);
    set_mouse_position(input(rt), v.i(1), v.i(2));
}

// The offset is subtracted from the pointer position when the pointer image is placed: with an
// offset of 8, 8 and the pointer at 100, 50, the image is drawn at 92, 42.
void cmd_set_mouse_offset(Runtime& rt) {
    const render::Values v = render::values(rt, 2);
    InputState& in = input(rt);
    in.qrl_mouse_offset_x = v.i(1);
    in.qrl_mouse_offset_y = v.i(2);
}

template <bool Any>
void cmd_if_any_key(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    interp::push_if_result(rt, is_any_key_pressed(input(rt)) == Any);
}

void cmd_release_all_keys(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    release_all_keys(input(rt));
}

// The key name parameter, matched in upper case; fatal when it names nothing.
const KeyName& verify_key(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::qrl_get_string(rt, rt.scan.option);
    interp::upper_option(rt);
    const KeyName* k = find_key_name(rt.scan.option);
    if (k == nullptr) interp::fatal(rt, "\nError: %s is not a valid key\n", rt.scan.option.c_str());
    return *k;
}

// Mouse names test the latched button. Names with an other_key, such as KEY_SHIFT, count as held
// when either side is: a set flag for K_LSHIFT or for K_RSHIFT is enough.
bool held(const InputState& in, const KeyName& k) {
    if (k.mouse != 0) return button_latched(in, k.mouse);
    if (in.SDL_Key[static_cast<size_t>(k.key)] != 0) return true;
    return k.other_key >= 0 && in.SDL_Key[static_cast<size_t>(k.other_key)] != 0;
}

template <bool Pressed>
void cmd_if_pressed(Runtime& rt) {
    const KeyName& k = verify_key(rt);
    interp::push_if_result(rt, held(input(rt), k) == Pressed);
}

// Mouse names release nothing here. KEY_CTRL, KEY_ALT and KEY_SHIFT clear both sides.
void cmd_release_key(Runtime& rt) {
    const KeyName& k = verify_key(rt);
    if (k.mouse != 0) return;
    InputState& in = input(rt);
    in.SDL_Key[static_cast<size_t>(k.key)] = 0;
    if (k.other_key >= 0) in.SDL_Key[static_cast<size_t>(k.other_key)] = 0;
}

// Each held key overwrites text, so the last held key in the GET_EVENT order wins; with KEY_A and
// KEY_B both held the result is KEY_B. Latched buttons then override any key, B3 over B2 over B1.
// The remote hook sees the text last and may change it. With nothing held the STRING becomes
// empty. Every key in the order has a written name.
void cmd_get_event(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int slot = interp::fetch_string_variable(rt, "Error: First parameter must be a STRING variable.\n");
    const InputState& in = input(rt);
    std::string text;
    for (int key : get_event_order()) {
        if (in.SDL_Key[static_cast<size_t>(key)] == 0) continue;
        // Two keys have always been reported under these spellings.
        if (key == 33) text = "KEY_EXCLAM";
        else if (key == 34) text = "KEY_QUOTEDEL";
        else text = primary_key_name(key);
    }
    if (in.qrlmouse_b1 != 0) text = "MOUSE_B1";
    if (in.qrlmouse_b2 != 0) text = "MOUSE_B2";
    if (in.qrlmouse_b3 != 0) text = "MOUSE_B3";
    if (in.remote_buttons) in.remote_buttons(text);
    interp::set_string_variable(rt, slot, std::move(text));
}

// Picking at the pointer, armed always (Button 0), with one button's
// latched state (1..3) or with any of them (4).
template <int Button>
void cmd_enable_selection_mouse(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const interp::Target variable = interp::fetch_target(rt);
    const InputState& in = input(rt);
    // Button 0 always arms the pick. The other variants arm it only while their button is latched;
    // otherwise the condition passed along is 0.
    const int condition = Button == 0 ? 1 : button_latched(in, Button) ? 1 : 0;
    render::arm_selection(rt, variable, in.qrlmouse_ix, in.qrlmouse_iy, condition);
}

// One step of a text field per call (normally once a frame): the key of the
// last poll edits the STRING, which is then drawn with a cursor.
void cmd_input_text(Runtime& rt) {
    // The parameters are the STRING variable, a font and four values: v.d(1) to v.d(3) go to
    // draw_text, and v.i(4) is the letter limit.
    interp::too_few_too_many(rt, 6);
    const int slot = interp::fetch_string_variable(rt, "Error: First parameter must be a STRING variable.\n");
    const render::Font& font = render::fetch_font(rt);
    interp::get_parameters(rt, 4);
    const render::Values v{rt};
    // Room for the letters, the cursor and the terminator in 256 bytes.
    constexpr int kMaxLetters = 254;
    const int max = v.i(4);
    if (max > kMaxLetters)
        interp::fatal(rt, "Error: The maximum number of letters in <INPUT_TEXT> command is %d\n", kMaxLetters);
    const size_t at = static_cast<size_t>(slot);
    // A STRING that was never loaded starts the field empty rather than failing.
    std::string text = rt.vars.STRING_IS_LOADED[at] != 0 ? rt.vars.VAR_STRING[at] : std::string();
    // A limit below the current length is fatal: with a limit of 3 and a default of hello, the
    // command stops with an error.
    if (static_cast<long>(text.size()) > max)
        interp::fatal(rt, "Error: The default text has a bigger number of letters than you specified.\n");
    text_entry_step(input(rt), text, max);
    interp::set_string_variable(rt, slot, text);
    // The underscore is appended only for drawing; the stored STRING never holds the cursor. With
    // a limit of 10 and text hello, the variable becomes hello and the screen shows hello_.
    render::draw_text(render::state(rt), font, v.d(1), v.d(2), v.d(3), text + "_");
}

}  // namespace

// Each entry's last number matches the count its handler checks or reads. The B$ names select the
// variant with button 4.
const std::vector<interp::Command> input_commands = {
    {"CHECK_EVENTS", cmd_check_events, false, 0},
    {"ENABLE_MOUSE", cmd_enable_mouse, false, 0},
    {"DISABLE_MOUSE", cmd_disable_mouse, false, 0},
    {"GET_MOUSE_POSITION", cmd_get_mouse_position, false, 2},
    {"GET_MOUSE_X", cmd_get_mouse_coordinate<true>, false, 1},
    {"GET_MOUSE_Y", cmd_get_mouse_coordinate<false>, false, 1},
    {"IF_IS_MOUSE_OVER", cmd_if_mouse_over<true>, false, 4},
    {"IF_IS_NOT_MOUSE_OVER", cmd_if_mouse_over<false>, false, 4},
    {"IF_MOUSE_ZONE_B1", cmd_if_mouse_zone<1>, false, 4},
    {"IF_MOUSE_ZONE_B2", cmd_if_mouse_zone<2>, false, 4},
    {"IF_MOUSE_ZONE_B3", cmd_if_mouse_zone<3>, false, 4},
    {"IF_MOUSE_ZONE_B$", cmd_if_mouse_zone<4>, false, 4},
    {"RELEASE_MOUSE_B1", cmd_release_mouse<1>, false, 0},
    {"RELEASE_MOUSE_B2", cmd_release_mouse<2>, false, 0},
    {"RELEASE_MOUSE_B3", cmd_release_mouse<3>, false, 0},
    {"RELEASE_MOUSE_B$", cmd_release_mouse<4>, false, 0},
    {"SET_MOUSE_POINTER", cmd_set_mouse_pointer, false, 3},
    {"RESTORE_MOUSE_POINTER", cmd_restore_mouse_pointer, false, 0},
    {"SET_MOUSE_POSITION", cmd_set_mouse_position, false, 2},
    {"SET_MOUSE_OFFSET", cmd_set_mouse_offset, false, 2},
    {"IF_IS_ANY_KEY_PRESSED", cmd_if_any_key<true>, false, 0},
    {"IF_IS_NOT_ANY_KEY_PRESSED", cmd_if_any_key<false>, false, 0},
    {"RELEASE_ALL_KEYS", cmd_release_all_keys, false, 0},
    {"IF_IS_PRESSED", cmd_if_pressed<true>, false, 1},
    {"IF_IS_NOT_PRESSED", cmd_if_pressed<false>, false, 1},
    {"RELEASE_KEY", cmd_release_key, false, 1},
    {"GET_EVENT", cmd_get_event, false, 1},
    {"INPUT_TEXT", cmd_input_text, false, 6},
    {"ENABLE_SELECTION_MOUSE", cmd_enable_selection_mouse<0>, false, 1},
    {"ENABLE_SELECTION_MOUSE_B1", cmd_enable_selection_mouse<1>, false, 1},
    {"ENABLE_SELECTION_MOUSE_B2", cmd_enable_selection_mouse<2>, false, 1},
    {"ENABLE_SELECTION_MOUSE_B3", cmd_enable_selection_mouse<3>, false, 1},
    {"ENABLE_SELECTION_MOUSE_B$", cmd_enable_selection_mouse<4>, false, 1},
};

void connect(InputState& in, render::State& s) {
    InputState::Window& w = in.window;
    // The lambdas capture both states by reference, so the hooks stay live only as long as both
    // objects do.
    w.to_working = [&s](int px, int py, int& wx, int& wy) { return render::window_to_working(s, px, py, wx, wy); };
    w.to_window = [&s](int wx, int wy, int& px, int& py) { return render::working_to_window(s, wx, wy, px, py); };
    w.warp = [&s](int wx, int wy) {
        // The system pointer cannot leave the window; a far-off position
        // would only overflow the pixel conversion.
        const render::DisplayState& d = s.display;
        // For example, with a working width of 800, an x of -50 becomes 0 and an x of 5000 becomes
        // 800.
        render::warp_pointer(s, std::clamp(wx, 0, d.qrlworkingwidth), std::clamp(wy, 0, d.qrlworkingheight));
    };
    w.pointer_at = [&s](int px, int py) {
        s.display.pointer_x = px;
        s.display.pointer_y = py;
    };
    w.quit = [&s] { s.display.quit_requested = true; };

    render::DisplayState& d = s.display;
    // The display's poll drains the SDL queue into this same input state.
    d.poll_events = [&in](render::State&) { check_events(in); };
    d.pointer_image = [&in](render::PointerImage& p) {
        // Returns false, leaving the image unset, unless a pointer texture has been set and is
        // currently allowed.
        if (in._qrlismousetex == 0 || in._qrlcanmousetex == 0) return false;
        p.texture = in._qrlmousetex;
        p.x = static_cast<double>(in.qrlmouse_ix) - in.qrl_mouse_offset_x;
        p.y = static_cast<double>(in.qrlmouse_iy) - in.qrl_mouse_offset_y;
        p.w = in._qrlmousetexw;
        p.h = in._qrlmousetexh;
        p.r = in.qrl_mouse_r;
        p.g = in.qrl_mouse_g;
        p.b = in.qrl_mouse_b;
        p.a = in.qrl_mouse_a;
        return true;
    };
    d.set_pointer_shown = [&in](render::State&, bool shown) {
        if (shown) mouse_on(in);
        else mouse_off(in);
    };
}

// The table is added first. connect then links this runtime's input and display states, after
// which remote commands are registered.
void register_commands(interp::Runtime& rt) {
    rt.dispatcher.add_table(input_commands);
    connect(input(rt), render::state(rt));
    register_remote_commands(rt);
}

}  // namespace runqrl::input

// The runtime's own key numbering (the classic SDL 1.2 numbers 0..322), the
// script names of keys and buttons, and the translation from SDL2 key codes.
#pragma once
#include <SDL.h>

#include <span>
#include <string_view>

namespace runqrl::input {

constexpr int kKeyCount = 323;

// The numbers scripts and INPUT_TEXT rely on; letters and printable ASCII
// keys carry their (lower-case) character code.
enum Key : int {
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_CLEAR = 12,
    K_RETURN = 13,
    K_PAUSE = 19,
    K_ESCAPE = 27,
    K_SPACE = 32,
    K_DELETE = 127,
    K_KP0 = 256,  // K_KP0 .. K_KP0 + 9
    K_KP_PERIOD = 266,
    K_KP_DIVIDE = 267,
    K_KP_MULTIPLY = 268,
    K_KP_MINUS = 269,
    K_KP_PLUS = 270,
    K_KP_ENTER = 271,
    K_KP_EQUALS = 272,
    K_UP = 273,
    K_DOWN = 274,
    K_RIGHT = 275,
    K_LEFT = 276,
    K_INSERT = 277,
    K_HOME = 278,
    K_END = 279,
    K_PAGEUP = 280,
    K_PAGEDOWN = 281,
    K_F1 = 282,  // K_F1 .. K_F1 + 14
    K_NUMLOCK = 300,
    K_CAPSLOCK = 301,
    K_SCROLLOCK = 302,
    K_RSHIFT = 303,
    K_LSHIFT = 304,
    K_RCTRL = 305,
    K_LCTRL = 306,
    K_RALT = 307,
    K_LALT = 308,
    K_RMETA = 309,
    K_LMETA = 310,
    K_LSUPER = 311,
    K_RSUPER = 312,
    K_MODE = 313,
    K_COMPOSE = 314,
    K_HELP = 315,
    K_PRINT = 316,
    K_SYSREQ = 317,
    K_BREAK = 318,
    K_MENU = 319,
    K_POWER = 320,
    K_EURO = 321,
    K_UNDO = 322,
};

// The runtime's number for an SDL2 key code; -1 for keys it has no number for.
int key_from_sdl(SDL_Keycode code);

// Keys that do not count as "the last key pressed": editing, cursor,
// function, lock and modifier keys.
bool is_excluded_from_last_key(int key);

// One script name: what it stands for (one or two keys, or latched mouse
// buttons) and, on a key's first name, the SDL2 key code that presses it.
struct KeyName {
    std::string_view name;
    int key = -1;                    // the key, or -1 for a mouse name
    SDL_Keycode sdl = SDLK_UNKNOWN;  // set where the SDL2 code is not the key number itself
    int other_key = -1;              // the second key of KEY_CTRL, KEY_ALT, KEY_SHIFT
    int mouse = 0;                   // 1..3 for MOUSE_B1..B3, 4 for MOUSE_B$ (any of them)
};

// Every accepted name, in matching order.
std::span<const KeyName> key_names();
// The entry for an upper-case name, or null.
const KeyName* find_key_name(std::string_view upper_name);
// The name a key is written with (its first name in the table), or null.
const char* primary_key_name(int key);
// The keys GET_EVENT looks at, in its order (the last one held wins).
std::span<const int> get_event_order();

}  // namespace runqrl::input

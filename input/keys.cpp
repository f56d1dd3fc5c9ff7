// The key table: the names scripts use, the SDL2 key codes behind them, and
// what follows from it (each key's written name, the GET_EVENT order, the
// translation of SDL2 key events).
#include "input/keys.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace runqrl::input {

namespace {

// In matching order; a key's first entry is its written name and carries its
// SDL2 code. Printable keys are numbered by their (lower-case) character,
// which is also their SDL2 code.
// Letters and digits stay in rows.
// clang-format off
constexpr KeyName kNames[] = {
    {.name = "MOUSE_B1", .mouse = 1},
    {.name = "MOUSE_B2", .mouse = 2},
    {.name = "MOUSE_B3", .mouse = 3},
    {.name = "MOUSE_B$", .mouse = 4},
    {"KEY_LEFT", K_LEFT, SDLK_LEFT},
    {"KEY_RIGHT", K_RIGHT, SDLK_RIGHT},
    {"KEY_UP", K_UP, SDLK_UP},
    {"KEY_DOWN", K_DOWN, SDLK_DOWN},
    {"KEY_ESCAPE", K_ESCAPE},
    {"KEY_ESC", K_ESCAPE},
    {"KEY_SPACE", K_SPACE},
    {"KEY_LCTRL", K_LCTRL, SDLK_LCTRL},
    {"KEY_LALT", K_LALT, SDLK_LALT},
    {"KEY_LSHIFT", K_LSHIFT, SDLK_LSHIFT},
    {"KEY_RCTRL", K_RCTRL, SDLK_RCTRL},
    {"KEY_RALT", K_RALT, SDLK_RALT},
    {"KEY_RSHIFT", K_RSHIFT, SDLK_RSHIFT},
    {.name = "KEY_CTRL", .key = K_LCTRL, .other_key = K_RCTRL},
    {.name = "KEY_ALT", .key = K_LALT, .other_key = K_RALT},
    {.name = "KEY_SHIFT", .key = K_LSHIFT, .other_key = K_RSHIFT},
    {"KEY_BACKSPACE", K_BACKSPACE},
    {"KEY_TAB", K_TAB},
    {"KEY_CLEAR", K_CLEAR, SDLK_CLEAR},
    {"KEY_RETURN", K_RETURN},
    {"KEY_ENTER", K_RETURN},
    {"KEY_PAUSE", K_PAUSE, SDLK_PAUSE},
    {"KEY_EXCLAIM", '!'},
    {"KEY_QUOTEDBL", '"'},
    {"KEY_HASH", '#'},
    {"KEY_DOLLAR", '$'},
    {"KEY_AMPERSAND", '&'},
    {"KEY_QUOTE", '\''},
    {"KEY_LEFTPAREN", '('},
    {"KEY_RIGHTPAREN", ')'},
    {"KEY_ASTERISK", '*'},
    {"KEY_PLUS", '+'},
    {"KEY_COMMA", ','},
    {"KEY_MINUS", '-'},
    {"KEY_PERIOD", '.'},
    {"KEY_SLASH", '/'},
    {"KEY_0", '0'}, {"KEY_1", '1'}, {"KEY_2", '2'}, {"KEY_3", '3'}, {"KEY_4", '4'},
    {"KEY_5", '5'}, {"KEY_6", '6'}, {"KEY_7", '7'}, {"KEY_8", '8'}, {"KEY_9", '9'},
    {"KEY_COLON", ':'},
    {"KEY_SEMICOLON", ';'},
    {"KEY_LESS", '<'},
    {"KEY_EQUALS", '='},
    {"KEY_GREATER", '>'},
    {"KEY_QUESTION", '?'},
    {"KEY_AT", '@'},
    {"KEY_LEFTBRACKET", '['},
    {"KEY_BACKSLASH", '\\'},
    {"KEY_RIGHTBRACKET", ']'},
    {"KEY_CARET", '^'},
    {"KEY_UNDERSCORE", '_'},
    {"KEY_BACKQUOTE", '`'},
    {"KEY_A", 'a'}, {"KEY_B", 'b'}, {"KEY_C", 'c'}, {"KEY_D", 'd'}, {"KEY_E", 'e'}, {"KEY_F", 'f'},
    {"KEY_G", 'g'}, {"KEY_H", 'h'}, {"KEY_I", 'i'}, {"KEY_J", 'j'}, {"KEY_K", 'k'}, {"KEY_L", 'l'},
    {"KEY_M", 'm'}, {"KEY_N", 'n'}, {"KEY_O", 'o'}, {"KEY_P", 'p'}, {"KEY_Q", 'q'}, {"KEY_R", 'r'},
    {"KEY_S", 's'}, {"KEY_T", 't'}, {"KEY_U", 'u'}, {"KEY_V", 'v'}, {"KEY_W", 'w'}, {"KEY_X", 'x'},
    {"KEY_Y", 'y'}, {"KEY_Z", 'z'},
    {"KEY_DELETE", K_DELETE},
    {"KEY_KP0", K_KP0, SDLK_KP_0},
    {"KEY_KP1", K_KP0 + 1, SDLK_KP_1},
    {"KEY_KP2", K_KP0 + 2, SDLK_KP_2},
    {"KEY_KP3", K_KP0 + 3, SDLK_KP_3},
    {"KEY_KP4", K_KP0 + 4, SDLK_KP_4},
    {"KEY_KP5", K_KP0 + 5, SDLK_KP_5},
    {"KEY_KP6", K_KP0 + 6, SDLK_KP_6},
    {"KEY_KP7", K_KP0 + 7, SDLK_KP_7},
    {"KEY_KP8", K_KP0 + 8, SDLK_KP_8},
    {"KEY_KP9", K_KP0 + 9, SDLK_KP_9},
    {"KEY_KP_PERIOD", K_KP_PERIOD, SDLK_KP_PERIOD},
    {"KEY_KP_DIVIDE", K_KP_DIVIDE, SDLK_KP_DIVIDE},
    {"KEY_KP_MULTIPLY", K_KP_MULTIPLY, SDLK_KP_MULTIPLY},
    {"KEY_KP_MINUS", K_KP_MINUS, SDLK_KP_MINUS},
    {"KEY_KP_PLUS", K_KP_PLUS, SDLK_KP_PLUS},
    {"KEY_KP_ENTER", K_KP_ENTER, SDLK_KP_ENTER},
    {"KEY_KP_EQUALS", K_KP_EQUALS, SDLK_KP_EQUALS},
    {"KEY_INSERT", K_INSERT, SDLK_INSERT},
    {"KEY_HOME", K_HOME, SDLK_HOME},
    {"KEY_END", K_END, SDLK_END},
    {"KEY_PAGEUP", K_PAGEUP, SDLK_PAGEUP},
    {"KEY_PGUP", K_PAGEUP},
    {"KEY_PAGEDOWN", K_PAGEDOWN, SDLK_PAGEDOWN},
    {"KEY_PGDOWN", K_PAGEDOWN},
    {"KEY_F1", K_F1, SDLK_F1},
    {"KEY_F2", K_F1 + 1, SDLK_F2},
    {"KEY_F3", K_F1 + 2, SDLK_F3},
    {"KEY_F4", K_F1 + 3, SDLK_F4},
    {"KEY_F5", K_F1 + 4, SDLK_F5},
    {"KEY_F6", K_F1 + 5, SDLK_F6},
    {"KEY_F7", K_F1 + 6, SDLK_F7},
    {"KEY_F8", K_F1 + 7, SDLK_F8},
    {"KEY_F9", K_F1 + 8, SDLK_F9},
    {"KEY_F10", K_F1 + 9, SDLK_F10},
    {"KEY_F11", K_F1 + 10, SDLK_F11},
    {"KEY_F12", K_F1 + 11, SDLK_F12},
    {"KEY_F13", K_F1 + 12, SDLK_F13},
    {"KEY_F14", K_F1 + 13, SDLK_F14},
    {"KEY_F15", K_F1 + 14, SDLK_F15},
    {"KEY_NUMLOCK", K_NUMLOCK, SDLK_NUMLOCKCLEAR},
    {"KEY_CAPSLOCK", K_CAPSLOCK, SDLK_CAPSLOCK},
    {"KEY_SCROLLOCK", K_SCROLLOCK, SDLK_SCROLLLOCK},
    // SDL2 has no meta keys; the Windows/Command keys were "super" keys on
    // Linux desktops.
    {"KEY_RMETA", K_RMETA},
    {"KEY_LMETA", K_LMETA},
    {"KEY_LSUPER", K_LSUPER, SDLK_LGUI},
    {"KEY_RSUPER", K_RSUPER, SDLK_RGUI},
    {"KEY_MODE", K_MODE, SDLK_MODE},
    {"KEY_COMPOSE", K_COMPOSE},
    {"KEY_HELP", K_HELP, SDLK_HELP},
    {"KEY_PRINT", K_PRINT, SDLK_PRINTSCREEN},
    {"KEY_SYSREQ", K_SYSREQ, SDLK_SYSREQ},
    {"KEY_BREAK", K_BREAK},
    {"KEY_MENU", K_MENU, SDLK_MENU},
    {"KEY_POWER", K_POWER, SDLK_POWER},
    {"KEY_EURO", K_EURO, SDLK_CURRENCYUNIT},
    {"KEY_UNDO", K_UNDO, SDLK_UNDO},
};
// clang-format on

constexpr bool is_key(const KeyName& n) { return n.mouse == 0 && n.other_key < 0; }

// A key's first entry is the one it is written with.
constexpr bool is_primary(const KeyName& n) {
    if (!is_key(n)) return false;
    for (const KeyName& m : kNames) {
        if (&m == &n) return true;
        if (is_key(m) && m.key == n.key) return false;
    }
    return false;
}

constexpr bool is_lock(int key) { return key == K_NUMLOCK || key == K_CAPSLOCK || key == K_SCROLLOCK; }

// Keys that no SDL2 event reports; every other key from 256 on needs its code.
constexpr bool sdl2_has_no_code(int key) {
    return key == K_RMETA || key == K_LMETA || key == K_COMPOSE || key == K_BREAK;
}

constexpr bool table_is_consistent() {
    for (const KeyName& n : kNames) {
        if (n.name.empty() || (n.mouse == 0) != (n.key >= 0) || n.key >= kKeyCount || n.other_key >= kKeyCount)
            return false;
        for (const KeyName& m : kNames)
            if (&m != &n && (m.name == n.name || (n.sdl != SDLK_UNKNOWN && m.sdl == n.sdl))) return false;
        // Only a written name carries the SDL2 code, and only where the code
        // is not the key number (below 256 the translation is the identity).
        if (n.sdl != SDLK_UNKNOWN && (!is_primary(n) || n.sdl < 256)) return false;
        if (n.key >= 256 && is_primary(n) && n.sdl == SDLK_UNKNOWN && !sdl2_has_no_code(n.key)) return false;
    }
    return true;
}
static_assert(table_is_consistent(), "names unique, numbers in range, each SDL2 code once and on a written name");

constexpr size_t kWrittenKeys = static_cast<size_t>(std::count_if(std::begin(kNames), std::end(kNames), is_primary));

constexpr std::array<const char*, kKeyCount> kWrittenNames = [] {
    std::array<const char*, kKeyCount> names{};
    for (const KeyName& n : kNames)
        if (is_primary(n)) names[static_cast<size_t>(n.key)] = n.name.data();
    return names;
}();

// GET_EVENT looks at the lock keys first, then at every other key in the
// order of the names.
constexpr std::array<int, kWrittenKeys> kGetEventOrder = [] {
    std::array<int, kWrittenKeys> order{};
    size_t n = 0;
    for (int lock : {K_NUMLOCK, K_CAPSLOCK, K_SCROLLOCK}) order[n++] = lock;
    for (const KeyName& k : kNames)
        if (is_primary(k) && !is_lock(k.key)) order[n++] = k.key;
    return order;
}();

}  // namespace

int key_from_sdl(SDL_Keycode code) {
    // Below 256 the SDL2 code is the character of the unshifted key, which is
    // also how the classic numbering counted (Latin-1 keys included).
    if (code >= 0 && code < 256) return code;
    // PC keyboards report their menu key as the application key.
    if (code == SDLK_APPLICATION) return K_MENU;
    for (const KeyName& n : kNames)
        if (n.sdl == code) return n.key;
    return -1;
}

bool is_excluded_from_last_key(int key) {
    return key == K_RETURN || key == K_DELETE || (key >= K_UP && key <= K_F1 + 14) ||
           (key >= K_NUMLOCK && key <= K_LALT) || key == K_PRINT || key == K_BREAK;
}

std::span<const KeyName> key_names() { return kNames; }

const KeyName* find_key_name(std::string_view upper_name) {
    for (const KeyName& n : kNames)
        if (n.name == upper_name) return &n;
    return nullptr;
}

const char* primary_key_name(int key) {
    if (key < 0 || key >= kKeyCount) return nullptr;
    return kWrittenNames[static_cast<size_t>(key)];
}

std::span<const int> get_event_order() { return kGetEventOrder; }

}  // namespace runqrl::input

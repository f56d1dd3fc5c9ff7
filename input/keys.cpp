// The key table: SDL2 key codes translated into the runtime's numbering, the
// names scripts use, and the order in which GET_EVENT reports held keys.
#include "input/keys.h"

#include <array>
#include <vector>

namespace runqrl::input {

namespace {

// In matching order; a name's first entry for a key is the key's written name.
constexpr KeyName kNames[] = {
    {"MOUSE_B1", -1, -1, 1}, {"MOUSE_B2", -1, -1, 2}, {"MOUSE_B3", -1, -1, 3}, {"MOUSE_B$", -1, -1, 4},
    {"KEY_LEFT", 276}, {"KEY_RIGHT", 275}, {"KEY_UP", 273}, {"KEY_DOWN", 274}, {"KEY_ESCAPE", 27},
    {"KEY_ESC", 27}, {"KEY_SPACE", 32}, {"KEY_LCTRL", 306}, {"KEY_LALT", 308}, {"KEY_LSHIFT", 304},
    {"KEY_RCTRL", 305}, {"KEY_RALT", 307}, {"KEY_RSHIFT", 303}, {"KEY_CTRL", 306, 305}, {"KEY_ALT", 308, 307},
    {"KEY_SHIFT", 304, 303}, {"KEY_BACKSPACE", 8}, {"KEY_TAB", 9}, {"KEY_CLEAR", 12}, {"KEY_RETURN", 13},
    {"KEY_ENTER", 13}, {"KEY_PAUSE", 19}, {"KEY_EXCLAIM", 33}, {"KEY_QUOTEDBL", 34}, {"KEY_HASH", 35},
    {"KEY_DOLLAR", 36}, {"KEY_AMPERSAND", 38}, {"KEY_QUOTE", 39}, {"KEY_LEFTPAREN", 40},
    {"KEY_RIGHTPAREN", 41}, {"KEY_ASTERISK", 42}, {"KEY_PLUS", 43}, {"KEY_COMMA", 44}, {"KEY_MINUS", 45},
    {"KEY_PERIOD", 46}, {"KEY_SLASH", 47}, {"KEY_0", 48}, {"KEY_1", 49}, {"KEY_2", 50}, {"KEY_3", 51},
    {"KEY_4", 52}, {"KEY_5", 53}, {"KEY_6", 54}, {"KEY_7", 55}, {"KEY_8", 56}, {"KEY_9", 57},
    {"KEY_COLON", 58}, {"KEY_SEMICOLON", 59}, {"KEY_LESS", 60}, {"KEY_EQUALS", 61}, {"KEY_GREATER", 62},
    {"KEY_QUESTION", 63}, {"KEY_AT", 64}, {"KEY_LEFTBRACKET", 91}, {"KEY_BACKSLASH", 92},
    {"KEY_RIGHTBRACKET", 93}, {"KEY_CARET", 94}, {"KEY_UNDERSCORE", 95}, {"KEY_BACKQUOTE", 96}, {"KEY_A", 97},
    {"KEY_B", 98}, {"KEY_C", 99}, {"KEY_D", 100}, {"KEY_E", 101}, {"KEY_F", 102}, {"KEY_G", 103},
    {"KEY_H", 104}, {"KEY_I", 105}, {"KEY_J", 106}, {"KEY_K", 107}, {"KEY_L", 108}, {"KEY_M", 109},
    {"KEY_N", 110}, {"KEY_O", 111}, {"KEY_P", 112}, {"KEY_Q", 113}, {"KEY_R", 114}, {"KEY_S", 115},
    {"KEY_T", 116}, {"KEY_U", 117}, {"KEY_V", 118}, {"KEY_W", 119}, {"KEY_X", 120}, {"KEY_Y", 121},
    {"KEY_Z", 122}, {"KEY_DELETE", 127}, {"KEY_KP0", 256}, {"KEY_KP1", 257}, {"KEY_KP2", 258},
    {"KEY_KP3", 259}, {"KEY_KP4", 260}, {"KEY_KP5", 261}, {"KEY_KP6", 262}, {"KEY_KP7", 263}, {"KEY_KP8", 264},
    {"KEY_KP9", 265}, {"KEY_KP_PERIOD", 266}, {"KEY_KP_DIVIDE", 267}, {"KEY_KP_MULTIPLY", 268},
    {"KEY_KP_MINUS", 269}, {"KEY_KP_PLUS", 270}, {"KEY_KP_ENTER", 271}, {"KEY_KP_EQUALS", 272},
    {"KEY_INSERT", 277}, {"KEY_HOME", 278}, {"KEY_END", 279}, {"KEY_PAGEUP", 280}, {"KEY_PGUP", 280},
    {"KEY_PAGEDOWN", 281}, {"KEY_PGDOWN", 281}, {"KEY_F1", 282}, {"KEY_F2", 283}, {"KEY_F3", 284},
    {"KEY_F4", 285}, {"KEY_F5", 286}, {"KEY_F6", 287}, {"KEY_F7", 288}, {"KEY_F8", 289}, {"KEY_F9", 290},
    {"KEY_F10", 291}, {"KEY_F11", 292}, {"KEY_F12", 293}, {"KEY_F13", 294}, {"KEY_F14", 295}, {"KEY_F15", 296},
    {"KEY_NUMLOCK", 300}, {"KEY_CAPSLOCK", 301}, {"KEY_SCROLLOCK", 302}, {"KEY_RMETA", 309},
    {"KEY_LMETA", 310}, {"KEY_LSUPER", 311}, {"KEY_RSUPER", 312}, {"KEY_MODE", 313}, {"KEY_COMPOSE", 314},
    {"KEY_HELP", 315}, {"KEY_PRINT", 316}, {"KEY_SYSREQ", 317}, {"KEY_BREAK", 318}, {"KEY_MENU", 319},
    {"KEY_POWER", 320}, {"KEY_EURO", 321}, {"KEY_UNDO", 322},
};

std::vector<int> build_get_event_order() {
    std::vector<int> order = {K_NUMLOCK, K_CAPSLOCK, K_SCROLLOCK, K_LEFT,  K_RIGHT,  K_UP,    K_DOWN,
                              K_ESCAPE,  K_SPACE,    K_LCTRL,     K_LALT,  K_LSHIFT, K_RCTRL, K_RALT,
                              K_RSHIFT,  K_BACKSPACE, K_TAB,      K_CLEAR, K_RETURN, K_PAUSE, 33,
                              34,        35,         36};
    auto range = [&](int from, int to) {
        for (int k = from; k <= to; ++k) order.push_back(k);
    };
    range(38, 64);
    range(91, 122);
    order.push_back(K_DELETE);
    range(K_KP0, K_KP_EQUALS);
    range(K_INSERT, K_PAGEDOWN);
    range(K_F1, K_F1 + 14);
    range(K_RMETA, K_UNDO);
    return order;
}

}  // namespace

int key_from_sdl(SDL_Keycode code) {
    // Below 256 the SDL2 code is the character of the unshifted key, which is
    // also how the classic numbering counted (Latin-1 keys included).
    if (code >= 0 && code < 256) return code;
    switch (code) {
        case SDLK_KP_0: return K_KP0;
        case SDLK_KP_1: return K_KP0 + 1;
        case SDLK_KP_2: return K_KP0 + 2;
        case SDLK_KP_3: return K_KP0 + 3;
        case SDLK_KP_4: return K_KP0 + 4;
        case SDLK_KP_5: return K_KP0 + 5;
        case SDLK_KP_6: return K_KP0 + 6;
        case SDLK_KP_7: return K_KP0 + 7;
        case SDLK_KP_8: return K_KP0 + 8;
        case SDLK_KP_9: return K_KP0 + 9;
        case SDLK_KP_PERIOD: return K_KP_PERIOD;
        case SDLK_KP_DIVIDE: return K_KP_DIVIDE;
        case SDLK_KP_MULTIPLY: return K_KP_MULTIPLY;
        case SDLK_KP_MINUS: return K_KP_MINUS;
        case SDLK_KP_PLUS: return K_KP_PLUS;
        case SDLK_KP_ENTER: return K_KP_ENTER;
        case SDLK_KP_EQUALS: return K_KP_EQUALS;
        case SDLK_UP: return K_UP;
        case SDLK_DOWN: return K_DOWN;
        case SDLK_RIGHT: return K_RIGHT;
        case SDLK_LEFT: return K_LEFT;
        case SDLK_INSERT: return K_INSERT;
        case SDLK_HOME: return K_HOME;
        case SDLK_END: return K_END;
        case SDLK_PAGEUP: return K_PAGEUP;
        case SDLK_PAGEDOWN: return K_PAGEDOWN;
        case SDLK_F1: return K_F1;
        case SDLK_F2: return K_F1 + 1;
        case SDLK_F3: return K_F1 + 2;
        case SDLK_F4: return K_F1 + 3;
        case SDLK_F5: return K_F1 + 4;
        case SDLK_F6: return K_F1 + 5;
        case SDLK_F7: return K_F1 + 6;
        case SDLK_F8: return K_F1 + 7;
        case SDLK_F9: return K_F1 + 8;
        case SDLK_F10: return K_F1 + 9;
        case SDLK_F11: return K_F1 + 10;
        case SDLK_F12: return K_F1 + 11;
        case SDLK_F13: return K_F1 + 12;
        case SDLK_F14: return K_F1 + 13;
        case SDLK_F15: return K_F1 + 14;
        case SDLK_NUMLOCKCLEAR: return K_NUMLOCK;
        case SDLK_CAPSLOCK: return K_CAPSLOCK;
        case SDLK_SCROLLLOCK: return K_SCROLLOCK;
        case SDLK_RSHIFT: return K_RSHIFT;
        case SDLK_LSHIFT: return K_LSHIFT;
        case SDLK_RCTRL: return K_RCTRL;
        case SDLK_LCTRL: return K_LCTRL;
        case SDLK_RALT: return K_RALT;
        case SDLK_LALT: return K_LALT;
        // The Windows/Command keys were "super" keys on Linux desktops.
        case SDLK_LGUI: return K_LSUPER;
        case SDLK_RGUI: return K_RSUPER;
        case SDLK_MODE: return K_MODE;
        case SDLK_HELP: return K_HELP;
        case SDLK_PRINTSCREEN: return K_PRINT;
        case SDLK_SYSREQ: return K_SYSREQ;
        case SDLK_PAUSE: return K_PAUSE;
        case SDLK_APPLICATION:
        case SDLK_MENU: return K_MENU;
        case SDLK_POWER: return K_POWER;
        case SDLK_CURRENCYUNIT: return K_EURO;
        case SDLK_UNDO: return K_UNDO;
        case SDLK_CLEAR: return K_CLEAR;
        default: return -1;
    }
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
    static const std::array<const char*, kKeyCount> names = [] {
        std::array<const char*, kKeyCount> a{};
        for (const KeyName& n : kNames)
            if (n.mouse == 0 && n.other_key < 0 && a[static_cast<size_t>(n.key)] == nullptr)
                a[static_cast<size_t>(n.key)] = n.name.data();
        return a;
    }();
    if (key < 0 || key >= kKeyCount) return nullptr;
    return names[static_cast<size_t>(key)];
}

std::span<const int> get_event_order() {
    static const std::vector<int> order = build_get_event_order();
    return order;
}

}  // namespace runqrl::input

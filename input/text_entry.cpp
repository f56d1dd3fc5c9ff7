// Text entry from key numbers: caps lock and shift over the classic key
// table, the keypad's own characters, and backspace.
#include "input/text_entry.h"

#include "input/keys.h"
#include "input/state.h"

namespace runqrl::input {

namespace {

// Key numbers of the letters and the keys after them, which shift or caps
// lock raise by 32.
constexpr int kFirstRaised = 97, kLastRaised = 192;

char shifted_symbol(int key) {
    switch (key) {
        case '\'': return '"';
        case ',': return '<';
        case '-': return '_';
        case '.': return '>';
        case '/': return '?';
        case '0': return ')';
        case '1': return '!';
        case '2': return '@';
        case '3': return '#';
        case '4': return '$';
        case '5': return '%';
        case '6': return '^';
        case '7': return '&';
        case '8': return '*';
        case '9': return '(';
        case ';': return ':';
        case '=': return '+';
        case '[': return '{';
        case '\\': return '|';
        case ']': return '}';
        case '`': return '~';
        default: return 0;
    }
}

}  // namespace

char typed_character(const InputState& in, int key) {
    if (key < 0 || key >= kKeyCount) return 0;
    auto held = [&in](int k) { return in.SDL_Key[static_cast<size_t>(k)] != 0; };
    const bool raised = key >= kFirstRaised && key <= kLastRaised;
    if (held(K_CAPSLOCK) && raised) return static_cast<char>(key - 32);
    if (key >= K_KP0 && key <= K_KP0 + 9) return static_cast<char>('0' + key - K_KP0);
    switch (key) {
        case K_KP_PERIOD: return '.';
        case K_KP_DIVIDE: return '/';
        case K_KP_MULTIPLY: return '*';
        case K_KP_MINUS: return '-';
        case K_KP_PLUS: return '+';
        case K_KP_EQUALS: return '=';
        case K_KP_ENTER:
        case K_PAUSE:
        case K_BACKSPACE:
        case K_TAB:
        case K_ESCAPE: return 0;
        default: break;
    }
    if (held(K_LSHIFT) || held(K_RSHIFT)) {
        if (raised) return static_cast<char>(key - 32);
        if (char c = shifted_symbol(key); c != 0) return c;
    }
    // Keys past 255 (menu, power, the system keys) have no character; their
    // low byte would type an unrelated digit or letter.
    return key < 256 ? static_cast<char>(key) : 0;
}

void text_entry_step(InputState& in, std::string& text, int max) {
    const int key = in.qrllastkey;
    if (key < 0 || key >= kKeyCount || in.SDL_Key[static_cast<size_t>(key)] == 0) return;
    const bool backspace_held = in.SDL_Key[K_BACKSPACE] != 0;
    if (!backspace_held && static_cast<long>(text.size()) < max) {
        if (char c = typed_character(in, key); c != 0) text.push_back(c);
    }
    if (key == K_BACKSPACE && !text.empty()) text.pop_back();
    in.qrllastkey = -1;
}

}  // namespace runqrl::input

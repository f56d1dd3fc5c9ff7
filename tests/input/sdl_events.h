// Real SDL events for the input tests to push into the queue.
#pragma once
#include <SDL.h>

namespace runqrl::input {

// Zero-initialisation leaves every unset field, such as the scancode and window id, at 0. mod
// carries modifier state like KMOD_CAPS, and repeat marks an auto-repeated press.
inline SDL_Event key(SDL_Keycode code, bool down, bool repeat = false, Uint16 mod = 0) {
    SDL_Event e{};
    e.key.keysym.mod = mod;
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = code;
    return e;
}

// x and y are window pixels; the scripts' checks see them after scaling to the working resolution.
inline SDL_Event button(int b, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(b);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL_strlcpy truncates to the fixed text buffer and always terminates it.
    SDL_strlcpy(e.text.text, t, sizeof e.text.text);
    return e;
}

inline SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

inline SDL_Event window_closed() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // The window id stays 0 from the zero-initialisation.
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e;
}

}  // namespace runqrl::input

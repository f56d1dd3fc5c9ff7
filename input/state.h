// What the event poll leaves for scripts to read: held keys, the last key,
// the mouse position and latched buttons, and the pointer image.
#pragma once
#include <SDL.h>

#include <array>
#include <functional>
#include <string>

#include "input/keys.h"

namespace runqrl::input {

struct InputState {
    // Keyboard: one flag per key number, 1 while held (until released by a
    // command); the caps and num lock keys count as held while locked.
    std::array<unsigned char, kKeyCount> SDL_Key{};
    int qrllastkey = -1;

    // Mouse: window pixels, and the same in working coordinates.
    int qrlmouse_x = 0, qrlmouse_y = 0;
    int qrlmouse_ix = 0, qrlmouse_iy = 0;
    // Latched presses of left, middle, right; cleared on release or by command.
    unsigned char qrlmouse_b1 = 0, qrlmouse_b2 = 0, qrlmouse_b3 = 0;
    // The physical state seen at the previous poll, to find transitions.
    unsigned char qrlclick1 = 0, qrlclick2 = 0, qrlclick3 = 0;
    unsigned char mousedown = 0;
    // The buttons physically down as the queue reports them (SDL button mask).
    uint32_t buttons_down = 0;

    // Pointer image: set, shown, texture, size in working units, colour, hot spot.
    unsigned char _qrlismousetex = 0, _qrlcanmousetex = 0;
    unsigned _qrlmousetex = 0;
    double _qrlmousetexw = 0, _qrlmousetexh = 0;
    float qrl_mouse_r = 1, qrl_mouse_g = 1, qrl_mouse_b = 1, qrl_mouse_a = 1;
    int qrl_mouse_offset_x = 0, qrl_mouse_offset_y = 0;

    // The window, as input's command layer connects it to the display: input
    // itself draws nothing and knows no viewport. Each hook may be empty (no
    // display), and then positions stay in window pixels.
    struct Window {
        // Window pixel to working units and back, truncated toward zero;
        // false while the viewport is unknown, leaving the outputs alone.
        std::function<bool(int px, int py, int& wx, int& wy)> to_working;
        std::function<bool(int wx, int wy, int& px, int& py)> to_window;
        // Moves the system pointer to working position (wx, wy).
        std::function<void(int wx, int wy)> warp;
        // The pointer is now at window pixel (px, py); the mouse camera follows it.
        std::function<void(int px, int py)> pointer_at;
        // The window was closed or the process asked to quit.
        std::function<void()> quit;
    } window;

    // Hooks of other subsystems. Networking receives the user events it posted
    // and runs its bookkeeping once the queue is empty; remote controllers
    // write the names of their held buttons for GET_EVENT (each overwriting
    // the text, so the last one held wins).
    std::function<void(const SDL_Event&)> network_event;
    std::function<void()> after_poll;
    std::function<void(std::string&)> remote_buttons;
};

// The last key as a character code for text entry: 0 when none, else its low
// eight bits as a signed value.
inline int qrl_get_key(const InputState& in) {
    if (in.qrllastkey == -1) return 0;
    return static_cast<signed char>(in.qrllastkey & 0xFF);
}

}  // namespace runqrl::input

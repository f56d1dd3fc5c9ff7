// Draining the SDL event queue into the state that scripts read.
#include "input/events.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "input/keys.h"
#include "input/mouse.h"
#include "input/state.h"

namespace runqrl::input {

namespace {

bool is_lock_key(SDL_Keycode code) { return code == SDLK_CAPSLOCK || code == SDLK_NUMLOCKCLEAR; }

// Events the classic event layer never produced: the text that accompanies
// key presses and the auto-repeat of held keys. Counting them would wipe the
// last key before text entry reads it, and a repeat would undo RELEASE_KEY.
bool ignored(const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_KEYMAPCHANGED: return true;
        case SDL_KEYDOWN: return e.key.repeat != 0;
        // Lock keys report their lock, not the key: a press that turns the
        // lock on holds the key, the press that turns it off lets it go,
        // and the physical releases are not events at all.
        case SDL_KEYUP: return is_lock_key(e.key.keysym.sym);
        default: return false;
    }
}

// One button's transition against the state seen at the previous poll.
bool update_button(bool down, unsigned char& click, unsigned char& latched) {
    if (down && click == 0) {
        click = latched = 1;
        return true;
    }
    if (!down && click == 1) {
        click = latched = 0;
        return true;
    }
    return false;
}

void quit(const InputState& in) {
    if (in.window.quit) in.window.quit();
}

}  // namespace

void check_events(InputState& in) {
    // The buttons are judged by their state once the queue is drained, as the
    // window system reports it at poll time: a click that starts and ends
    // between two polls is never seen.
    std::vector<SDL_Event> events;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
        if (!ignored(e)) events.push_back(e);
    uint32_t held = in.buttons_down;
    int pointer_x = in.qrlmouse_x, pointer_y = in.qrlmouse_y;
    for (const SDL_Event& ev : events) {
        if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
            const uint32_t mask = SDL_BUTTON(ev.button.button);
            held = ev.type == SDL_MOUSEBUTTONDOWN ? (held | mask) : (held & ~mask);
            pointer_x = ev.button.x;
            pointer_y = ev.button.y;
        } else if (ev.type == SDL_MOUSEMOTION) {
            pointer_x = ev.motion.x;
            pointer_y = ev.motion.y;
        }
    }
    in.buttons_down = held;

    for (const SDL_Event& ev : events) {
        if (ev.type == SDL_MOUSEBUTTONDOWN) in.mousedown = 1;
        if (ev.type == SDL_MOUSEBUTTONUP) in.mousedown = 0;
        in.qrllastkey = -1;
        if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
            const int key = key_from_sdl(ev.key.keysym.sym);
            if (key >= 0 && key < kKeyCount) {
                bool down = ev.type == SDL_KEYDOWN;
                if (down && is_lock_key(ev.key.keysym.sym))
                    down = (ev.key.keysym.mod & (key == K_CAPSLOCK ? KMOD_CAPS : KMOD_NUM)) != 0;
                in.SDL_Key[static_cast<size_t>(key)] = down ? 1 : 0;
                if (down && !is_excluded_from_last_key(key)) in.qrllastkey = key;
            }
        }
        bool moved = update_button((held & SDL_BUTTON_LMASK) != 0, in.qrlclick1, in.qrlmouse_b1);
        moved = update_button((held & SDL_BUTTON_MMASK) != 0, in.qrlclick2, in.qrlmouse_b2) || moved;
        moved = update_button((held & SDL_BUTTON_RMASK) != 0, in.qrlclick3, in.qrlmouse_b3) || moved;
        if (moved) refresh_working_position(in, pointer_x, pointer_y);
        switch (ev.type) {
            case SDL_MOUSEMOTION: mouse_moved(in, ev.motion.x, ev.motion.y); break;
            case SDL_QUIT: quit(in); return;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    quit(in);
                    return;
                }
                break;
            default:
                if (ev.type >= SDL_USEREVENT && in.network_event) in.network_event(ev);
                break;
        }
    }
    if (in.after_poll) in.after_poll();
}

bool is_any_key_pressed(const InputState& in) {
    return std::any_of(in.SDL_Key.begin(), in.SDL_Key.end(), [](unsigned char k) { return k != 0; });
}

void release_all_keys(InputState& in) { in.SDL_Key.fill(0); }

}  // namespace runqrl::input

// Draining the SDL event queue into the state that scripts read.
#include "input/events.h"

#include <SDL.h>

#include "render/state.h"

namespace runqrl::input {

void check_events(render::State& s) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT: s.display.quit_requested = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) s.display.quit_requested = true;
                break;
            case SDL_MOUSEMOTION:
                s.display.pointer_x = e.motion.x;
                s.display.pointer_y = e.motion.y;
                break;
            default: break;
        }
    }
}

}  // namespace runqrl::input

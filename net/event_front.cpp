// Posting network events into the SDL event queue.
#include "net/event_front.h"

#include <cstdint>

namespace runqrl::net {

EventFront::EventFront() : type_(SDL_RegisterEvents(1)) {}

bool EventFront::push(const NetEvent& ev) {
    if (type_ == static_cast<uint32_t>(-1)) return false;
    SDL_Event e{};
    e.type = type_;
    e.user.code = ev.code;
    e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(ev.socket));
    e.user.data2 = ev.code == NET2_ERROREVENT ? const_cast<char*>(ev.error)
                                              : reinterpret_cast<void*>(static_cast<intptr_t>(ev.data));
    // SDL's queue is safe between threads; it refuses only when full, and
    // the interpreter's next poll makes room.
    while (SDL_PushEvent(&e) < 0) {
        if (stopped_) return false;
        SDL_Delay(10);
    }
    return true;
}

bool EventFront::decode(const SDL_Event& e, NetEvent& out) const {
    if (e.type != type_) return false;
    out.code = e.user.code;
    out.socket = static_cast<int>(reinterpret_cast<intptr_t>(e.user.data1));
    if (out.code == NET2_ERROREVENT) {
        out.error = static_cast<const char*>(e.user.data2);
        out.data = -1;
    } else {
        out.error = nullptr;
        out.data = static_cast<int>(reinterpret_cast<intptr_t>(e.user.data2));
    }
    return true;
}

void EventFront::discard_queued() const { SDL_FlushEvent(type_); }

}  // namespace runqrl::net

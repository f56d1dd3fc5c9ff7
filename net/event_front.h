// The network thread's way into the SDL event queue, which the interpreter
// drains in its event poll.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "net/socket_layer.h"

namespace runqrl::net {

class EventFront {
public:
    // Registers the user event type that carries network events.
    EventFront();
    uint32_t type() const { return type_; }
    // Posts from any thread. While the queue is full it waits, retrying
    // every 10 ms, until the event is in or stop() was called.
    bool push(const NetEvent& ev);
    // Ends every wait of push for good (before the thread is joined).
    void stop() { stopped_ = true; }
    // A network event of ours back from the queue; false for anything else.
    bool decode(const SDL_Event& e, NetEvent& out) const;
    // Drops every network event still queued.
    void discard_queued() const;

private:
    uint32_t type_;
    std::atomic<bool> stopped_{false};
};

}  // namespace runqrl::net

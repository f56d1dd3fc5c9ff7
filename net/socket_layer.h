// The socket layer: one network thread watches every open socket, accepts
// connections and reads into per-socket buffers, and announces what happened
// as events; the interpreter only opens, sends, reads what is buffered and
// closes, and never waits on a socket.
#pragma once
#include <SDL_net.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace runqrl::net {

enum EventCode : int {
    NET2_ERROREVENT = 0,
    NET2_ACCEPTEVENT = 1,
    NET2_TCPRECEIVEEVENT = 2,
    NET2_TCPCLOSEEVENT = 3,
};

struct NetEvent {
    int code = NET2_ERROREVENT;
    int socket = 0;
    int data = -1;                // the listening port for an accept, else -1
    const char* error = nullptr;  // an error event's text (a literal: it outlives the event)
};

constexpr int kMaxSockets = 1024;
constexpr int kBufferSize = 1024;

class SocketLayer {
public:
    using Sink = std::function<void(const NetEvent&)>;
    // Events go to `sink`, called on the network thread without any lock held.
    explicit SocketLayer(Sink sink);
    ~SocketLayer();
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

    // Starts the thread (once; again is a no-op). 0, or -1 with error().
    int init();
    // Stops and joins the thread and closes every socket.
    void quit();

    // Each returns a socket index, or -1 with error().
    int tcp_accept_on(uint16_t port);
    int tcp_connect_to(const std::string& host, uint16_t port);
    // Sends all bytes; -1 on failure (a failed send on a connection marks it
    // closed and announces a close event).
    int tcp_send(int socket, const void* data, int len);
    // Moves up to `len` buffered bytes into `buf`; the count, 0 when none.
    int tcp_read(int socket, void* buf, int len);
    // Asks the thread to close the socket; -1 when it is not a TCP socket.
    int tcp_close(int socket);

    std::string error() const;
    int error_socket() const;

    // Passes the thread has made, and those that found a socket ready: a
    // thread that blocks keeps the second still while the first goes on.
    uint64_t passes() const { return passes_.load(); }
    uint64_t busy_passes() const { return busy_passes_.load(); }
    // Sockets the thread currently watches.
    int watched() const;

private:
    enum Kind : uint8_t { kFree = 0, kListen = 1, kConnection = 2 };
    enum State : uint8_t { kIdle = 1, kActive = 2, kPeerClosed = 4, kAddWanted = 8, kCloseWanted = 16 };
    struct Entry {
        uint8_t kind = kFree;
        uint8_t state = kIdle;
        bool in_set = false;  // in the watch set
        int port = 0;         // a listening socket's port
        TCPsocket sock = nullptr;
        int len = 0;
        char buf[kBufferSize];
    };

    void run();
    // Under data_: a free entry's index (or a new one), -1 when all are taken.
    int take_entry();
    void fail(const char* text, int socket = -1);
    void unwatch(Entry& e);

    Sink sink_;
    mutable std::mutex data_;
    std::vector<Entry> heap_;  // socketHeap: reserved once, so entries never move
    int free_heap_socket_ = 0;
    SDLNet_SocketSet set_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
    bool initialized_ = false;
    std::string error_;
    int error_socket_ = -1;
    std::atomic<uint64_t> passes_{0}, busy_passes_{0};
};

// Marks a socket of SDL_net close-on-exec and gives its sends a time limit,
// when the descriptor can be told with certainty; false otherwise.
bool harden_socket(TCPsocket s, bool listening);

}  // namespace runqrl::net

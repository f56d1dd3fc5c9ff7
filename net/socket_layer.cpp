// The socket layer over SDL_net and its network thread.
#include "net/socket_layer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <csignal>
#include <cstring>

namespace runqrl::net {

namespace {

// A peer that stops reading must not stall the interpreter in a send forever.
constexpr int kSendTimeoutSeconds = 5;
// Connections one pass accepts from one listening socket, so a crowd
// arriving at once cannot keep the thread from its other sockets.
constexpr int kAcceptsPerPass = 32;

// SDL_net keeps a socket's descriptor right after the `ready` flag that its
// public header shows; the descriptor is used only once the system confirms
// it is that very socket.
int descriptor_of(TCPsocket s) {
    int fd = -1;
    std::memcpy(&fd, reinterpret_cast<const char*>(s) + sizeof(int), sizeof fd);
    return fd;
}

bool same_address(const sockaddr_in& a, const IPaddress& b) {
    return a.sin_family == AF_INET && a.sin_port == b.port && a.sin_addr.s_addr == b.host;
}

// select(), under SDL_net's watch set, takes no descriptor past FD_SETSIZE.
bool beyond_watch_limit(TCPsocket s) { return s != nullptr && descriptor_of(s) >= FD_SETSIZE; }

}  // namespace

bool harden_socket(TCPsocket s, bool listening) {
    if (s == nullptr) return false;
    const int fd = descriptor_of(s);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_in addr{};
    socklen_t n = sizeof addr;
    if (listening) {
        int accepting = 0;
        socklen_t an = sizeof accepting;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &an) != 0 || accepting == 0) return false;
        // SDL_net queues five connections; a crowd arriving at once would
        // see its connects dropped and retried seconds later.
        listen(fd, SOMAXCONN);
    } else {
        const IPaddress* peer = SDLNet_TCP_GetPeerAddress(s);
        if (peer == nullptr || getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &n) != 0 ||
            !same_address(addr, *peer))
            return false;
        timeval limit{kSendTimeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

SocketLayer::SocketLayer(Sink sink) : sink_(std::move(sink)) {}

SocketLayer::~SocketLayer() { quit(); }

int SocketLayer::init() {
    if (initialized_) return 0;
    // A peer that goes away shows up as a failed send, never as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    set_ = SDLNet_AllocSocketSet(kMaxSockets);
    if (set_ == nullptr) {
        fail("NET2: out of memory");
        return -1;
    }
    heap_.reserve(kMaxSockets);
    done_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        SDLNet_FreeSocketSet(set_);
        set_ = nullptr;
        fail("NET2: can't start the network thread");
        return -1;
    }
    initialized_ = true;
    return 0;
}

void SocketLayer::quit() {
    if (!initialized_) return;
    done_ = true;
    thread_.join();
    std::lock_guard lock(data_);
    for (Entry& e : heap_) {
        if (e.sock == nullptr) continue;
        if (e.in_set) SDLNet_TCP_DelSocket(set_, e.sock);
        SDLNet_TCP_Close(e.sock);
        e = Entry{};
    }
    heap_.clear();
    SDLNet_FreeSocketSet(set_);
    set_ = nullptr;
    initialized_ = false;
}

void SocketLayer::fail(const char* text, int socket) {
    error_ = text;
    error_socket_ = socket;
}

std::string SocketLayer::error() const {
    std::lock_guard lock(data_);
    return error_;
}

int SocketLayer::error_socket() const {
    std::lock_guard lock(data_);
    return error_socket_;
}

int SocketLayer::watched() const {
    std::lock_guard lock(data_);
    int n = 0;
    for (const Entry& e : heap_) n += e.in_set ? 1 : 0;
    return n;
}

int SocketLayer::take_entry() {
    const int n = static_cast<int>(heap_.size());
    for (int k = 0; k < n; ++k) {
        const int i = (free_heap_socket_ + k) % n;
        if (heap_[static_cast<size_t>(i)].kind == kFree) {
            free_heap_socket_ = i;
            return i;
        }
    }
    if (n >= kMaxSockets) {
        fail("NET2: out of memory");
        return -1;
    }
    heap_.emplace_back();
    free_heap_socket_ = n;
    return n;
}

int SocketLayer::tcp_accept_on(uint16_t port) {
    if (!initialized_) {
        fail("NET2: the socket layer is not running");
        return -1;
    }
    IPaddress addr{};
    if (SDLNet_ResolveHost(&addr, nullptr, port) != 0) {
        std::lock_guard lock(data_);
        fail("NET2: can't resolve that host name or address");
        return -1;
    }
    TCPsocket sock = SDLNet_TCP_Open(&addr);
    std::lock_guard lock(data_);
    if (sock == nullptr) {
        fail("NET2: can't open a socket");
        return -1;
    }
    if (beyond_watch_limit(sock)) {
        SDLNet_TCP_Close(sock);
        fail("NET2: can't open a socket");
        return -1;
    }
    const int i = take_entry();
    if (i < 0) {
        SDLNet_TCP_Close(sock);
        return -1;
    }
    harden_socket(sock, true);
    Entry& e = heap_[static_cast<size_t>(i)];
    e = Entry{};
    e.kind = kListen;
    e.port = port;
    e.sock = sock;
    e.state = kAddWanted;
    return i;
}

int SocketLayer::tcp_connect_to(const std::string& host, uint16_t port) {
    if (!initialized_) {
        fail("NET2: the socket layer is not running");
        return -1;
    }
    // Resolving and connecting block; the thread keeps the table meanwhile.
    IPaddress addr{};
    if (SDLNet_ResolveHost(&addr, host.c_str(), port) != 0) {
        std::lock_guard lock(data_);
        fail("NET2: can't find that host name or address");
        return -1;
    }
    TCPsocket sock = SDLNet_TCP_Open(&addr);
    std::lock_guard lock(data_);
    if (sock == nullptr) {
        fail("NET2: can't open a socket");
        return -1;
    }
    if (beyond_watch_limit(sock)) {
        SDLNet_TCP_Close(sock);
        fail("NET2: can't open a socket");
        return -1;
    }
    const int i = take_entry();
    if (i < 0) {
        SDLNet_TCP_Close(sock);
        return -1;
    }
    harden_socket(sock, false);
    Entry& e = heap_[static_cast<size_t>(i)];
    e = Entry{};
    e.kind = kConnection;
    e.sock = sock;
    e.state = kAddWanted;
    return i;
}

int SocketLayer::tcp_send(int socket, const void* data, int len) {
    TCPsocket sock = nullptr;
    {
        std::lock_guard lock(data_);
        if (socket < 0 || socket >= static_cast<int>(heap_.size())) {
            fail("NET2: you can't do a TCP send on that socket", socket);
            return -1;
        }
        Entry& e = heap_[static_cast<size_t>(socket)];
        if (e.kind != kConnection || (e.state != kActive && e.state != kAddWanted)) {
            fail("NET2: you can't do a TCP send on that socket", socket);
            return -1;
        }
        sock = e.sock;
    }
    // Only this thread asks for closes, so the socket stays open while the
    // send blocks without the lock.
    const int sent = SDLNet_TCP_Send(sock, data, len);
    if (sent >= len) return sent;
    {
        std::lock_guard lock(data_);
        Entry& e = heap_[static_cast<size_t>(socket)];
        if (e.state == kActive || e.state == kAddWanted) e.state = kPeerClosed;
        fail("NET2: can't send TCP data, expect a close event", socket);
    }
    NetEvent ev;
    ev.code = NET2_TCPCLOSEEVENT;
    ev.socket = socket;
    sink_(ev);
    return -1;
}

int SocketLayer::tcp_read(int socket, void* buf, int len) {
    std::lock_guard lock(data_);
    if (len < 1 || socket < 0 || socket >= static_cast<int>(heap_.size())) return 0;
    Entry& e = heap_[static_cast<size_t>(socket)];
    if (e.kind != kConnection || e.len == 0) return 0;
    const int n = std::min(len, e.len);
    std::memcpy(buf, e.buf, static_cast<size_t>(n));
    std::memmove(e.buf, e.buf + n, static_cast<size_t>(e.len - n));
    e.len -= n;
    return n;
}

int SocketLayer::tcp_close(int socket) {
    std::lock_guard lock(data_);
    if (socket < 0 || socket >= static_cast<int>(heap_.size())) return -1;
    Entry& e = heap_[static_cast<size_t>(socket)];
    if (e.kind != kListen && e.kind != kConnection) return -1;
    e.state = kCloseWanted;
    return 0;
}

void SocketLayer::unwatch(Entry& e) {
    if (e.in_set) SDLNet_TCP_DelSocket(set_, e.sock);
    e.in_set = false;
}

void SocketLayer::run() {
    std::vector<NetEvent> events;
    while (!done_) {
        // Only this thread touches the watch set, so the wait needs no lock.
        const int ready = SDLNet_CheckSockets(set_, 10);
        ++passes_;
        if (ready > 0) ++busy_passes_;
        // A failing wait returns at once; pausing keeps it from spinning.
        if (ready < 0) SDL_Delay(10);
        {
            std::lock_guard lock(data_);
            if (ready < 0) fail("NET2: the CheckSockets call failed");
            const int n = static_cast<int>(heap_.size());
            for (int i = 0; i < n; ++i) {
                Entry& e = heap_[static_cast<size_t>(i)];
                if (e.state == kCloseWanted) {
                    if (e.kind == kFree) {
                        events.push_back({NET2_ERROREVENT, i, -1, "NET2: trying to delete an unused socket"});
                        e.state = kIdle;
                        continue;
                    }
                    unwatch(e);
                    SDLNet_TCP_Close(e.sock);
                    e = Entry{};
                    continue;
                }
                if (e.state == kAddWanted) {
                    if (e.kind == kFree) {
                        events.push_back({NET2_ERROREVENT, i, -1, "NET2: trying to add an unused socket"});
                        e.state = kIdle;
                        continue;
                    }
                    if (SDLNet_TCP_AddSocket(set_, e.sock) < 0) {
                        e.state = kCloseWanted;
                        events.push_back({NET2_ERROREVENT, i, -1, "NET2: can't add a TCP socket to the socket set"});
                        continue;
                    }
                    e.in_set = true;
                    e.state = kActive;
                    continue;
                }
                if (e.state != kActive) continue;
                // A full buffer leaves the watch set until a read makes room:
                // its socket would otherwise wake every wait at once.
                if (e.kind == kConnection && !e.in_set && e.len < kBufferSize) {
                    if (SDLNet_TCP_AddSocket(set_, e.sock) >= 0) e.in_set = true;
                    continue;
                }
                if (!e.in_set || ready <= 0 || !SDLNet_SocketReady(e.sock)) continue;
                if (e.kind == kListen) {
                    for (int k = 0; k < kAcceptsPerPass; ++k) {
                        TCPsocket in = SDLNet_TCP_Accept(e.sock);
                        if (in == nullptr) break;
                        const int j = take_entry();
                        if (j < 0) {
                            SDLNet_TCP_Close(in);
                            events.push_back({NET2_ERROREVENT, i, -1, "NET2: a TCP accept failed"});
                            break;
                        }
                        if (beyond_watch_limit(in)) {
                            SDLNet_TCP_Close(in);
                            events.push_back({NET2_ERROREVENT, i, -1, "NET2: a TCP accept failed"});
                            break;
                        }
                        harden_socket(in, false);
                        // Entries were reserved at start, so `e` stays put
                        // while the table grows.
                        Entry& c = heap_[static_cast<size_t>(j)];
                        c = Entry{};
                        c.kind = kConnection;
                        c.sock = in;
                        c.state = kAddWanted;
                        events.push_back({NET2_ACCEPTEVENT, j, e.port, nullptr});
                    }
                    continue;
                }
                if (e.kind != kConnection) continue;
                const bool was_empty = e.len == 0;
                const int got = SDLNet_TCP_Recv(e.sock, e.buf + e.len, kBufferSize - e.len);
                if (got <= 0) {
                    // A closed socket stays readable; watching it would spin.
                    unwatch(e);
                    e.state = kPeerClosed;
                    events.push_back({NET2_TCPCLOSEEVENT, i, -1, nullptr});
                    continue;
                }
                e.len += got;
                if (was_empty) events.push_back({NET2_TCPRECEIVEEVENT, i, -1, nullptr});
                if (e.len >= kBufferSize) unwatch(e);
            }
        }
        // Events leave without the lock, so a full event queue never keeps
        // the interpreter from the table.
        for (const NetEvent& ev : events) sink_(ev);
        events.clear();
    }
}

}  // namespace runqrl::net

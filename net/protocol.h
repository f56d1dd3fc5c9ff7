// The protocol by which running instances share variables: one server that
// numbers its clients 1 to 100 and relays, clients that speak only after
// hearing from it, one message in flight per connection.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/event_front.h"
#include "net/records.h"
#include "net/socket_layer.h"

namespace runqrl::net {

constexpr int kMaxClients = 100;
constexpr int kDefaultPort = 4135;
// Records waiting for one client beyond this many bytes push out the oldest:
// a client that never speaks must not make the server grow without end.
constexpr size_t kMaxBacklog = size_t{1} << 20;

// Records waiting to be sent, the latest value of each variable once: a
// newer record of a name replaces the older one and moves to the back, so
// the receiver ends with the newest value whatever it missed in between.
class Outbox {
public:
    // `sender` < -9 means "the sending instance", stamped when taken.
    void put(int sender, int type, std::string_view name, std::string_view value);
    void drop(int type, std::string_view name);
    // Formats records from the front while they fit in `room` bytes, and
    // removes them; records of this instance carry `own`.
    std::string take(size_t room, int own);
    // The size of everything, formatted with sender `own`.
    size_t formatted_size(int own) const;
    bool empty() const { return items_.empty(); }
    size_t bytes() const { return bytes_; }
    void clear();
    static constexpr int kOwn = -10;

private:
    struct Item {
        int sender;
        int type;
        std::string name;
        std::string value;
    };
    static std::string key(int type, std::string_view name);
    static size_t weight(const Item& i) { return i.name.size() + i.value.size() + 16; }
    std::list<Item> items_;
    std::unordered_map<std::string, std::list<Item>::iterator> index_;
    size_t bytes_ = 0;
};

struct NetState {
    int qrlport = kDefaultPort;
    int qrlisserver = 0;
    int qrlisconnected = 0;     // a server is enabled or a connection to one exists
    int qrlclient_number = -1;  // -1 unknown, 0 the server, 1..100 a client, -2 after a time-out
    int qrlfound_client_number = 0;
    int qrlnetworkstatus = 0;  // 0, -1 server closed, -2 client send failed, -3 server reply failed
    std::array<int, kMaxClients + 1> qrlclient{1};  // entry 0 is the server itself
    std::array<int, kMaxClients + 1> qrl_to_net2_correspondence{};
    std::vector<int> net2_to_qrl_correspondence = std::vector<int>(kMaxSockets, -1);
    int qrl_biggestclientnumber = 0;
    int qrlactiveclients = 1;     // connected clients plus the server
    int qrlcount = 0;             // accepted connections
    uint32_t client_waiting = 0;  // ticks of the last connect

    // outbox[k]: records waiting for client k (server side).
    std::array<Outbox, kMaxClients + 1> outbox;
    // A client's own records, and a server's before it has its number 0,
    // which are never sent.
    Outbox qrlclient_send_buf;
    std::vector<MessageAssembler> assemblers = std::vector<MessageAssembler>(kMaxSockets);

    int listen_socket = -1;
    int server_socket = -1;  // a client's connection to its server

    std::unique_ptr<EventFront> front;
    std::unique_ptr<SocketLayer> layer;
    std::function<uint32_t()> ticks;  // milliseconds; SDL's clock unless a test sets one

    NetState();
    ~NetState();
    NetState(const NetState&) = delete;
    NetState& operator=(const NetState&) = delete;
};

// How event handling reports what the script may see: a catchable error
// (the command layer decides whether it ends the script), and warnings.
struct Reporter {
    std::function<void(const std::string&)> error;
    std::function<void(const std::string&)> warning;
};

// Starts the event front end and the socket layer with its thread, once;
// "" or the reason it failed.
std::string start_layer(NetState& st);
// Stops the thread, closes every socket and drops queued network events.
void stop_layer(NetState& st);

// Each returns "" or the error text the script is to see.
std::string enable_server(NetState& st);
std::string disable_server(NetState& st);
std::string connect_to(NetState& st, const std::string& host);

enum class QueueResult { kQueued, kFull };
QueueResult queue_record(NetState& st, int type, std::string_view name, std::string_view value);

// One network event, on the interpreter thread.
void handle_event(NetState& st, const NetEvent& ev, VariableSink& vars, const Reporter& report);

int client_status(const NetState& st, long client);

}  // namespace runqrl::net

// The variable-sharing protocol: server and client event handling.
#include "net/protocol.h"

#include <SDL.h>

#include <charconv>

namespace runqrl::net {

// ---- outbox ----------------------------------------------------------------

std::string Outbox::key(int type, std::string_view name) {
    // The type digit followed by the name: type 2 and name SCORE give 2SCORE. Records of different
    // types may therefore share a name.
    std::string k(1, static_cast<char>('0' + type));
    k += name;
    return k;
}

// Replaces any pending record with the same type and name, so only the newest value waits and it
// moves to the back. Then the oldest records go until the weight is back within kMaxBacklog, but
// the newest always stays, even when it alone is over.
void Outbox::put(int sender, int type, std::string_view name, std::string_view value) {
    drop(type, name);
    items_.push_back(Item{sender, type, std::string(name), std::string(value)});
    index_[key(type, name)] = std::prev(items_.end());
    bytes_ += weight(items_.back());
    while (bytes_ > kMaxBacklog && items_.size() > 1) {
        const Item& oldest = items_.front();
        drop(oldest.type, oldest.name);
    }
}

// Absent keys are ignored. The weight is subtracted before the erase, while the stored position
// still refers to the item.
void Outbox::drop(int type, std::string_view name) {
    auto it = index_.find(key(type, name));
    if (it == index_.end()) return;
    bytes_ -= weight(*it->second);
    items_.erase(it->second);
    index_.erase(it);
}

namespace {

// Sender, type digit, name and value; kFieldEnd closes each of the first three and kRecordEnd
// closes the value. Sender 12, type 1, name A and value 5 give 12, FE, 1, FE, A, FE, 5, RE: nine
// bytes.
std::string formatted(int sender, int type, std::string_view name, std::string_view value) {
    std::string r = std::to_string(sender);
    r += kFieldEnd;
    r += static_cast<char>('0' + type);
    r += kFieldEnd;
    r += name;
    r += kFieldEnd;
    r += value;
    r += kRecordEnd;
    return r;
}

}  // namespace

// Packs records oldest first into at most room bytes and writes own for records queued as kOwn;
// each record taken leaves the outbox. It stops at the first record that does not fit, so values
// keep their order and the rest wait for the next message.
std::string Outbox::take(size_t room, int own) {
    std::string out;
    while (!items_.empty()) {
        const Item& i = items_.front();
        std::string r = formatted(i.sender == kOwn ? own : i.sender, i.type, i.name, i.value);
        // A record that no message can hold (its sender's number written
        // longer than the peer wrote it) would block the rest for good.
        if (r.size() > room) {
            drop(i.type, i.name);
            continue;
        }
        if (out.size() + r.size() > room) break;
        out += r;
        drop(i.type, i.name);
    }
    return out;
}

// Bytes take would need for the whole backlog, counted with the same numbering.
size_t Outbox::formatted_size(int own) const {
    size_t n = 0;
    for (const Item& i : items_) n += formatted(i.sender == kOwn ? own : i.sender, i.type, i.name, i.value).size();
    return n;
}

void Outbox::clear() {
    items_.clear();
    index_.clear();
    bytes_ = 0;
}

// ---- state -----------------------------------------------------------------

NetState::NetState() : ticks([] { return static_cast<uint32_t>(SDL_GetTicks()); }) {
    qrl_to_net2_correspondence.fill(-1);
}

NetState::~NetState() { stop_layer(*this); }

// Does nothing when the layer already runs. The front comes first because the layer's callback
// pushes into it through a raw pointer. If either part fails, both are reset and the reason is
// returned.
std::string start_layer(NetState& st) {
    if (st.layer) return "";
    st.front = std::make_unique<EventFront>();
    if (st.front->type() == static_cast<uint32_t>(-1)) {
        st.front.reset();
        return "FE: can't register an event type";
    }
    EventFront* front = st.front.get();
    st.layer = std::make_unique<SocketLayer>([front](const NetEvent& ev) { front->push(ev); });
    if (st.layer->init() != 0) {
        std::string why = st.layer->error();
        st.layer.reset();
        st.front.reset();
        return why;
    }
    return "";
}

void stop_layer(NetState& st) {
    if (!st.layer) return;
    // Order matters. Stopping the front ends any push blocked on a full queue, so quit can finish
    // the thread. Events still queued belong to this layer and are discarded. The layer goes
    // before the front, whose pointer its callback holds.
    st.front->stop();
    st.layer->quit();
    st.front->discard_queued();
    st.layer.reset();
    st.front.reset();
}

namespace {

// Every message ends with a NUL byte. Success needs the whole length, terminator included, to be
// sent.
bool send_message(NetState& st, int socket, std::string_view text) {
    std::string m(text);
    m += '\0';
    return st.layer->tcp_send(socket, m.data(), static_cast<int>(m.size())) == static_cast<int>(m.size());
}

// Entry 0 is this side's own: it is marked present and counted, so the active count starts at 1.
void reset_client_table(NetState& st) {
    st.qrl_biggestclientnumber = 0;
    st.qrlactiveclients = 1;
    st.qrlclient.fill(0);
    st.qrlclient[0] = 1;
    st.qrl_to_net2_correspondence.fill(-1);
    std::fill(st.net2_to_qrl_correspondence.begin(), st.net2_to_qrl_correspondence.end(), -1);
    for (Outbox& o : st.outbox) o.clear();
}

// Lowest free number from 1 to kMaxClients, or -1 when all are taken; numbers freed by
// forget_client are reused.
int smallest_free_number(const NetState& st) {
    for (int k = 1; k <= kMaxClients; ++k)
        if (st.qrlclient[static_cast<size_t>(k)] == 0) return k;
    return -1;
}

bool valid_socket(int s) { return s >= 0 && s < kMaxSockets; }

// Turns a connection away: "-1", then closed.
void refuse(NetState& st, int socket) {
    send_message(st, socket, "-1");
    st.layer->tcp_close(socket);
}

// The socket is read from the table before the entry is cleared. When k was the biggest number,
// the rest are scanned: with clients 1, 4 and 6, losing 6 makes 4 the biggest.
void forget_client(NetState& st, int k) {
    const size_t ku = static_cast<size_t>(k);
    const int socket = st.qrl_to_net2_correspondence[ku];
    st.outbox[ku].clear();
    st.qrlclient[ku] = 0;
    if (k == st.qrl_biggestclientnumber) {
        int b = 0;
        for (int j = 1; j <= kMaxClients; ++j)
            if (st.qrlclient[static_cast<size_t>(j)] != 0) b = j;
        st.qrl_biggestclientnumber = b;
    }
    --st.qrlactiveclients;
    --st.qrlcount;
    st.layer->tcp_close(socket);
    st.qrl_to_net2_correspondence[ku] = -1;
    if (valid_socket(socket)) {
        st.net2_to_qrl_correspondence[static_cast<size_t>(socket)] = -1;
        st.assemblers[static_cast<size_t>(socket)].clear();
    }
}

void server_accept(NetState& st, int socket) {
    if (!valid_socket(socket)) return;
    // Nothing a peer does ends the program: late and surplus clients are
    // answered "-1" and closed.
    const int k = st.qrlisserver != 0 ? smallest_free_number(st) : -1;
    if (k < 0) {
        refuse(st, socket);
        return;
    }
    const size_t ku = static_cast<size_t>(k);
    ++st.qrlcount;
    st.qrl_to_net2_correspondence[ku] = socket;
    st.net2_to_qrl_correspondence[static_cast<size_t>(socket)] = k;
    if (k > st.qrl_biggestclientnumber) st.qrl_biggestclientnumber = k;
    ++st.qrlactiveclients;
    st.qrlclient[ku] = 1;
    st.outbox[ku].clear();
    st.assemblers[static_cast<size_t>(socket)].clear();
    // A failed send announces a close event, which forgets the client.
    send_message(st, socket, std::to_string(k));
}

// One message of client k: its records are applied here and queued for
// every other client, under k's number whatever the record claimed.
void server_message(NetState& st, int k, std::string_view message, VariableSink& vars, bool reply) {
    size_t pos = 0;
    Record r;
    bool ok = false;
    // Malformed records come back with ok false and are skipped; the others are applied locally
    // first.
    while (next_record(message, pos, r, ok)) {
        if (!ok) continue;
        r.sender = k;
        apply_record(r, vars);
        for (int j = 1; j <= st.qrl_biggestclientnumber; ++j) {
            if (j == k || st.qrlclient[static_cast<size_t>(j)] == 0) continue;
            st.outbox[static_cast<size_t>(j)].put(k, r.type, r.name, r.value);
        }
        // k's own newer value supersedes whatever was on its way to it.
        st.outbox[static_cast<size_t>(k)].drop(r.type, r.name);
    }
    if (!reply) return;
    // The answer carries what is pending for k, within kMaxMessage - 1 so the NUL that
    // send_message adds still fits. x stands for nothing, and the client applies no records from
    // it. Each client message thus gets one reply, and client_message answers each reply in turn.
    std::string answer = st.outbox[static_cast<size_t>(k)].take(kMaxMessage - 1, st.qrlclient_number);
    if (answer.empty()) answer.push_back('x');
    const int socket = st.qrl_to_net2_correspondence[static_cast<size_t>(k)];
    // A failed reply only sets status -3 here; the client is forgotten when its close event
    // arrives.
    if (!send_message(st, socket, answer)) st.qrlnetworkstatus = -3;
}

// Reads everything buffered for a client's socket and handles each whole
// message; false when the client was dropped for an oversized message.
bool server_read(NetState& st, int socket, VariableSink& vars, bool reply) {
    const int k = st.net2_to_qrl_correspondence[static_cast<size_t>(socket)];
    MessageAssembler& in = st.assemblers[static_cast<size_t>(socket)];
    char buf[kBufferSize];
    bool fits = true;
    int n = 0;
    // Reading stops once a message overflows the assembler; feed calls back for each complete
    // message in the chunk.
    while (fits && (n = st.layer->tcp_read(socket, buf, sizeof buf)) > 0) {
        fits = in.feed(std::string_view(buf, static_cast<size_t>(n)),
                       [&](std::string_view m) { server_message(st, k, m, vars, reply); });
        // A reply may have failed and the client be gone already.
        if (st.net2_to_qrl_correspondence[static_cast<size_t>(socket)] != k) return false;
    }
    if (!fits) {
        forget_client(st, k);
        return false;
    }
    return true;
}

// The assembler is cleared while server_socket still names it. status tells the script why: 0 for
// a bad first message, -1 when the server closed, -2 when communication failed.
void lose_server(NetState& st, int status, const std::string& text, const Reporter& report) {
    st.layer->tcp_close(st.server_socket);
    st.assemblers[static_cast<size_t>(st.server_socket)].clear();
    st.server_socket = -1;
    st.qrlisconnected = 0;
    st.qrlnetworkstatus = status;
    if (!text.empty()) report.error(text);
}

// Until a number is known, the whole message must be a decimal from 0 to kMaxClients. 3 is
// accepted, while -1 (a refusal), 3a or an empty message drop the connection with status 0. Every
// message, the number included, is answered from the client's own records, or with z when none
// wait.
void client_message(NetState& st, std::string_view message, VariableSink& vars, const Reporter& report, bool& gone) {
    if (st.qrlfound_client_number == 0) {
        int number = -1;
        auto [end, ec] = std::from_chars(message.data(), message.data() + message.size(), number);
        if (ec != std::errc() || end != message.data() + message.size() || number < 0 || number > kMaxClients) {
            gone = true;
            lose_server(st, 0, "Error: Can't connect to a client\n", report);
            return;
        }
        st.qrlclient_number = number;
        st.qrlfound_client_number = 1;
    } else if (message != "x") {
        apply_records(message, st.qrlclient_number, vars);
    }
    std::string out = st.qrlclient_send_buf.take(kMaxMessage - 1, st.qrlclient_number);
    if (out.empty()) out.push_back('z');
    if (!send_message(st, st.server_socket, out)) {
        gone = true;
        lose_server(st, -2, "Error: Lost connection with the server - communication failed\n", report);
    }
}

void client_read(NetState& st, VariableSink& vars, const Reporter& report) {
    const int socket = st.server_socket;
    MessageAssembler& in = st.assemblers[static_cast<size_t>(socket)];
    char buf[kBufferSize];
    bool gone = false;
    int n = 0;
    // Once gone is set, neither further reads nor messages already assembled are handled.
    while (!gone && (n = st.layer->tcp_read(socket, buf, sizeof buf)) > 0) {
        const bool fits = in.feed(std::string_view(buf, static_cast<size_t>(n)), [&](std::string_view m) {
            if (!gone) client_message(st, m, vars, report, gone);
        });
        if (!fits && !gone) {
            gone = true;
            lose_server(st, -2, "Error: Lost connection with the server - communication failed\n", report);
        }
    }
}

}  // namespace

// ---- commands --------------------------------------------------------------

std::string enable_server(NetState& st) {
    std::string why = start_layer(st);
    if (!why.empty()) return "Error: " + why + "\n";
    // After DISABLE_SERVER the listening socket is still open on its port.
    if (st.listen_socket < 0) {
        // The listening socket opens only once, so a port set after the first enable does not move
        // it.
        st.listen_socket = st.layer->tcp_accept_on(static_cast<uint16_t>(st.qrlport));
        if (st.listen_socket < 0)
            return "Error: Can't enable the server on port " + std::to_string(st.qrlport) + ": " + st.layer->error() +
                   "\n";
    }
    st.qrlisserver = 1;
    st.qrlisconnected = 1;
    st.qrlnetworkstatus = 0;
    return "";
}

std::string disable_server(NetState& st) {
    if (st.qrlisserver == 0) return "Error: Server is not enabled\n";
    // Only the flags change: connected clients keep being served, and server_accept refuses new
    // connections.
    st.qrlisserver = 0;
    st.qrlisconnected = 0;
    return "";
}

std::string connect_to(NetState& st, const std::string& host) {
    // A call while connected returns success and does nothing.
    if (st.qrlisconnected != 0) return "";
    std::string why = start_layer(st);
    if (!why.empty()) return "Error: Connection to server failed\n";
    st.qrlnetworkstatus = 0;
    st.qrlisserver = 0;
    // The table and outbox are reset and client_waiting is stamped before connecting; the stamp
    // starts GET_CLIENT_NUMBER's wait.
    reset_client_table(st);
    st.qrlclient_send_buf.clear();
    st.qrlfound_client_number = 0;
    st.qrlclient_number = -1;
    st.client_waiting = st.ticks();
    const int s = st.layer->tcp_connect_to(host, static_cast<uint16_t>(st.qrlport));
    if (s < 0) return "Error: Connection to server failed\n";
    st.server_socket = s;
    st.assemblers[static_cast<size_t>(s)].clear();
    st.qrlisconnected = 1;
    return "";
}

QueueResult queue_record(NetState& st, int type, std::string_view name, std::string_view value) {
    // The server, number 0, fans the record out to every active client's outbox and never reports
    // full.
    if (st.qrlclient_number == 0 && st.qrlisserver != 0) {
        for (int j = 1; j <= st.qrl_biggestclientnumber; ++j)
            if (st.qrlclient[static_cast<size_t>(j)] != 0) st.outbox[static_cast<size_t>(j)].put(0, type, name, value);
        return QueueResult::kQueued;
    }
    // A client's records all travel in its next message.
    Outbox& o = st.qrlclient_send_buf;
    // now still counts any pending record that put would replace, so the test can refuse a record
    // that would have fit. The +1 leaves room for the NUL terminator.
    const size_t now = o.formatted_size(st.qrlclient_number);
    const size_t adding = formatted(st.qrlclient_number, type, name, value).size();
    if (now + adding + 1 > kMaxMessage) return QueueResult::kFull;
    o.put(Outbox::kOwn, type, name, value);
    return QueueResult::kQueued;
}

void handle_event(NetState& st, const NetEvent& ev, VariableSink& vars, const Reporter& report) {
    // Events after stop_layer are ignored.
    if (!st.layer) return;
    const int s = ev.socket;
    // Client entries hold numbers from 1 upward, so a positive entry means an accepted client.
    const bool client_of_ours = valid_socket(s) && st.net2_to_qrl_correspondence[static_cast<size_t>(s)] > 0;
    const bool our_server = st.server_socket >= 0 && s == st.server_socket;
    switch (ev.code) {
        case NET2_ACCEPTEVENT: server_accept(st, s); break;
        case NET2_TCPRECEIVEEVENT:
            // Connections are told apart by the socket: clients stay served
            // after DISABLE_SERVER, and events of a socket already let go of
            // are ignored (its index may serve a new connection by now).
            if (client_of_ours) server_read(st, s, vars, true);
            else if (our_server) client_read(st, vars, report);
            break;
        case NET2_TCPCLOSEEVENT:
            if (client_of_ours) {
                // What the client sent before it left still counts.
                if (server_read(st, s, vars, false))
                    forget_client(st, st.net2_to_qrl_correspondence[static_cast<size_t>(s)]);
            } else if (our_server) {
                client_read(st, vars, report);
                // client_read may already have lost the server.
                if (st.server_socket != s) break;
                // A close before any number arrived gives status -1 without an error text.
                const bool had_number = st.qrlfound_client_number != 0;
                lose_server(st, -1, had_number ? "Error: Lost connection with the server - it has been disabled\n" : "",
                            report);
            }
            break;
        case NET2_ERROREVENT: {
            const std::string text = ev.error != nullptr ? ev.error : "NET2: unknown error";
            // While a listening socket is open, an error is only a warning; otherwise it becomes a
            // script error.
            if (st.listen_socket >= 0) report.warning(text + "(" + std::to_string(s) + ")");
            else report.error("Error: " + text + "\n");
            break;
        }
        default: break;
    }
}

int client_status(const NetState& st, long client) {
    // Numbers outside 0 to kMaxClients give 0; entry 0 is this side's own.
    if (client < 0 || client > kMaxClients) return 0;
    return st.qrlclient[static_cast<size_t>(client)];
}

}  // namespace runqrl::net

// Records through a server on loopback: the socket layer, its thread, the
// event queue and the protocol of one server, with 1, 10 and 100 clients
// played by plain sockets in this process; and the round trip of one record.
#include <SDL.h>
#include <SDL_net.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/protocol.h"

namespace {

using namespace runqrl::net;

// A server script that declared A; the others are counted and passed over.
struct Counting : VariableSink {
    long applied = 0;
    bool write_int(std::string_view, int32_t) override { return ++applied, true; }
    bool write_float(std::string_view, double) override { return false; }
    bool write_element(std::string_view, long, double) override { return false; }
    bool write_string(std::string_view, std::string_view) override { return false; }
};

int bench_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct Client {
    int fd = -1;
    std::string in;
    bool answered() {
        char buf[65536];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t nul = in.find('\0');
        if (nul == std::string::npos) return false;
        in.erase(0, nul + 1);
        return true;
    }
};

class Server {
public:
    explicit Server(int clients) {
        SDL_Init(SDL_INIT_EVENTS);
        SDLNet_Init();
        st.qrlport = bench_port();
        enable_server(st);
        st.qrlclient_number = 0;
        for (int i = 0; i < clients; ++i) {
            Client c;
            c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(st.qrlport));
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            this->clients.push_back(c);
        }
        for (Client& c : this->clients) serve_until(c);  // the client numbers
    }
    ~Server() {
        for (Client& c : clients) ::close(c.fd);
        stop_layer(st);
        SDLNet_Quit();
        SDL_Quit();
    }
    // Handles network events until `c` has its answer.
    void serve_until(Client& c) {
        while (!c.answered()) pump();
    }
    void pump() {
        SDL_Event e;
        NetEvent ev;
        bool any = false;
        while (SDL_PollEvent(&e) != 0)
            if (st.front->decode(e, ev)) {
                handle_event(st, ev, vars, report);
                any = true;
            }
        if (!any) {
            pollfd none{};
            ::poll(&none, 0, 0);  // lets the network thread run
        }
    }

    NetState st;
    Counting vars;
    Reporter report{[](const std::string&) {}, [](const std::string&) {}};
    std::vector<Client> clients;
};

std::string message_of(int records, int sender) {
    std::string m;
    for (int i = 0; i < records; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'A');
        m += format_int_record(sender, name, i);
    }
    m.push_back('\0');
    return m;
}

// Each client sends ten records per message; the server applies them and
// relays each to every other client.
void BM_RecordsThroughServer(benchmark::State& state) {
    Server server(static_cast<int>(state.range(0)));
    constexpr int kRecords = 10;
    std::vector<std::string> messages;
    for (size_t i = 0; i < server.clients.size(); ++i)
        messages.push_back(message_of(kRecords, static_cast<int>(i + 1)));
    for (auto _ : state) {
        for (size_t i = 0; i < server.clients.size(); ++i)
            ::send(server.clients[i].fd, messages[i].data(), messages[i].size(), 0);
        for (Client& c : server.clients) server.serve_until(c);
    }
    const double n = static_cast<double>(server.clients.size());
    const double in = static_cast<double>(state.iterations()) * kRecords * n;
    state.counters["records/s"] = benchmark::Counter(in, benchmark::Counter::kIsRate);
    state.counters["relayed/s"] = benchmark::Counter(in * (n - 1), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordsThroughServer)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One record from a client to the server and the answer back.
void BM_RoundTripOfOneRecord(benchmark::State& state) {
    Server server(1);
    const std::string m = message_of(1, 1);
    Client& c = server.clients[0];
    for (auto _ : state) {
        ::send(c.fd, m.data(), m.size(), 0);
        server.serve_until(c);
    }
}
BENCHMARK(BM_RoundTripOfOneRecord)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

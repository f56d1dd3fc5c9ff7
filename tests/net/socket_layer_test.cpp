// The socket layer against plain loopback peers: buffering beyond a full
// buffer, data before a close, a closed peer that costs the thread nothing,
// reuse of table entries, and sockets that do not leak into child programs.
#include <gtest/gtest.h>

#include <SDL_net.h>
#include <dirent.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "net/socket_layer.h"
#include "tests/net/peer.h"

namespace {

using namespace runqrl::net;
using runqrl::test::free_port;
using runqrl::test::Peer;

class SocketLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDLNet_Init(), 0);
        ASSERT_EQ(layer.init(), 0);
        port = free_port();
        listener = layer.tcp_accept_on(static_cast<uint16_t>(port));
        ASSERT_GE(listener, 0) << layer.error();
    }
    void TearDown() override {
        layer.quit();
        SDLNet_Quit();
    }

    // Waits (bounded) for the n-th event and returns it.
    NetEvent event(size_t n) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() > n; })) return {-1, -1, -1};
        return events[n];
    }
    int count(int code) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const NetEvent& e : events) n += e.code == code ? 1 : 0;
        return n;
    }
    // Lets the thread make `n` more passes over its sockets (each waits at
    // most 10 ms for activity), however long the machine makes them take.
    void let_pass(uint64_t n) {
        const uint64_t until = layer.passes() + n;
        while (layer.passes() < until) std::this_thread::yield();
    }
    int accept(Peer& peer) {
        EXPECT_TRUE(peer.connect(port));
        NetEvent e = event(accepted++);
        EXPECT_EQ(e.code, NET2_ACCEPTEVENT);
        EXPECT_EQ(e.data, port);
        return e.socket;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<NetEvent> events;
    SocketLayer layer{[this](const NetEvent& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        arrived.notify_all();
    }};
    int port = -1;
    int listener = -1;
    size_t accepted = 0;
};

TEST_F(SocketLayerTest, BytesBeyondAFullBufferWaitForARead) {
    Peer peer;
    const int c = accept(peer);
    const std::string first(600, 'a'), second(600, 'b');
    ASSERT_TRUE(peer.send(first));
    ASSERT_TRUE(peer.send(second));
    ASSERT_EQ(event(1).code, NET2_TCPRECEIVEEVENT);
    let_pass(20);  // the reader sleeps meanwhile
    EXPECT_EQ(count(NET2_TCPRECEIVEEVENT), 1);

    std::string got(kBufferSize * 2, '\0');
    const int n = layer.tcp_read(c, got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(n, kBufferSize);
    std::string all = got.substr(0, static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < 1000 && all.size() < first.size() + second.size(); ++i) {
        const int more = layer.tcp_read(c, got.data(), static_cast<int>(got.size()));
        if (more > 0) all.append(got, 0, static_cast<size_t>(more));
        else let_pass(1);
    }
    EXPECT_EQ(all, first + second);
    // The rest came into an empty buffer, so it was announced again.
    EXPECT_EQ(count(NET2_TCPRECEIVEEVENT), 2);
}

TEST_F(SocketLayerTest, DataSentJustBeforeACloseIsReadAfterIt) {
    Peer peer;
    const int c = accept(peer);
    ASSERT_TRUE(peer.send("last words"));
    peer.close();
    EXPECT_EQ(event(1).code, NET2_TCPRECEIVEEVENT);
    EXPECT_EQ(event(2).code, NET2_TCPCLOSEEVENT);
    EXPECT_EQ(event(2).socket, c);
    char buf[64];
    const int n = layer.tcp_read(c, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max(n, 0))), "last words");
    // A send to a closed connection fails without a signal.
    EXPECT_EQ(layer.tcp_send(c, "x", 1), -1);
}

TEST_F(SocketLayerTest, AClosedPeerLeavesTheWatchSetAndTheThreadBlocks) {
    Peer peer;
    const int c = accept(peer);
    let_pass(2);
    EXPECT_EQ(layer.watched(), 2);
    peer.close();
    ASSERT_EQ(event(1).code, NET2_TCPCLOSEEVENT);
    ASSERT_EQ(event(1).socket, c);
    // The script never closes its side. A socket that stayed watched would
    // be ready at every wait, and every pass would be a busy one.
    let_pass(2);
    const uint64_t busy = layer.busy_passes();
    let_pass(30);
    EXPECT_EQ(layer.busy_passes(), busy);
    EXPECT_EQ(layer.watched(), 1);
}

TEST_F(SocketLayerTest, EntriesAreReusedAndSendsOnlyGoToConnections) {
    EXPECT_EQ(layer.init(), 0);
    EXPECT_EQ(layer.tcp_send(listener, "x", 1), -1);
    EXPECT_EQ(layer.error(), "NET2: you can't do a TCP send on that socket");
    EXPECT_EQ(layer.tcp_send(kMaxSockets + 5, "x", 1), -1);
    int highest = 0;
    for (int round = 0; round < 6; ++round) {
        Peer peer;
        const int c = accept(peer);
        highest = std::max(highest, c);
        EXPECT_EQ(layer.tcp_close(c), 0);
        let_pass(3);
    }
    EXPECT_LE(highest, 2);
    EXPECT_EQ(layer.tcp_close(-1), -1);
    char buf[8];
    EXPECT_EQ(layer.tcp_read(listener, buf, sizeof buf), 0);
}

bool all_sockets_close_on_exec() {
    DIR* d = opendir("/proc/self/fd");
    bool all = true;
    while (dirent* e = readdir(d)) {
        const int fd = std::atoi(e->d_name);
        struct stat st {};
        if (e->d_name[0] == '.' || fd == dirfd(d) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        all = all && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    }
    closedir(d);
    return all;
}

TEST_F(SocketLayerTest, ConnectsSendsAndKeepsSocketsFromChildPrograms) {
    // The layer connects to itself: the accepted end and the connecting end.
    const int out = layer.tcp_connect_to("127.0.0.1", static_cast<uint16_t>(port));
    ASSERT_GE(out, 0) << layer.error();
    const NetEvent a = event(0);
    ASSERT_EQ(a.code, NET2_ACCEPTEVENT);
    EXPECT_EQ(layer.tcp_send(out, "ping", 4), 4);
    ASSERT_EQ(event(1).code, NET2_TCPRECEIVEEVENT);
    EXPECT_EQ(event(1).socket, a.socket);
    char buf[8];
    EXPECT_EQ(layer.tcp_read(a.socket, buf, sizeof buf), 4);
    EXPECT_TRUE(all_sockets_close_on_exec());

    EXPECT_EQ(layer.tcp_connect_to("127.0.0.1", static_cast<uint16_t>(free_port())), -1);
    EXPECT_EQ(layer.error(), "NET2: can't open a socket");
    EXPECT_EQ(layer.tcp_connect_to("no.such.host.invalid", 80), -1);
    EXPECT_EQ(layer.error(), "NET2: can't find that host name or address");
}

}  // namespace

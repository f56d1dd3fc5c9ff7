// Two runtimes, a server and a client, share an INT, a FLOAT, a STRING and
// a MATRIX element both ways, and each sees the other leave.
#include <gtest/gtest.h>

#include "tests/net/peer.h"

namespace {

using namespace runqrl::test;

const char* const kServer = R"(<INT port, me, done, n, status>
<FLOAT f>
<STRING s, word>
<MATRIX m[4]>
<GET_ARGUMENT word, 1>
<TEXT_TO_VALUE port, $word>
<SET_PORT port>
<ENABLE_SERVER>
<GET_CLIENT_NUMBER me>
<LABEL wait> <CHECK_EVENTS> <DELAY 0.001> <CP done, 0> <JPE wait>
<C_PRINT_TEXT "server: n="><C_PRINT_VALUE n><C_PRINT_TEXT " f="><C_PRINT_VALUEF f><C_PRINT_TEXT " s="><C_PRINT_TEXT $s>
<C_PRINT_TEXT " m2="><C_PRINT_VALUEF m[2]><BR>
<LD n, 77> <SEND n> <LD f, 9.25> <SEND f> <LD m[3], -7> <SEND m[3]> <LD s, "from the server"> <SEND s>
<LABEL wait2> <CHECK_EVENTS> <DELAY 0.001> <CP done, 1> <JPE wait2>
// The clients and the server itself.
<GET_NUMBER_OF_CLIENTS n> <C_PRINT_TEXT "clients "><C_PRINT_VALUE n><BR>
<EXIT>
)";

const char* const kClient = R"(<INT port, me, done, n, status>
<FLOAT f>
<STRING s, word>
<MATRIX m[4]>
<GET_ARGUMENT word, 1>
<TEXT_TO_VALUE port, $word>
<SET_PORT port>
<CONNECT_TO "127.0.0.1">
<GET_CLIENT_NUMBER me>
<C_PRINT_TEXT "client number "><C_PRINT_VALUE me><BR>
<LD n, -12> <SEND n> <LD f, 1.23456789> <SEND f> <LD s, "hello there"> <SEND s> <LD m[2], -4.5> <SEND m[2]>
<LD done, 1> <SEND done>
<LABEL wait> <CHECK_EVENTS> <DELAY 0.001> <CP n, 77> <JPNE wait>
<C_PRINT_TEXT "client: f="><C_PRINT_VALUEF f><C_PRINT_TEXT " s="><C_PRINT_TEXT $s><C_PRINT_TEXT " m3="><C_PRINT_VALUEF m[3]><BR>
<ENABLE_ERROR_CATCHING>
<LD done, 2> <SEND done>
<LABEL gone> <CHECK_EVENTS> <DELAY 0.001> <GET_NETWORK_STATUS status> <CP status, 0> <JPE gone>
<GET_ERROR_MESSAGE s> <C_PRINT_TEXT $s><BR> <C_PRINT_TEXT "status "><C_PRINT_VALUE status><BR>
<EXIT>
)";

// Two runtime processes share a scratch folder and a free port. Each script reads the port from
// its first argument, so both processes use the same one.
TEST(TwoRuntimes, ShareEveryKindBothWays) {
    const auto dir = scratch("two");
    write_text(dir / "server.qrl", kServer);
    write_text(dir / "client.qrl", kClient);
    const std::string port = std::to_string(free_port());
    Background server({RUNQRL_BINARY, "--console", "server.qrl", port}, dir);
    // The client may start before the server listens: it tries again.
    Result client;
    // Retries only while the client reports "Connection to server failed" and the server process
    // is still running. A server that died early ends the loop instead of spinning forever.
    do {
        client = run({RUNQRL_BINARY, "--console", (dir / "client.qrl").string(), port}, dir);
    } while (client.err.find("Connection to server failed") != std::string::npos && !has_ended(server.pid()));
    const Result s = server.wait();
    EXPECT_EQ(s.status, 0) << s.err;
    // The server prints what the client sent. Its float prints with six decimals, so 1.23456789
    // shows as 1.234568. "clients 2" counts the client and the server itself.
    EXPECT_EQ(s.out, "server: n=-12 f=1.234568 s=hello there m2=-4.500000\nclients 2\n");
    EXPECT_EQ(client.status, 0) << client.err;
    // The client's last two lines appear only after the server exits. With error catching on, the
    // lost connection becomes a message and GET_NETWORK_STATUS changes from 0 to -1.
    EXPECT_EQ(client.out,
              "client number 1\nclient: f=9.250000 s=from the server m3=-7.000000\n"
              "Error: Lost connection with the server - it has been disabled\nstatus -1\n");
}

}  // namespace

namespace {

// A plain test peer stands in for the client. The first thing it receives from the server is "1",
// the same number the runtime client got in the previous test.
TEST(TwoRuntimes, ASignalEndsAServerThroughItsExitPath) {
    const auto dir = runqrl::test::scratch("signal");
    runqrl::test::write_text(dir / "server.qrl", kServer);
    const int port = runqrl::test::free_port();
    runqrl::test::Background server({RUNQRL_BINARY, "--console", "server.qrl", std::to_string(port)}, dir);
    runqrl::test::Peer peer;
    ASSERT_TRUE(peer.connect(port, server.pid()));
    ASSERT_EQ(peer.receive(), "1");
    ::kill(server.pid(), SIGTERM);  // `timeout` hands it on to the runtime
    // The server ends through its exit path, so the peer must see the connection closed from the
    // server's side before the process is reaped.
    EXPECT_TRUE(peer.closed_by_peer());
    const runqrl::test::Result r = server.wait();
    // The expected status is the signal's own number, and standard error must stay empty, so the
    // signal is not reported as a failure.
    EXPECT_EQ(r.status, SIGTERM) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace

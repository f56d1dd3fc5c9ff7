// A server script under attack from test-side peers: whatever they send or
// fail to send, it keeps running, keeps serving the well-formed clients and
// loses none of their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "net/records.h"
#include "tests/net/peer.h"

namespace {

using namespace runqrl::test;

const char* const kServer = R"(// Serves until a client sets done, prints, stops serving new clients and
// ends when the old one sets done to 2.
<INT port, me, done, a, b, clients>
<FLOAT f>
<STRING s, t, word>
<MATRIX m[4]>
<GET_ARGUMENT word, 1>
<TEXT_TO_VALUE port, $word>
<SET_PORT port>
<ENABLE_SERVER>
<GET_CLIENT_NUMBER me>
<LABEL serve> <CHECK_EVENTS> <DELAY 0.001> <CP done, 0> <JPE serve>
<C_PRINT_TEXT "a="><C_PRINT_VALUE a><C_PRINT_TEXT " b="><C_PRINT_VALUE b><C_PRINT_TEXT " f="><C_PRINT_VALUEF f>
<C_PRINT_TEXT " s="><C_PRINT_TEXT $s><C_PRINT_TEXT " m2="><C_PRINT_VALUEF m[2]><C_PRINT_TEXT " t="><C_PRINT_TEXT $t><BR>
<DISABLE_SERVER>
<LABEL after> <CHECK_EVENTS> <DELAY 0.001> <CP done, 1> <JPE after>
<EXIT>
)";

// The values a client has received, and every value of `a` in order.
struct Seen {
    std::map<std::string, std::string> latest;
    std::vector<std::string> a_values;
    std::set<int> senders;
    void take(const std::string& message) {
        size_t pos = 0;
        runqrl::net::Record r;
        bool ok = false;
        while (runqrl::net::next_record(message, pos, r, ok)) {
            if (!ok) continue;
            latest[std::string(r.name)] = std::string(r.value);
            senders.insert(r.sender);
            if (r.name == "a") a_values.emplace_back(r.value);
        }
    }
};

bool is_number(const std::optional<std::string>& m, int lo, int hi) {
    if (!m || m->empty() || m->find_first_not_of("0123456789") != std::string::npos) return false;
    const int n = std::stoi(*m);
    return n >= lo && n <= hi;
}

TEST(HostilePeers, TheServerKeepsServingAndLosesNoRecord) {
    const auto dir = scratch("hostile");
    write_text(dir / "server.qrl", kServer);
    const int port = free_port();
    Background server({RUNQRL_BINARY, "--console", "server.qrl", std::to_string(port)}, dir);

    Peer good1;
    ASSERT_TRUE(good1.connect(port, server.pid()));
    ASSERT_EQ(good1.receive(), "1");

    // A message cut off by its sender's close, and one that never ends.
    Peer cut, endless;
    ASSERT_TRUE(cut.connect(port));
    ASSERT_TRUE(is_number(cut.receive(), 2, 100));
    ASSERT_TRUE(cut.send(record(2, 1, "a", "666").substr(0, 6)));
    cut.close();
    ASSERT_TRUE(endless.connect(port));
    ASSERT_TRUE(is_number(endless.receive(), 2, 100));
    ASSERT_TRUE(endless.send(std::string(20 * 1024, 'q')));
    EXPECT_TRUE(endless.closed_by_peer());

    // Random bytes, NULs and separators among them; nobody reads the answers.
    Peer noise;
    ASSERT_TRUE(noise.connect(port));
    ASSERT_TRUE(is_number(noise.receive(), 2, 100));
    std::mt19937 gen(20);
    std::string junk(4000, '\0');
    const char favourite[] = {'\0', '\x1e', '\x1f', 'z', 'x', '1', '['};
    for (char& c : junk) c = gen() % 3 == 0 ? favourite[gen() % sizeof favourite] : static_cast<char>(gen());
    ASSERT_TRUE(noise.send(junk));

    // Records for undeclared names, of the wrong kind, out of range: passed
    // over, and the good one after them is still applied.
    Peer wrong;
    ASSERT_TRUE(wrong.connect(port));
    ASSERT_TRUE(is_number(wrong.receive(), 2, 100));
    ASSERT_TRUE(wrong.send_message(record(7, 1, "nope", "1") + record(7, 2, "a", "1.5") + record(7, 1, "f", "3") +
                                   record(7, 3, "m[9]", "1") + record(7, 3, "m[2", "1") + "garbage\x1f" +
                                   record(7, 4, "t", "applied anyway")));
    ASSERT_TRUE(wrong.receive().has_value());

    // One that never speaks, then a crowd of 150 at once: numbers as long as
    // they last, "-1" and a close after that.
    Peer silent;
    ASSERT_TRUE(silent.connect(port));
    std::vector<Peer> crowd(150);
    for (Peer& p : crowd) ASSERT_TRUE(p.connect(port));
    std::set<int> numbers;
    int refused = 0;
    for (Peer& p : crowd) {
        std::optional<std::string> m = p.receive();
        ASSERT_TRUE(m.has_value());
        if (*m == "-1") {
            ++refused;
            EXPECT_TRUE(p.closed_by_peer());
        } else {
            ASSERT_TRUE(is_number(m, 2, 100)) << *m;
            numbers.insert(std::stoi(*m));
        }
    }
    EXPECT_EQ(numbers.size() + static_cast<size_t>(refused), crowd.size());
    EXPECT_GE(refused, 50);
    crowd.clear();

    // The well-formed clients trade records for a while.
    // The server may not have seen the crowd leave yet: a full server's
    // "-1" means try again.
    Peer good2;
    std::optional<std::string> n2;
    while (!is_number(n2, 2, 100) && !has_ended(server.pid())) {
        good2.close();
        ASSERT_TRUE(good2.connect(port));
        n2 = good2.receive();
        ASSERT_TRUE(n2.has_value());
        if (*n2 == "-1") std::this_thread::yield();
    }
    ASSERT_TRUE(is_number(n2, 2, 100)) << n2.value_or("(none)");
    const int second = std::stoi(*n2);
    Seen seen1, seen2;
    std::vector<std::string> sent_a;
    for (int i = 1; i <= 40; ++i) {
        const std::string v = std::to_string(i);
        sent_a.push_back(v);
        ASSERT_TRUE(good1.send_message(record(1, 1, "a", v) + record(1, 2, "f", v + ".500000") +
                                       record(1, 3, "m[2]", std::to_string(2 * i) + ".000000") +
                                       record(1, 4, "s", "round " + v)));
        std::optional<std::string> r1 = good1.receive();
        ASSERT_TRUE(r1.has_value());
        seen1.take(*r1);
        ASSERT_TRUE(good2.send_message(i % 2 == 0 ? record(second, 1, "b", v) : "z"));
        std::optional<std::string> r2 = good2.receive();
        ASSERT_TRUE(r2.has_value());
        seen2.take(*r2);
    }
    ASSERT_TRUE(good1.send_message(record(1, 1, "done", "1")));
    std::optional<std::string> last = good1.receive();
    ASSERT_TRUE(last.has_value());
    seen1.take(*last);

    EXPECT_EQ(seen2.a_values, sent_a);
    EXPECT_EQ(seen2.latest["s"], "round 40");
    EXPECT_EQ(seen2.latest["m[2]"], "80.000000");
    EXPECT_EQ(seen2.senders, std::set<int>{1});
    EXPECT_EQ(seen1.latest["b"], "40");
    EXPECT_TRUE(seen1.senders.count(second) == 1 && seen1.senders.count(1) == 0);

    // A client arriving after DISABLE_SERVER is turned away; the one that
    // was there is still answered. The server's line says it got this far.
    while (read_file(dir / "bg.out").empty() && !has_ended(server.pid())) std::this_thread::yield();
    Peer late;
    ASSERT_TRUE(late.connect(port));
    EXPECT_EQ(late.receive(), "-1");
    ASSERT_TRUE(good1.send_message(record(1, 1, "done", "2")));

    const Result r = server.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a=40 b=40 f=40.500000 s=round 40 m2=80.000000 t=applied anyway\n") << r.err;
}

}  // namespace

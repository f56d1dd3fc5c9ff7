// Records and messages as a peer may send them: what is applied, what is
// passed over, and what survives a bad record.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/protocol.h"
#include "net/records.h"
#include "tests/net/peer.h"

namespace {

using namespace runqrl::net;
using runqrl::test::record;

// A script that declared INT I, FLOAT F, MATRIX M[3] (elements 0..3) and STRING S.
struct Declared : VariableSink {
    std::map<std::string, std::string> got;
    bool write_int(std::string_view n, int32_t v) override { return put(n == "I", n, std::to_string(v)); }
    bool write_float(std::string_view n, double v) override { return put(n == "F", n, float_text(v)); }
    // Indices 0 to 3 are accepted, so M[3] is stored and M[4] is refused as out of range.
    bool write_element(std::string_view m, long i, double v) override {
        return put(m == "M" && i >= 0 && i <= 3, element_name(m, i), float_text(v));
    }
    bool write_string(std::string_view n, std::string_view v) override { return put(n == "S", n, std::string(v)); }
    bool put(bool declared, std::string_view name, const std::string& value) {
        // Repeated writes to one name are joined with commas, so a case sees both the values
        // written and their order.
        if (declared) got[std::string(name)] += (got.count(std::string(name)) ? "," : "") + value;
        return declared;
    }
};

// One message fed to apply_records: its description, the bytes, the values expected in the sink,
// and how many records should be counted as skipped.
struct Case {
    const char* what;
    std::string message;
    std::map<std::string, std::string> applied;
    int skipped;
};

TEST(Records, WhatAMessageWritesAndWhatItPassesOver) {
    // Appended after bad records, this shows that parsing resumes at the next record instead of
    // abandoning the message.
    const std::string good = record(1, 1, "I", "42");
    const Case cases[] = {
        {"each type",
         record(1, 1, "I", "-7") + record(1, 2, "F", "1.5") + record(1, 3, "M[2]", "-0.25") +
             record(1, 4, "S", "a b, c"),
         {{"I", "-7"}, {"F", "1.500000"}, {"M[2]", "-0.250000"}, {"S", "a b, c"}},
         0},
        {"an INT is truncated toward zero", record(1, 1, "I", "-2.9"), {{"I", "-2"}}, 0},
        {"own echo", record(5, 1, "I", "1") + good, {{"I", "42"}}, 0},
        {"stray z before and between", "z" + good + "zz" + record(2, 2, "F", "3"), {{"I", "42"}, {"F", "3.000000"}}, 0},
        {"undeclared name", record(1, 1, "NOPE", "1") + good, {{"I", "42"}}, 1},
        {"wrong kind, then the rest", record(1, 2, "I", "1.5") + record(1, 1, "F", "2") + good, {{"I", "42"}}, 2},
        {"INT beyond 32 bits", record(1, 1, "I", "2147483648") + good, {{"I", "42"}}, 1},
        {"INT not a number", record(1, 1, "I", "4x") + record(1, 1, "I", "") + good, {{"I", "42"}}, 2},
        {"index out of range", record(1, 3, "M[4]", "1") + good, {{"I", "42"}}, 1},
        {"index not decimal",
         record(1, 3, "M[1+1]", "1") + record(1, 3, "M[-1]", "1") + record(1, 3, "M[x]", "1") +
             record(1, 3, "M[]", "1") + record(1, 3, "M", "1") + good,
         {{"I", "42"}},
         5},
        {"bad sender or type",
         "x\x1e"
         "1\x1eI\x1e"
         "1\x1f" +
             record(1, 7, "I", "1") + record(1, 0, "I", "1") + good,
         {{"I", "42"}},
         3},
        {"a separator too many or too few",
         "1\x1e"
         "1\x1eI\x1e"
         "1\x1e"
         "2\x1f"
         "1\x1e"
         "1\x1e"
         "3\x1f" +
             good,
         {{"I", "42"}},
         2},
        {"a name with a space is not trimmed to another", record(1, 1, "I J", "1") + good, {{"I", "42"}}, 1},
        {"a record cut off ends the message",
         good + "1\x1e"
                "4\x1eS\x1e"
                "cut",
         {{"I", "42"}},
         0},
        {"nothing to do", "z", {}, 0},
        {"nothing to relay", "x", {}, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh sink, so values applied by one case never leak into the next.
        Declared vars;
        // The instance's own number is 5, so the "own echo" record from sender 5 is neither
        // applied nor counted as skipped.
        ApplyCount n = apply_records(c.message, 5, vars);
        EXPECT_EQ(vars.got, c.applied) << c.what;
        EXPECT_EQ(n.skipped, c.skipped) << c.what;
    }
}

TEST(Records, FloatsTravelWithSixDecimals) {
    Declared vars;
    apply_records(format_float_record(1, "F", 1.23456789) + format_element_record(1, "M", 3, 2.0), 0, vars);
    // 1.23456789 rounded to six decimals gives 1.234568. The element record keeps its index in the
    // name, M[3].
    EXPECT_EQ(vars.got["F"], "1.234568");
    EXPECT_EQ(vars.got["M[3]"], "2.000000");
}

TEST(Messages, AreReassembledUpToTheirNulAndBoundedInSize) {
    MessageAssembler in;
    std::vector<std::string> got;
    auto keep = [&](std::string_view m) { got.emplace_back(m); };
    // "ab" holds no NUL, so nothing is delivered yet and both bytes wait.
    ASSERT_TRUE(in.feed(std::string_view("ab", 2), keep));
    // The bytes c, NUL, NUL, d, e, NUL, f complete "abc", then an empty message, then "de". Only
    // "f" stays pending.
    ASSERT_TRUE(in.feed(std::string_view("c\0\0de\0f", 7), keep));
    EXPECT_EQ(got, (std::vector<std::string>{"abc", "", "de"}));
    EXPECT_EQ(in.pending(), 1u);

    MessageAssembler edge;
    // kMaxMessage - 1 bytes plus a NUL is the longest message accepted.
    const std::string longest(kMaxMessage - 1, 'a');
    got.clear();
    EXPECT_TRUE(edge.feed(longest, keep));
    EXPECT_TRUE(edge.feed(std::string_view("\0", 1), keep));
    EXPECT_EQ(got.size(), 1u);
    // After the NUL, edge is empty, so this is kMaxMessage bytes with no NUL, and feed refuses it.
    EXPECT_FALSE(edge.feed(longest + "a", keep));
}

TEST(Outbox, KeepsTheLatestValueOfEachVariableInOrderOfWriting) {
    Outbox o;
    o.put(1, kInt, "A", "1");
    o.put(2, kInt, "B", "2");
    o.put(3, kInt, "A", "3");                      // replaces A and moves it after B
    o.put(Outbox::kOwn, kFloat, "A", "4.000000");  // another kind: another variable
    // Records put with kOwn take the number passed to take, here 9, as their sender.
    EXPECT_EQ(o.take(kMaxMessage, 9), record(2, 1, "B", "2") + record(3, 1, "A", "3") + record(9, 2, "A", "4.000000"));
    EXPECT_TRUE(o.empty());

    o.put(1, kInt, "A", "1");
    o.put(1, kInt, "B", "2");
    const size_t one = record(1, 1, "A", "1").size();
    // A limit of one record plus a byte fits A but not both, so B stays queued.
    EXPECT_EQ(o.take(one + 1, 0), record(1, 1, "A", "1"));  // what does not fit waits
    // A limit equal to the record's size is enough for it to fit.
    EXPECT_EQ(o.take(one, 0), record(1, 1, "B", "2"));
    o.put(1, kInt, "A", "1");
    // Dropping kind and name removes A's pending record before it is ever taken.
    o.drop(kInt, "A");
    EXPECT_TRUE(o.empty());

    // A record too long for any message is dropped rather than holding up the rest.
    o.put(100, kString, "S", std::string(kMaxMessage - 4, 's'));
    o.put(1, kInt, "A", "1");
    // The string record cannot fit within kMaxMessage - 1, so it is discarded and A comes out
    // alone.
    EXPECT_EQ(o.take(kMaxMessage - 1, 0), record(1, 1, "A", "1"));
}

TEST(Outbox, ABacklogPastItsLimitDropsTheOldest) {
    Outbox o;
    const std::string value(1000, 'v');
    // 2000 records of about 1000 bytes each, roughly two million bytes, overflow the backlog so
    // the oldest must go.
    for (int i = 0; i < 2000; ++i) o.put(1, kString, "S" + std::to_string(i), value);
    EXPECT_LE(o.bytes(), kMaxBacklog);
    const std::string first = o.take(kMaxMessage, 0);
    // S0 was the first written, so it is the first dropped.
    EXPECT_EQ(first.find("S0\x1e"), std::string::npos);
    // The newest record, S1999, is still queued.
    EXPECT_NE(o.take(kMaxMessage * 1000, 0).find(std::string("S1999\x1e")), std::string::npos);
}

}  // namespace

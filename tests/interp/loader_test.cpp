// The loaders: the read pass, includes with their origin map, the appended
// script's marker and scrambling.
#include "interp/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interp/runtime.h"

namespace runqrl::interp {
namespace {

namespace fs = std::filesystem;

TEST(Loader, ReadPass) {
    const std::pair<std::string, std::string> cases[] = {
        {"text // note\nnext", "text \nnext"},
        {"a/* one\ntwo */b", "a\nb"},
        {"<C \"x//y\">\n", "<C \"x\n"},  // comments are found inside quotes too
        {"// first\n<EXIT>", "\n<EXIT>"},
        {"a\xff<EXIT>", "a"},
        {"<clear>", "<CLEAR>"},
        {"#<clear>", "#<clear>"},
        {"<exit>rest more", "<EXIT>REST more"},
        {"<ld a, b>", "<LD a, b>"},
        {"< \tjp x>", "< \tJP x>"},
        {"/* a **/b", ""},  // the second star took the slash with it
        {"/* a ***/b", "b"},
        {"/* a */ b */c", " b */c"},
        {"x/* a * */y", "xy"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(read_pass(in), out) << in;
}

TEST(Loader, ReadPassNotesCommentsThatBeginInsideQuotes) {
    const std::pair<std::string, std::vector<long>> cases[] = {
        {"<C \"http://x\">\n<EXIT>", {9}}, {"<C \"a/*b*/\">", {5}},
        {"<C \"a\"> // note \"q\"", {}},    // outside the quotes: no trap
        {"<C \"a#\"//b\">", {7}},           // an escaped quote does not close the text
        {"<C \"a\nb\" \"c//d\">", {11}},    // quotes span lines
        {"\"a\" /* \" */ \"b//c\">", {7}},  // a quote inside a comment pairs with nothing
    };
    for (const auto& [in, cuts] : cases) {
        std::vector<long> found;
        read_pass(in, &found);
        EXPECT_EQ(found, cuts) << in;
    }
}

TEST(Loader, UpperCasingSkipsEscapedTags) {
    std::string t = "<a> #<b> < c d>";
    make_commands_with_big_letters(t);
    EXPECT_EQ(t, "<a> #<b> < C d>");  // position 0 is left to the read pass
}

TEST(Loader, ScrambleRoundTrip) {
    std::string plain = "<C_PRINT_TEXT \"h\xe9llo\">\n<EXIT>";
    std::string t = plain;
    encrypt_text(t, scramble_key());
    EXPECT_NE(t, plain);
    decrypt_text(t, scramble_key());
    EXPECT_EQ(t, plain);
}

TEST(Loader, FirstMarkerWins) {
    std::string m = marker_bytes();
    std::string image = std::string("\x01\x02junk", 6) + m + "AB" + m + "CD";
    EXPECT_EQ(find_marker(image), 6u);
    EXPECT_EQ(find_marker(m.substr(0, 23)), std::string_view::npos);
    // Only the first byte of each of the six integers counts.
    std::string loose = m;
    loose[1] = 'x';
    EXPECT_EQ(find_marker(loose), 0u);
}

TEST(Loader, BareRuntimeHoldsNoMarker) {
    auto image = read_whole_file(RUNQRL_BINARY);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(find_marker(*image), std::string_view::npos);
}

// Behind the runtime's own image (read from its end alone) and behind bytes
// that are no executable (read whole), the appended script is found.
TEST(Loader, FindsTheScriptBehindAnyImage) {
    auto runtime = read_whole_file(RUNQRL_BINARY);
    ASSERT_TRUE(runtime.has_value());
    const std::string path = (fs::temp_directory_path() / ("qrl_himself_" + std::to_string(::getpid()))).string();
    std::string script = "<C_PRINT_TEXT hi> <EXIT>";
    std::string scrambled = script;
    encrypt_text(scrambled, scramble_key());
    for (const std::string& image : {*runtime, std::string("#!/bin/sh\nnot an executable\n")}) {
        std::ofstream(path, std::ios::binary) << image << marker_bytes() << scrambled;
        EXPECT_EQ(load_himself(path), script) << image.size();
        std::ofstream(path, std::ios::binary) << image;
        EXPECT_EQ(load_himself(path), std::nullopt) << image.size();
    }
    fs::remove(path);
}

class IncludeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qrl_inc_" + std::to_string(::getpid()));
        fs::create_directories(dir / "sub");
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir, old;
};

TEST_F(IncludeTest, SplicesNestedFilesAndKeepsOriginalLines) {
    write("main.qrl", "<INT a>\n<include \"sub/lib.qrl\">\n<EXIT>\n<BAD>\n");
    write("sub/lib.qrl", "// lib\n<INT b>\n<include inner.qrl>\n");
    write("inner.qrl", "\n\n<INT c>\n");
    Runtime rt;
    load_source(rt, "main.qrl");
    const std::string& s = rt.text.source;
    EXPECT_NE(s.find("<INT b>"), std::string::npos);
    EXPECT_NE(s.find("<INT c>"), std::string::npos);
    EXPECT_EQ(s.find("INCLUDE"), std::string::npos);
    EXPECT_EQ(fs::current_path(), dir);  // the folder of an include is not entered
    EXPECT_EQ(rt.text.location(static_cast<long>(s.find("<INT c>"))), "inner.qrl:3");
    EXPECT_EQ(rt.text.location(static_cast<long>(s.find("<INT b>"))), "sub/lib.qrl:2");
    EXPECT_EQ(rt.text.location(static_cast<long>(s.find("<BAD>"))), "main.qrl:4");
}

TEST_F(IncludeTest, CommentsInsideQuotesKeepTheirPlaceAcrossIncludes) {
    // A block comment inside quotes ends before the quote does, so the later quotes still pair.
    write("main.qrl", "<C \"a/*x*/\">\n<include lib.qrl>\n<C \"b//\">\n");
    write("lib.qrl", "\n<C \"c//\">\n");
    Runtime rt;
    load_source(rt, "main.qrl");
    std::vector<std::string> where;
    for (long p : rt.text.comments_in_quotes) where.push_back(rt.text.location(p));
    EXPECT_EQ(where, (std::vector<std::string>{"main.qrl:1", "lib.qrl:2", "main.qrl:3"}));
}

TEST_F(IncludeTest, Failures) {
    write("missing.qrl", "<INCLUDE nowhere.qrl>\n<EXIT>");
    write("self.qrl", "<INCLUDE self.qrl>\n<EXIT>");
    write("long.qrl", "<INCLUDE " + std::string(300, 'a') + ">\n<EXIT>");
    write("zero.qrl", "<INCLUDE /dev/zero>\n<EXIT>");
    write("big.qrl", std::string(kMaxSourceSize + 1, ' ') + "<EXIT>");
    write("includes_big.qrl", "<INCLUDE big.qrl>\n<EXIT>");
    const char* too_big = "Error: Script too big (MAX_SOURCE_SIZE=10000000)\n";
    const std::pair<const char*, const char*> cases[] = {
        {"missing.qrl", "\nError : Can't find the file 'nowhere.qrl'\n"},
        {"self.qrl", "Error: The file 'self.qrl' includes itself\n"},
        {"long.qrl", "\nError: Option too big\n"},
        {"absent.qrl", "\nError : Can't find the file 'absent.qrl'\n"},
        // Files that never end, or end too late, are not read to their end.
        {"zero.qrl", too_big},
        {"/dev/zero", too_big},
        {"big.qrl", too_big},
        {"includes_big.qrl", too_big},
    };
    for (auto [file, message] : cases) {
        Runtime rt;
        try {
            load_source(rt, file);
            ADD_FAILURE() << file;
        } catch (const ScriptError& e) {
            EXPECT_STREQ(e.what(), message) << file;
        }
    }
}

TEST_F(IncludeTest, ManyIncludesSpliceInOrder) {
    // Each include costs what it inserts, so a long list of them loads at once.
    constexpr int kFiles = 200000;
    write("one.qrl", "<C_PRINT_TEXT \"1\">\n");
    std::string main;
    for (int i = 0; i < kFiles; ++i) main += "<INCLUDE one.qrl>\n";
    write("many.qrl", main + "<BAD>\n");
    Runtime rt;
    load_source(rt, "many.qrl");
    const std::string& s = rt.text.source;
    size_t prints = 0;
    for (size_t p = s.find("<C_PRINT_TEXT"); p != std::string::npos; p = s.find("<C_PRINT_TEXT", p + 1)) ++prints;
    EXPECT_EQ(prints, static_cast<size_t>(kFiles));
    EXPECT_EQ(rt.text.location(static_cast<long>(s.rfind("<C_PRINT_TEXT"))), "one.qrl:1");
    EXPECT_EQ(rt.text.location(static_cast<long>(s.find("<BAD>"))), "many.qrl:" + std::to_string(kFiles + 1));
}

}  // namespace
}  // namespace runqrl::interp

// The text commands' failure messages, and which results leave a STRING
// holding text or not loaded.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/interp/test_support.h"

namespace runqrl::interp {
namespace {

// Wraps `body` in a script that first declares INT i and the STRINGs s and p, none of them given
// text, and ends with EXIT. It expects the run to fail with status 1 and returns the error text
// cut before its "  at " location, so the expected messages need not say where the error was
// found.
std::string message_of(const std::string& body) {
    test::RunResult r = test::run_text("<INT i>\n<STRING s, p>\n" + body + "\n<EXIT>");
    EXPECT_EQ(r.status, 1) << body;
    // If "  at " is absent, find gives npos and substr keeps the whole error text.
    return r.err.substr(0, r.err.find("  at "));
}

// Each group pairs one message with '|'-separated commands that must all produce it. Each command
// runs in its own script, so the message checked is always that command's own.
TEST(Text, NonStringTargetsAreRefused) {
    const std::pair<const char*, const char*> groups[] = {
        {"Error: First parameter must be a STRING variable.\n",
         "VALUE_TO_TEXT i, 1|VALUEF_TO_TEXT i, 1|CONCAT_VALUE_TO_TEXT i, 1|CONCAT_VALUEF_TO_TEXT i, 1|"
         "SET_STRING_LENGTH i, 1|STRCAT i, \"a\"|GET_TEXT_SEQUENCE i, \"a\", 0, 0|INSERT_TEXT i, 0, \"a\"|"
         "OVERWRITE_TEXT i, 0, \"a\"|REPLACE_TEXT i, \"a\", \"b\""},
        {"Error: The parameter must be a STRING variable.\n", "TO_UPPER i|TO_LOWER i"},
        {"Error: The first parameter must be a STRING variable.\n",
         "GET_CHAR i, \"a\", 0|SET_CHAR i, \"a\", 0|SET_CHAR_CODE i, 0, 65"},
        {"Error: STRING variable s is empty\n",
         "TO_UPPER s|TO_LOWER s|REPLACE_TEXT s, \"a\", \"b\"|SET_CHAR s, \"a\", 0|SET_CHAR_CODE s, 0, 65"},
    };
    for (auto [message, commands] : groups) {
        std::string list = commands;
        // Splits the list on '|'. When no bar is left, bar becomes list.size(), so the last piece
        // is still taken and start moves past the end. Example: "TO_UPPER i|TO_LOWER i" (21 chars)
        // gives bar 10 and "TO_UPPER i", then bar 21 and "TO_LOWER i", then start 22 ends the
        // loop.
        for (size_t start = 0, bar; start <= list.size(); start = bar + 1) {
            bar = list.find('|', start);
            if (bar == std::string::npos) bar = list.size();
            std::string command = "<" + list.substr(start, bar - start) + ">";
            EXPECT_EQ(message_of(command), message) << command;
        }
    }
}

TEST(Text, FatalMessages) {
    // At 256 characters the parameter limit is reached. The first two cases show it applies both
    // to a name written in the script and to text brought in from STRING p through $p.
    const std::string long_name(256, 'a');
    // INSERT_TEXT and OVERWRITE_TEXT share this message. With s = "ab" (length 2), position 3 is
    // past the end. OVERWRITE_TEXT at 1 on an s with no text fails the same way, because the
    // length is 0.
    const std::string tip =
        "Error: The second parameter indicate a value that exceeds the length of the STRING variable 's'.\n\n"
        "TIP: If you are trying to concatenate the text, make the value of the second parameter equal to the "
        "length of the STRING variable 's'.\n";
    // The ranges follow from the cases. On "hello" (length 5) the third and fourth
    // GET_TEXT_SEQUENCE values must lie in 0..4, with third <= fourth. GET_CHAR, FIND_TEXT and the
    // char-code commands refuse positions at or past the length, and negative ones. Character
    // codes must be 0..255.
    const std::pair<std::string, std::string> cases[] = {
        {"<STRCAT " + long_name + ", \"x\">", "Error: Parameter too big\n"},
        {"<LD p, \"" + long_name + "\"> <STRCAT $p, \"x\">", "Error: Parameter too big\n"},
        {"<STRCAT s, $s>", "Error: String 's' is empty! \n"},
        {"<STRCAT s, $p>", "Error: String variable 'p' is empty\n"},
        {"<GET_TEXT_SEQUENCE s, \"hello\", -1, 2>", "Error: The third parameter must be positive\n"},
        {"<GET_TEXT_SEQUENCE s, \"hello\", 0, -1>", "Error: The fourth parameter must be positive\n"},
        {"<GET_TEXT_SEQUENCE s, \"hello\", 2, 1>",
         "Error: The third parameter must be smaller or equal to the fourth\n"},
        {"<GET_TEXT_SEQUENCE s, \"hello\", 5, 6>", "Error: The third parameter exceeds the text length\n"},
        {"<GET_TEXT_SEQUENCE s, \"hello\", 1, 5>", "Error: The fourth parameter exceeds the text length\n"},
        {"<GET_TEXT_SEQUENCE s, \"\", 0, 0>", "Error: The third parameter exceeds the text length\n"},
        {"<LD s, \"ab\"> <INSERT_TEXT s, -1, \"x\">", "Error: The second parameter must be positive\n"},
        {"<LD s, \"ab\"> <INSERT_TEXT s, 3, \"x\">", tip},
        {"<LD s, \"ab\"> <OVERWRITE_TEXT s, 3, \"\">", tip},
        {"<OVERWRITE_TEXT s, 1, \"x\">", tip},
        {"<FIND_TEXT i, \"abc\", \"c\", 3>", "Error: The specified character to find from is outside the string\n"},
        {"<FIND_TEXT i, \"abc\", \"a\", -1>", "Error: The specified character to find from is outside the string\n"},
        {"<FIND_TEXT i, \"\", \"\", 0>", "Error: The specified character to find from is outside the string\n"},
        {"<GET_CHAR s, \"abc\", 3>", "Error: The character position is outside the string\n"},
        {"<GET_CHAR s, \"abc\", -1>", "Error: The character position is outside the string\n"},
        {"<LD s, \"ab\"> <SET_CHAR s, \"x\", 2>", "Error: The character position is outside the string\n"},
        {"<GET_CHAR_CODE i, \"abc\", 3>", "Error: The character position is outside the string\n"},
        {"<LD s, \"ab\"> <SET_CHAR_CODE s, 2, 65>", "Error: The character position is outside the string\n"},
        {"<GET_CHAR_CODE i, \"\", 0>", "Error: You must provide at least one letter to get the char code from\n"},
        {"<LD s, \"ab\"> <SET_CHAR_CODE s, 0, 256>", "Error: The character code must be between 0 and 255\n"},
        {"<LD s, \"ab\"> <SET_CHAR_CODE s, 0, -1>", "Error: The character code must be between 0 and 255\n"},
        // Storage the script could never use is refused before it is allocated.
        {"<SET_STRING_LENGTH s, 268435457>", "Error: Can't alocate memory for variable s\n"},
        {"<SET_STRING_LENGTH s, 1e30>", "Error: Can't alocate memory for variable s\n"},
        // Fixed notation of these would not fit a printed number's 35 bytes.
        {"<VALUEF_TO_TEXT s, 1e27>", "Error: Number too big\n"},
        {"<LD s, \"x\"> <CONCAT_VALUEF_TO_TEXT s, -1e26>", "Error: Number too big\n"},
    };
    // Each case gets a new runtime through message_of, so one case's variables never reach
    // another.
    for (const auto& [body, message] : cases) EXPECT_EQ(message_of(body), message) << body;
}

// Checks which results leave s loaded. A command whose result has no characters leaves
// STRING_IS_LOADED at 0 with empty text, whatever s held before. Some cases show how the result is
// reached: 0.9 as a length gives 0 characters, a length of 1 gives a single space, and writing
// code 0 at position 0 of "a" leaves it empty.
TEST(Text, EmptyResultsLeaveTheStringNotLoaded) {
    struct Case {
        const char* body;
        int loaded;
        const char* text;
    };
    const Case cases[] = {
        {"<LD s, \"ab\"> <SET_STRING_LENGTH s, 0>", 0, ""},
        {"<LD s, \"ab\"> <SET_STRING_LENGTH s, 0.9>", 0, ""},
        {"<LD s, \"aa\"> <REPLACE_TEXT s, \"a\", \"\">", 0, ""},
        {"<LD s, \"a\"> <SET_CHAR s, \"\", 0>", 0, ""},
        {"<LD s, \"a\"> <SET_CHAR_CODE s, 0, 0>", 0, ""},
        {"<INSERT_TEXT s, 0, \"\">", 0, ""},
        {"<STRCAT s, \"\">", 0, ""},
        {"<LD s, \"ab\"> <STRCAT s, \"\">", 1, "ab"},
        {"<LD s, \"ab\"> <REPLACE_TEXT s, \"x\", \"\">", 1, "ab"},
        {"<SET_STRING_LENGTH s, 1>", 1, " "},
    };
    for (const Case& c : cases) {
        // The test owns the runtime, so its variable tables can be read after run_text returns.
        Runtime rt;
        test::RunResult r = test::run_text(rt, std::string("<STRING s>\n") + c.body + "\n<EXIT>");
        // ASSERT ends the test at the first failed run, because the state checks after it would
        // mean nothing.
        ASSERT_EQ(r.status, 0) << c.body << r.err;
        // s is the only STRING declared, and it is read at slot 0.
        EXPECT_EQ(rt.vars.STRING_IS_LOADED[0], c.loaded) << c.body;
        EXPECT_EQ(rt.vars.VAR_STRING[0], c.text) << c.body;
    }
}

}  // namespace
}  // namespace runqrl::interp

// Parameter fetching and the scanner's messages, run in-process.
#include "interp/scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "interp/runtime.h"
#include "tests/interp/test_support.h"

namespace runqrl::interp {
namespace {

// Fetches the first text parameter of `params` (the text after a name).
std::string text_parameter(const std::string& params, int* end = nullptr) {
    Runtime rt;
    rt.text.source = params;
    rt.text.set_single_origin("t");
    get_text(rt);
    if (end != nullptr) *end = rt.scan.end_of_parameters;
    return rt.scan.obtained_text;
}

TEST(Scanner, TextParameters) {
    int end = -1;
    EXPECT_EQ(text_parameter("  two words  , x>", &end), "two words  ");
    EXPECT_EQ(end, 0);
    EXPECT_EQ(text_parameter(" a#,b>", &end), "a,b");
    EXPECT_EQ(end, 1);
    EXPECT_EQ(text_parameter(" \"say #\"hi#\"\" >", &end), "say \"hi\"");
    EXPECT_EQ(end, 1);
    EXPECT_EQ(text_parameter(" \"a,b>c\", d>"), "a,b>c");
}

double value_parameter(const std::string& setup, const std::string& params) {
    Runtime rt;
    test::run_text(rt, setup + "<EXIT>");
    rt.text.source = params;
    // A new text, as a switch of script makes one: the decoded tags go, and
    // the command last run (EXIT) with them.
    rt.decoded.reset(params.size());
    rt.scan.tag = nullptr;
    rt.scan.PC = 0;
    get_parameters(rt, 1);
    return rt.scan.mparam[1];
}

TEST(Scanner, ValueParameters) {
    EXPECT_EQ(value_parameter("", " 10 + 5>"), 15.0);
    EXPECT_EQ(value_parameter("", " 0.0000001>"), 1e-7);     // literals stay as written
    EXPECT_EQ(value_parameter("", " 0.0000001 * 1>"), 0.0);  // computed values pass through six decimals
    EXPECT_EQ(value_parameter("<INT k>", " -k>"), 0.0);
    EXPECT_EQ(value_parameter("<FLOAT f> <LD f, 0.1234567>", " f>"), 0.123457);
    EXPECT_EQ(value_parameter("", " " + std::string(32, '1') + ">"), std::atof(std::string(32, '1').c_str()));
}

TEST(Scanner, TargetsTruncateTowardZero) {
    EXPECT_EQ(to_int32(2.9), 2);
    EXPECT_EQ(to_int32(-2.9), -2);
    EXPECT_EQ(to_int32(3e9), INT_MIN);
    EXPECT_EQ(to_int32(std::nan("")), INT_MIN);
}

TEST(Scanner, FatalMessagesNameTheCommandLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"<BR >\n<EXIT>", "Error: 'BR' command does not accept parameters\n"},
        {"<GET_ARGUMENT s , 2>\n<EXIT>", "Error: Bad parameter.\n"},
        {"<C_PRINT_VALUE 1, 2>\n<EXIT>", "Error: Too many parameters for command 'C_PRINT_VALUE'. \nDefault=1\n"},
        {"<GET_ARGUMENT s>\n<EXIT>", "Error: Too few parameters for command 'GET_ARGUMENT'. \nDefault=2\n"},
        {"<C_PRINT_VALUE " + std::string(33, '1') + ">\n<EXIT>", "Error: Number too big\n"},
        {"<" + std::string(51, 'A') + ">\n<EXIT>", "Error: Command too big (MAX_COMMAND_NAME=50) at chr 51\n"},
        {"<" + std::string(50, 'A') + ">\n<EXIT>", "Error: Command " + std::string(50, 'A') + " not found\n"},
        {"<C_PRINT_VALUE a<b>\n<EXIT>", "Error: Found '<' character inside the command\n"},
        {"<C_PRINT_VALUE " + std::string(256, 'a') + ">\n<EXIT>",
         "Error: Parameter too big (MAX_OPTION_SIZE=256) at chr 270\n"},
        {"<INT i>\n<C_PRINT_VALUE i>\n<LD 5, 9>\n<EXIT>", "Error: The root variable can't be a value.\n"},
        {"<MATRIX m[2]>\n<C_PRINT_VALUE m>\n<EXIT>", "Error: Trying to use a MATRIX variable without an index\n"},
        {"<STRING s>\n<C_PRINT_VALUE s>\n<EXIT>", "Error: Argument 's' is not a numeric variable.\n"},
        // Refused by the pre-pass before any command runs, so before get_text sees it.
        {"<C_PRINT_TEXT \"a\" b>\n<EXIT>", "Error: Found text after the closed quote.\n"},
        {"<C_PRINT_TEXT a \"b\">\n<EXIT>", "Error: Found text before a quoted sequence\n"},
        // The EXIT that every text needs sits in a skipped block, so the broken tail is reached.
        {"<CP 1, 2> { <EXIT> }\n<C_PRINT_VALUE 1", "Error: Reached end of the source while expecting a closed tag\n"},
        {"<CP 1, 2> { <EXIT> }\n\"x\" y", "Error: Found text after the closed quote.\n"},
    };
    for (const auto& [script, message] : cases) {
        test::RunResult r = test::run_text(script);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_EQ(r.err.substr(0, r.err.find("  at ")), message.substr(message.find_first_not_of('\n'))) << script;
        EXPECT_NE(r.err.find("  at test.qrl:"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace runqrl::interp

// The messages of control flow and expressions that script authors meet most.
#include <gtest/gtest.h>

#include "tests/interp/test_support.h"

namespace runqrl::interp {
namespace {

TEST(Control, FatalMessages) {
    // Each script must fail with status 1. Only the message text is compared, and the location
    // part beginning "  at " is cut off, so these cases do not depend on where the fault is
    // reported.
    const std::pair<const char*, const char*> cases[] = {
        {"<C_PRINT_VALUE 2*(3>\n<EXIT>)", "Error: Missing 1 ')' characters.\n"},
        {"<IFE 1, 1> {\n<EXIT>", "Error: Missing closed brace\n"},
        {"[ <EXIT>", "Error: Missing closed '[' bracket\n"},
        {"( <EXIT>", "Error: Missing closed '(' bracket\n"},
        {"! <EXIT>", "Error: Missing closed '!' bracket\n"},
        {"<JP nowhere>\n<EXIT>", "Error: LABEL nowhere does not exist\n"},
        {"<CALL nowhere>\n<EXIT>", "Error: LABEL nowhere does not exist\n"},
        {"<BREAK>\n<EXIT>", "Error: Break without WHILE or FOR\n"},
        {"<CONTINUE>\n<EXIT>", "Error: CONTINUE without WHILE or FOR\n"},
        {"<RET>\n<EXIT>", "Error: RET without CALL\n"},
        {"<AND>\n<EXIT>", "Error: 'AND' withowt 'IF'\n"},
        {"<OR>\n<EXIT>", "Error: 'OR' withowt 'IF'\n"},
        {"<IFE 1, 1> <IFE 1, 1> { }\n<EXIT>", "Error: Sintax error - two conditions without binary operation\n"},
        {"<IFE 1, 1> <AND> <OR>\n<EXIT>", "Error: Invalid binary operation\n"},
        {"<NOT> { }\n<EXIT>", "Error: Expected a condition after binary operator\n"},
        {"<IFE 1, 1> <OR> { }\n<EXIT>", "Error: Expected a condition after binary operator\n"},
        {"<STRING s>\n<FOR s, 0, s+1>\n<EXIT>", "Error: Argument 's' is not a numeric variable.\n"},
        {"<PROC p>\n<PROC q>\n<EXIT>", "Error: Missing END_PROC for 'p' procedure \n"},
        {"<END_PROC>\n<EXIT>", "Error: END_PROC without procedure\n"},
        {"<CHANGE_SOURCE \"nowhere.qrl\">\n<EXIT>", "Error : Can't find the file 'nowhere.qrl'\n"},
    };
    for (auto [script, message] : cases) {
        test::RunResult r = test::run_text(script);
        EXPECT_EQ(r.status, 1) << script;
        // If err has no "  at ", find returns npos and substr keeps the whole string.
        EXPECT_EQ(r.err.substr(0, r.err.find("  at ")), message) << script;
    }
}

// Structural faults are refused before the first command runs, at the bracket
// or quote that caused them, whatever line the pre-pass was scanning.
TEST(Control, PrePassNamesTheUnmatchedBracketOrQuote) {
    const std::pair<const char*, const char*> cases[] = {
        {"<C_PRINT_TEXT x>\n<INT a>\n<IFE a, 0> { }\n\n\n<IFE a, 1> {\n<IFE a, 2> { }\n<EXIT>",
         "Error: Missing closed brace\n  at test.qrl:6\n"},
        {"<C_PRINT_TEXT x>\n{ }\n}\n{ }\n<EXIT>", "Error: Missing closed brace\n  at test.qrl:3\n"},
        {"<C_PRINT_TEXT x>\n[ ]\n[ [ ]\n<EXIT>", "Error: Missing closed '[' bracket\n  at test.qrl:3\n"},
        {"<C_PRINT_TEXT x>\n( )\n\n)\n<EXIT>", "Error: Missing closed '(' bracket\n  at test.qrl:4\n"},
        {"<C_PRINT_TEXT x>\n! <BR> %\n%\n<EXIT>", "Error: Missing closed '!' bracket\n  at test.qrl:3\n"},
        // The unclosed quote swallows the rest, brackets and EXIT alike.
        {"<C_PRINT_TEXT x>\n<C_PRINT_TEXT \"abc>\n<EXIT>", "Error: <EXIT> command missing...\n  at test.qrl:2\n"},
        {"<C_PRINT_TEXT x>\n{ <C_PRINT_TEXT \"abc> }\n<EXIT>", "Error: Missing closed brace\n  at test.qrl:2\n"},
        {"<C_PRINT_TEXT x>\n<EXIT>\n<LD s, \"ab\"c>", "Error: Found text after the closed quote.\n  at test.qrl:3\n"},
        {"<C_PRINT_TEXT x>\n<C_PRINT_TEXT \"a\" \n  >\n<EXIT>", ""},
    };
    for (auto [script, err] : cases) {
        test::RunResult r = test::run_text(script);
        EXPECT_EQ(r.err, err) << script;
        // An expected error means nothing was printed; an empty expected err means "x" was
        // printed.
        EXPECT_EQ(r.out.empty(), *err != '\0') << script;
    }
}

// A result left pending by an IF without its block meets the next IF: the
// hint names that IF; two IFs in a row are a missing AND or OR instead.
TEST(Control, PendingConditionHint) {
    const std::pair<const char*, const char*> cases[] = {
        {"<INT a>\n<IFE a, 0>\n<C_PRINT_TEXT x>\n<IFE a, 1> { }\n<EXIT>",
         "Error: Sintax error - two conditions without binary operation\n  at test.qrl:4\n"
         "  hint: the condition on test.qrl:2 has no { } block after it, so its result was still pending\n"},
        {"<INT a>\n<IFE a, 0>\n<IFE a, 1> { }\n<EXIT>",
         "Error: Sintax error - two conditions without binary operation\n  at test.qrl:3\n"},
    };
    for (auto [script, err] : cases) EXPECT_EQ(test::run_text(script).err, err) << script;
}

TEST(Control, ExpressionErrorsNameTheCommandsLine) {
    test::RunResult r = test::run_text("<INT a>\n\n<C_PRINT_VALUE a+\n  (2/0)>\n<EXIT>\n");
    EXPECT_EQ(r.err, "Error: divided by zero.\n  at test.qrl:3\n");
}

TEST(Control, TooManyNestedLoops) {
    std::string script = "<INT i>\n";
    // 256 nested WHILEs exceed the nesting limit; the test shows only that this many is too many.
    for (int k = 0; k < 256; ++k) script += "<WHILE>";
    test::RunResult r = test::run_text(script + "\n<EXIT>");
    EXPECT_EQ(r.err.substr(0, r.err.find("  at ")), "Error: Too many nested loops\n");
}

}  // namespace
}  // namespace runqrl::interp

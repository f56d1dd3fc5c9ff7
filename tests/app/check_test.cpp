// The script checker: faulty scripts and what it says about them, the
// project's own scripts, and the table counts it relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "app/check.h"
#include "app/startup.h"
#include "interp/runtime.h"
#include "tests/process.h"

namespace runqrl::test {
namespace {

namespace fs = std::filesystem;

// Joins each finding as "where: message" on its own line, so a clean script gives the empty string
// and a fault gives text like "t.qrl:2: ...".
std::string findings(const std::string& script) {
    std::string out;
    // The second argument is the name the findings use in their locations, which is why every
    // expected line starts with "t.qrl:".
    for (const app::Finding& f : app::check_text(script, "t.qrl")) out += f.where + ": " + f.message + "\n";
    return out;
}

// Each case compares the checker's whole output, so an extra, missing or reordered finding fails
// the case.
TEST(Check, FaultyScripts) {
    const struct {
        const char* what;
        const char* script;
        // An empty string here means the script must pass with no findings at all.
        const char* expected;  // every finding, in order
    } cases[] = {
        {"misspelt command", "<FONT f>\n<LOAD_FNT f, \"a.ttf\">\n<EXIT>",
         "t.qrl:2: Command LOAD_FNT not found; did you mean LOAD_FONT?\n"},
        {"misspelt procedure", "<JP go>\n<PROC greet, STRING who>\n<END_PROC>\n<LABEL go>\n<GRETE \"x\">\n<EXIT>",
         "t.qrl:5: Command GRETE not found; did you mean GREET?\n"},
        {"nothing near", "<XYZZY_PLUGH>\n<EXIT>", "t.qrl:1: Command XYZZY_PLUGH not found\n"},
        {"too many", "<SPHERE 1, 2>\n<EXIT>", "t.qrl:1: SPHERE takes 1 parameter, found 2\n"},
        {"too few", "<BOX 1,\n 2>\n<EXIT>", "t.qrl:1: BOX takes 3 parameters, found 2\n"},
        {"space before >", "<BR >\n<EXIT>",
         "t.qrl:1: BR takes no parameters, found 1 (a space before '>' counts as one)\n"},
        {"commas in quotes and after # do not count", "<C_PRINT_TEXT \"a, b\"><C_PRINT_TEXT a#, b><EXIT>", ""},
        {"declarations take any number", "<INT a, b, c, d, e>\n<EXIT>", ""},
        {"procedure count", "<JP go>\n<PROC p, INT a, INT b>\n<END_PROC>\n<LABEL go>\n<p 1>\n<p>\n<EXIT>",
         "t.qrl:5: procedure P takes 2 parameters, found 1\n"},
        {"undeclared after $", "<STRING title>\n<C_PRINT_TEXT $titel>\n<EXIT>",
         "t.qrl:2: titel is not declared; did you mean title?\n"},
        {"undeclared in an expression", "<INT score>\n<LD score, score + bonus*2>\n<EXIT>",
         "t.qrl:2: bonus is not declared\n"},
        {"undeclared element", "<FLOAT x>\n<LD x, table[2]>\n<EXIT>", "t.qrl:2: table is not declared\n"},
        {"slip of a bare name", "<INT score>\n<INC scroe>\n<EXIT>",
         "t.qrl:2: scroe is not declared; did you mean score?\n"},
        {"numeric argument of a procedure",
         "<JP go>\n<PROC p, INT a, STRING s>\n<END_PROC>\n<LABEL go>\n<p lives, words>\n<EXIT>",
         "t.qrl:5: lives is not declared\n"},
        {"names as texts and files are not variables",
         "<INT a>\n<C_PRINT_TEXT top-left><MKDIR saves/slot1><C_PRINT_TEXT two words><LD a, 2^3><EXIT>", ""},
        {"names made while running silence the name checks", "<STRING n>\n<INT $n>\n<LD x, y+1>\n<EXIT>", ""},
        {"formal parameters are declared", "<JP go>\n<PROC p, FLOAT w>\n<LD w, w*2>\n<END_PROC>\n<LABEL go><EXIT>", ""},
        {"label not defined", "<LABEL start>\n<JP strat>\n<EXIT>",
         "t.qrl:2: label strat is not defined; did you mean start?\n"},
        {"label after EXIT", "<CALL later>\n<EXIT>\n<LABEL later>\n<RET>",
         "t.qrl:1: label later comes after the first EXIT, where labels are not indexed\n"},
        {"block opened by nothing", "<INT a>\n<LD a, 1> {\n<BR> }\n<EXIT>",
         "t.qrl:2: '{' follows LD, which is not a condition\n"},
        {"chain ending in AND", "<IFE 1, 1> <AND> { <BR> }\n<EXIT>",
         "t.qrl:1: the condition before '{' ends with AND\n"},
        {"conditions and flag setters open blocks",
         "<IFE 1, 1> { } <ELSE> { }\n<CP 1, 2> { }\n<COMPARE_STRINGS a, b> { }\n<IF_FILE_EXISTS x> { }\n<EXIT>", ""},
        {"missing '>'", "<INT a>\n<LD a, 1\n<BR>\n<EXIT>",
         "t.qrl:2: '<' inside the parameters of LD: is its '>' missing?\n"},
        {"unbalanced brace at the brace", "<BR>\n<IFE 1, 1> {\n<BR>\n<EXIT>", "t.qrl:2: Missing closed brace\n"},
        {"unclosed quote at the quote", "<BR>\n<C_PRINT_TEXT \"abc>\n<EXIT>\n",
         "t.qrl:2: <EXIT> command missing... (the quote here is never closed)\n"},
        {"no EXIT", "<BR>\n", "t.qrl:1: <EXIT> command missing...\n"},
        {"missing include", "<BR>\n<INCLUDE no_such_file.qrl>\n<EXIT>",
         "t.qrl:2: Can't find the file 'no_such_file.qrl'\n"},
    };
    // The case's label is streamed after the comparison so that a failure names the case that
    // broke.
    for (const auto& c : cases) EXPECT_EQ(findings(c.script), c.expected) << c.what;
}

// The scripts shipped with the project are clean; a script that tests an
// error --check can see reports it, at the line the run names.
TEST(Check, ProjectScripts) {
    // Runtime errors that a look at the text alone finds.
    const std::regex static_error(
        "not found|parameters for command|does not accept parameters|<EXIT> command missing|does not exist|Missing "
        "closed|"
        "parameters for PROC");
    // Counts the scripts looked at, so the check at the end can tell whether the directories were
    // found at all.
    int checked = 0;
    for (const char* root : {EXAMPLES_DIR, SCRIPTS_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path& path = entry.path();
            // Only .qrl files are checked, and any path with a "/fixtures/" folder in it is
            // skipped.
            if (path.extension() != ".qrl" || path.string().find("/fixtures/") != std::string::npos) continue;
            std::string text = read_file(path);
            std::smatch expected, at;
            // A script that marks itself with "// expect error: ..." is meant to fail; expected[1]
            // holds the text after the marker.
            bool tests_error = std::regex_search(text, expected, std::regex("// expect error: (.*)"));
            // Includes are named from the script's folder, as when it runs there.
            fs::path back = fs::current_path();
            // The checker is given only the file name, so the working directory must be the
            // script's folder for its includes to resolve.
            fs::current_path(path.parent_path());
            std::vector<app::Finding> found = app::check_script(path.filename().string());
            // Restored before any expectation so the next script and the later tests start from
            // the same directory.
            fs::current_path(back);
            std::string out;
            for (const app::Finding& f : found) out += f.where + ": " + f.message + "\n";
            ++checked;
            // A script with no error marker must draw no findings.
            if (!tests_error) {
                EXPECT_EQ(out, "") << path;
                continue;
            }
            // Only errors that match static_error must be caught without running; an expected
            // error outside that list may give no findings and still passes.
            if (std::regex_search(expected[1].str(), static_error)) {
                EXPECT_NE(out, "") << path;
            }
            // When the marker names a place, as in "// expect error: at t.qrl:4", some finding
            // must start with "t.qrl:4: "; the place must follow the marker after one or more
            // spaces.
            if (!out.empty() && std::regex_search(text, at, std::regex("// expect error: +at (\\S+)"))) {
                EXPECT_NE(out.find(at[1].str() + ": "), std::string::npos) << path << "\n" << out;
            }
        }
    }
    // Guards against the loop passing on nothing, for example when a root directory is empty or
    // wrong.
    EXPECT_GT(checked, 100);
}

// Runs the real program, so it also covers the exit status, the output format and the summary
// line.
TEST(Check, CommandLine) {
    // The process id in the name keeps runs of this test in different processes from sharing a
    // folder.
    fs::path dir = fs::temp_directory_path() / ("qrl_check_" + std::to_string(::getpid()));
    fs::create_directories(dir / "game");
    std::ofstream(dir / "good.qrl") << "<BR>\n<EXIT>\n";
    std::ofstream(dir / "bad.qrl") << "<BR>\n<CLAER>\n<SPHERE>\n<EXIT>\n";
    // The game folder's fault is in the included part.qrl, and it is reported under that file's
    // own path.
    std::ofstream(dir / "game" / "main.qrl") << "<INCLUDE part.qrl>\n<EXIT>\n";
    std::ofstream(dir / "game" / "part.qrl") << "<BR>\n<SPHERE 1, 2>\n";
    Result good = run({RUNQRL_BINARY, "--check", "good.qrl"}, dir);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "1 file checked, no problems found\n");
    // Status 1 when any problem is found; the summary counts problems, the files that had them and
    // the files checked.
    Result bad = run({RUNQRL_BINARY, "--check", "good.qrl", "bad.qrl", "game"}, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "bad.qrl:2: Command CLAER not found; did you mean CLEAR?\n"
              "bad.qrl:3: SPHERE takes 1 parameter, found 0\n"
              "game/part.qrl:2: SPHERE takes 1 parameter, found 2\n"
              "3 problems in 2 files of 3\n");
    // Checking opens no window and needs no display.
    EXPECT_EQ(bad.err, "");
    // Reached even when expectations fail, since only EXPECT checks come before it.
    fs::remove_all(dir);
}

// The same miss named at run time, after the location.
TEST(Check, RunTimeHint) {
    interp::Runtime rt;
    app::register_subsystems(rt);
    // The script runs instead of only being checked, so the miss is reported by the run-time path.
    interp::load_text(rt, "<BR>\n<RENDR>\n<EXIT>\n", "t.qrl");
    std::ostringstream err;
    // run_script returns 1 when an error stops the script; the error text goes to the stream it is
    // given.
    EXPECT_EQ(interp::run_script(rt, err), 1);
    // The hint comes after the location, on its own line, and is not part of the error message.
    EXPECT_EQ(err.str(), "Error: Command RENDR not found\n  at t.qrl:2\n  hint: did you mean RENDER?\n");
}

// A count in a table is the count its handler enforces: one parameter more is
// refused as too many, one fewer as too few, both before the command acts.
TEST(Check, TableCountsAreTheHandlersCounts) {
    // Used only to list the registered commands; each case below runs in a fresh runtime.
    interp::Runtime names;
    app::register_subsystems(names);
    int fixed = 0;
    for (const interp::Command* c : names.dispatcher.commands()) {
        // Only commands whose parameter count is fixed are tested; min is taken as that count.
        if (!c->params.fixed()) continue;
        ++fixed;
        const int n = c->params.min;
        // No parameter list at all is never counted: the handler reads on.
        for (int given : {n + 1, n - 1}) {
            // Drops counts below one: for n = 0 only 1 is tried, and for n = 1 the case of 0 is
            // skipped because an empty list is never counted.
            if (given < 1) continue;
            // A new runtime for each run, so nothing a command did before can change the next
            // result.
            interp::Runtime rt;
            app::register_subsystems(rt);
            // Reports the display as open so commands that need a window reach their parameter
            // check instead of failing for lack of a display.
            rt.dispatcher.display_open = [](interp::Runtime&) { return true; };
            std::string params;
            // Builds " 1, 1, 1" for given = 3, making the line "<NAME 1, 1, 1>".
            for (int k = 0; k < given; ++k) params += k == 0 ? " 1" : ", 1";
            interp::load_text(rt, "<" + std::string(c->name) + params + ">\n<EXIT>\n", "t.qrl");
            std::ostringstream err;
            // The status is ignored; only the error text is compared.
            interp::run_script(rt, err);
            // For BOX with n = 3 and given = 4 this is "Too many parameters for command 'BOX'.
            // \nDefault=3"; a command with n = 0 expects "does not accept parameters".
            std::string expected =
                n == 0 ? "does not accept parameters"
                : given > n
                    ? "Too many parameters for command '" + std::string(c->name) + "'. \nDefault=" + std::to_string(n)
                    : "Too few parameters for command '" + std::string(c->name) + "'. \nDefault=" + std::to_string(n);
            EXPECT_NE(err.str().find(expected), std::string::npos) << c->name << " with " << given << ": " << err.str();
        }
    }
    // More than 400 fixed-count commands must be registered, so a registration that lists only a
    // few of them fails here.
    EXPECT_GT(fixed, 400);
}

}  // namespace
}  // namespace runqrl::test

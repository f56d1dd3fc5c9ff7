// Runs every script under tests/scripts through `runqrl --console` and checks
// the expectations written in the script's own comments:
//   // expect: LINE          the next line of standard output
//   // expect error: TEXT    standard error holds TEXT (exit status 1 unless said)
//   // expect exit: N        the exit status
//   // args: WORDS           words handed to the script
//   // bundle                run it as a bundled program instead
// Scripts under a folder named "fixtures" are only included by others.
#include <gtest/gtest.h>

#include "tests/process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using runqrl::test::read_file;
using runqrl::test::Result;
using runqrl::test::run;

// Holds the directives read from one script. check_stdout is set only by an expect line, so a
// script with none leaves standard output unchecked; exit_given keeps an explicit exit status from
// being replaced by the default of 1 for expected errors.
struct Expectations {
    std::vector<std::string> stdout_lines;
    bool check_stdout = false;
    std::vector<std::string> stderr_texts;
    int exit_status = 0;
    bool exit_given = false;
    std::vector<std::string> args;
    bool bundle = false;
};

// rfind from position 0 can only match at the start, so "args: x" starts with "args:" but "my
// args:" does not.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

Expectations parse_expectations(const std::string& text) {
    Expectations e;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first "// " on a line counts, and any code before it is ignored, so a directive
        // may trail a statement.
        size_t at = line.find("// ");
        if (at == std::string::npos) continue;
        std::string d = line.substr(at + 3);
        // Drops a trailing carriage return so scripts saved with CRLF endings give the same
        // directive text.
        if (!d.empty() && d.back() == '\r') d.pop_back();
        if (starts_with(d, "expect error:")) {
            // Skips the label and one space: "expect error: bad" (17 characters) keeps "bad",
            // while a bare "expect error:" keeps an empty text, which every stderr contains.
            e.stderr_texts.push_back(d.substr(d.size() > 14 ? 14 : 13));
        } else if (starts_with(d, "expect exit:")) {
            // std::stoi skips leading spaces, so "expect exit: 2" gives 2; text that isn't a
            // number throws, and the test fails.
            e.exit_status = std::stoi(d.substr(12));
            e.exit_given = true;
        } else if (d == "expect:" || starts_with(d, "expect: ")) {
            // A bare "expect:" stands for an empty output line; otherwise everything after
            // "expect: " is kept, further spaces included.
            e.stdout_lines.push_back(d.size() > 8 ? d.substr(8) : "");
            e.check_stdout = true;
        } else if (starts_with(d, "args:")) {
            // Words are split on whitespace, so no single argument can contain a space.
            std::istringstream words(d.substr(5));
            std::string w;
            while (words >> w) e.args.push_back(w);
        } else if (d == "bundle") {
            e.bundle = true;
        }
    }
    // Expecting error text without an exit line means exit status 1.
    if (!e.exit_given && !e.stderr_texts.empty()) e.exit_status = 1;
    return e;
}

// getline adds no empty entry after a final newline, so "a\nb\n" gives {"a", "b"}, matching two
// expect lines.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> all_scripts() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(SCRIPTS_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".qrl") continue;
        std::string rel = fs::relative(entry.path(), SCRIPTS_DIR).string();
        // Skips a .qrl file inside a folder named "fixtures" at any depth.
        if (rel.find("fixtures/") != std::string::npos) continue;
        found.push_back(rel);
    }
    // Directory iteration order is unspecified; sorting keeps test order and names stable.
    std::sort(found.begin(), found.end());
    return found;
}

class Script : public ::testing::TestWithParam<std::string> {};

TEST_P(Script, BehavesAsItsCommentsSay) {
    fs::path path = fs::path(SCRIPTS_DIR) / GetParam();
    Expectations e = parse_expectations(read_file(path));
    std::vector<std::string> argv;
    fs::path bundled;
    if (e.bundle) {
        // The process id in the name keeps runner processes started side by side from writing the
        // same bundle file.
        bundled = fs::temp_directory_path() / ("qrl_bundle_" + std::to_string(getpid()));
        Result b =
            run({RUNQRL_BINARY, "--bundle", path.filename().string(), "-o", bundled.string()}, path.parent_path());
        // ASSERT ends the test here, so a failed bundle never gets run.
        ASSERT_EQ(b.status, 0) << b.err;
        argv = {bundled.string()};
    } else {
        argv = {RUNQRL_BINARY, "--console", "--headless", path.filename().string()};
    }
    // Script arguments follow the program or script name.
    argv.insert(argv.end(), e.args.begin(), e.args.end());
    if (e.bundle) {
        // A bundled program has no options of its own: the environment stands in for
        // --console and --headless.
        setenv("RUNQRL_CONSOLE", "1", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    Result r = run(argv, path.parent_path());
    // Cleared right after the run so a later test that doesn't bundle doesn't inherit it.
    unsetenv("RUNQRL_CONSOLE");
    if (!bundled.empty()) fs::remove(bundled);
    EXPECT_EQ(r.status, e.exit_status) << "stderr:\n" << r.err << "stdout:\n" << r.out;
    for (const std::string& text : e.stderr_texts)
        EXPECT_NE(r.err.find(text), std::string::npos) << "stderr lacks: " << text << "\nstderr:\n" << r.err;
    // A script expecting neither error text nor a nonzero exit must write nothing to stderr; one
    // expecting a nonzero exit without text may write anything.
    if (e.stderr_texts.empty() && e.exit_status == 0) {
        EXPECT_EQ(r.err, "") << "unexpected stderr";
    }
    if (e.check_stdout) {
        // Whole line lists are compared, so an extra, missing or reordered line fails.
        EXPECT_EQ(split_lines(r.out), e.stdout_lines) << "stdout:\n" << r.out;
    }
}

// Any character that isn't a letter or digit becomes '_', so "io/read.qrl" is named "io_read_qrl".
std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(All, Script, ::testing::ValuesIn(all_scripts()), test_name);

}  // namespace

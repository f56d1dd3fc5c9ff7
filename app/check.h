// Checking scripts without running them: what `runqrl --check` reports.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::app {

// One fault found in a script: where, as "FILE:LINE" (or just FILE when the
// file could not be read), and what.
struct Finding {
    std::string where;
    std::string message;
};

// Loads the script file as a run would (comments, includes, the pre-pass) and
// reads every tag without executing one. Nothing is drawn, played or written.
std::vector<Finding> check_script(const std::string& path);
// The same for a script's bytes already in memory, named `name` in findings.
std::vector<Finding> check_text(std::string_view raw, const std::string& name);
// The same in a runtime that already has every command table registered; it
// may be used again for the next script.
std::vector<Finding> check_text(interp::Runtime& rt, std::string_view raw, const std::string& name);

// Checks each file and prints one "FILE:LINE: message" line per finding,
// then a summary; returns the exit status (0 when every file is clean).
int run_check(const std::vector<std::string>& files, std::ostream& out);

}  // namespace runqrl::app

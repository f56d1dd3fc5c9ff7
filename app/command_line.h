// The developer command line: options that set the start-up overrides, our
// own extras, the script file and the words handed to the script.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "interp/runtime.h"

namespace runqrl::app {

struct CommandLine {
    bool show_version = false;
    bool show_help = false;
    bool console = false;
    bool headless = false;
    std::optional<std::string> bundle_output;  // set by --bundle ... -o output
    bool check = false;                        // --check: the files are checked, not run
    std::vector<std::string> check_files;
    std::optional<std::string> script;
    std::vector<std::string> script_words;  // the words after the script file
    std::string error;                      // non-empty when the line is unusable
};

// Parses argv[1..]; sets the overrides in `startup` as the options ask.
CommandLine parse_command_line(int argc, char** argv, interp::StartupState& startup);

// The script a game folder starts with, relative to the folder: main.qrl,
// else the first of the default script names found there.
std::optional<std::string> folder_script(const std::string& folder);

// The usage text, line by line.
std::string usage_text();

}  // namespace runqrl::app

// Writing a program that carries a script: the runtime's own bytes, the
// marker and the preprocessed, scrambled script.
#pragma once
#include <string>

namespace runqrl::app {

// Returns an empty string on success, else the message to print.
std::string write_bundle(const std::string& runtime_path, const std::string& script_text, const std::string& output);

}  // namespace runqrl::app

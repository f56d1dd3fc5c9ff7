// What the runtime needs from the operating system, on Linux.
#pragma once
#include <string>

namespace runqrl::interp {

// The per-user data folder ($XDG_DATA_HOME/runqrl, else ~/.local/share/runqrl,
// created), else HOME, ending in '/'; the text NULL when there is neither.
std::string platform_home_directory();
// Hands a command line to the shell and waits for the shell only, or until a
// signal arrives.
bool platform_run_in_shell(const std::string& line);
// Opens an address with the desktop's default application, never through a shell.
bool platform_open_in_browser(const std::string& address);
const char* platform_os_name();
bool is_folder(const std::string& path);

}  // namespace runqrl::interp

// What the runtime needs from the operating system, on Linux.
#pragma once
#include <cstdint>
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

// The absolute folder holding `path`, taken now so that a later CHDIR does
// not move it; "" when it cannot be had.
std::string folder_of(const std::string& path);
// The folder of the running program (/proc/self/exe, else argv0).
std::string program_folder(const std::string& argv0);
// `name` when it can be read from the working directory; otherwise the same
// relative name in `folder` when it can be read there; otherwise `name`.
std::string find_beside(const std::string& folder, const std::string& name);
// Keeps what the libraries print while they probe the system (a display
// server that is not there, a missing XDG_RUNTIME_DIR, sound cards) off
// standard error while it lives; their failures are reported through their
// own error texts.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// 32 bits of the system's entropy, for seeding.
uint32_t platform_entropy_seed();

}  // namespace runqrl::interp

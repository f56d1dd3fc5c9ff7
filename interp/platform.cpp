// The Linux platform layer: the per-user data folder, the OS name, starting
// programs, the shell and the desktop's browser.
#include "interp/platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "interp/errors.h"

extern char** environ;

namespace runqrl::interp {

namespace {

// Creates `dir` and any missing parents (new ones private to the user, as
// the XDG layout asks); true when `dir` is a folder afterwards.
bool make_folders(const std::string& dir) {
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (!is_folder(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    return is_folder(dir);
}

// An environment value, with an empty one counted as unset.
const char* env_value(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// The per-user data folder: $XDG_DATA_HOME/runqrl, else
// ~/.local/share/runqrl, created when missing; nullopt when it cannot be had.
std::optional<std::string> user_data_folder() {
    auto trimmed = [](std::string path) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        return path;
    };
    std::string dir;
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    if (const char* xdg = env_value("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        dir = trimmed(xdg) + "/runqrl";
    } else if (const char* home = env_value("HOME")) {
        dir = trimmed(home) + "/.local/share/runqrl";
    } else {
        return std::nullopt;
    }
    if (!make_folders(dir)) return std::nullopt;
    return dir;
}

// Starts a program with the runtime's environment. Signals the runtime
// ignores (a broken pipe on a socket, say) would stay ignored across exec,
// so the child gets default handling and an empty mask. -1 when it cannot
// be started.
pid_t start_program(const std::vector<std::string>& args, bool search_path) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = search_path ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                         : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

void wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data folder, else HOME, ending in '/'; the text NULL when neither exists.
std::string platform_home_directory() {
    std::string dir;
    if (std::optional<std::string> data = user_data_folder()) dir = *data;
    else if (const char* home = env_value("HOME")) dir = home;
    else return "NULL";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

// Hands a command line to the shell and waits for the shell only; the
// trailing '&' the caller adds puts the command itself in the background.
bool platform_run_in_shell(const std::string& line) {
    pid_t pid = start_program({"/bin/sh", "-c", line}, false);
    if (pid < 0) return false;
    // A signal ends the wait at once. The shell is left to finish the user's
    // command on its own (ending it half way could leave its work half done);
    // once the runtime has exited, init reaps it.
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (pending_signal != 0) return true;
        struct timespec slice = {0, 20'000'000};
        nanosleep(&slice, nullptr);  // a signal cuts it short
    }
}

// Opens an address with the desktop's default application. xdg-open may
// stay until the browser closes, so it is reaped on a thread of its own
// instead of holding up the script.
bool platform_open_in_browser(const std::string& address) {
    pid_t pid = start_program({"xdg-open", address}, true);
    if (pid < 0) return false;
    std::thread([pid] { wait_for(pid); }).detach();
    return true;
}

const char* platform_os_name() { return "LINUX"; }

std::string folder_of(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return "";
    return full.lexically_normal().parent_path().string();
}

std::string program_folder(const std::string& argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path().string();
    return argv0.empty() ? "" : folder_of(argv0);
}

std::string find_beside(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || folder.empty() || ::access(name.c_str(), R_OK) == 0) return name;
    std::string beside = folder + "/" + name;
    return ::access(beside.c_str(), R_OK) == 0 ? beside : name;
}

uint32_t platform_entropy_seed() {
    uint32_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return seed;
    // Without entropy (a very old kernel) the clock at least differs between runs.
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid());
}

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace runqrl::interp

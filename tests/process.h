// Running a program in a folder with a time limit and capturing its output,
// for tests that drive the runtime as a user would.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Lets posix_spawn hand the test's own environment to the child.
extern char** environ;

namespace runqrl::test {

// A file that cannot be opened gives an empty string, so a missing capture reads as no output.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// status stays -1 only when the spawn itself fails; otherwise it holds the exit code, or 128 plus
// the signal number.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs argv in `dir` with a time limit, capturing both output streams.
inline Result run(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    // Named by the test's process id, so separate test processes do not share capture files; runs
    // within one process reuse and truncate them.
    std::filesystem::path out_file = std::filesystem::temp_directory_path() / ("qrl_out_" + std::to_string(getpid()));
    std::filesystem::path err_file = std::filesystem::temp_directory_path() / ("qrl_err_" + std::to_string(getpid()));
    // timeout stops the program after 60 seconds, and then exits with 124 itself.
    std::vector<std::string> full = {"/usr/bin/timeout", "60"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> cargv;
    for (auto& a : full) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child inherits the working directory, so the test process moves into dir for the spawn
    // and moves back after waiting.
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    pid_t pid = 0;
    Result r;
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program killed by SIGKILL (9), for example, reports 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::filesystem::current_path(old);
    posix_spawn_file_actions_destroy(&fa);
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return r;
}

}  // namespace runqrl::test

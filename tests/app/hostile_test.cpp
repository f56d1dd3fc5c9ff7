// Hostile input from the command line: files that never end, running out of
// memory, and waits that a signal must end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tests/process.h"

namespace runqrl::test {
namespace {

namespace fs = std::filesystem;

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qrl_hostile_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
};

TEST_F(Hostile, EndlessScriptFilesAreRefused) {
    write("include.qrl", "<INCLUDE /dev/zero>\n<EXIT>\n");
    write("switch.qrl", "<CHANGE_SOURCE /dev/zero>\n<EXIT>\n");
    for (const char* script : {"/dev/zero", "include.qrl", "switch.qrl"}) {
        Result r = run({RUNQRL_BINARY, "--console", script}, dir);
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_NE(r.err.find("Error: Script too big (MAX_SOURCE_SIZE=10000000)"), std::string::npos) << script << r.err;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define RUNQRL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNQRL_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef RUNQRL_ADDRESS_SANITIZER
// The address sanitizer reserves more address space than the limit allows.
TEST_F(Hostile, RunningOutOfMemoryIsAFatalError) {
    std::string script;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "s" + std::to_string(i);
        script += "<STRING " + name + ">\n<SET_STRING_LENGTH " + name + ", 268435456>\n";
    }
    script += "<C_PRINT_TEXT \"never\">\n<EXIT>\n";
    write("memory.qrl", script);
    Result r =
        run({"/bin/sh", "-c", std::string("ulimit -v 1200000; exec ") + RUNQRL_BINARY + " --console memory.qrl"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error: Out of memory\n  at memory.qrl:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}
#endif

// The shell tells its pid through one pipe and then waits on another that
// only the test opens, so the order of events is fixed without timing: the
// runtime must have ended while its shell still waits. (EXEC puts the line's
// last command in the background, so the waiting comes before it.)
TEST_F(Hostile, SignalEndsTheWaitForTheShell) {
    ASSERT_EQ(mkfifo((dir / "ready").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "go").c_str(), 0600), 0);
    write("exec.qrl", "<EXEC \"echo $$ > ready; cat go > /dev/null; true\">\n<C_PRINT_TEXT \"after\">\n<EXIT>\n");
    const std::string old = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> words = {RUNQRL_BINARY, "--console", "exec.qrl"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    fs::current_path(old);
    pid_t shell = 0;
    std::ifstream(dir / "ready") >> shell;
    ASSERT_GT(shell, 0);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool shell_still_waits = kill(shell, 0) == 0;
    std::ofstream(dir / "go").close();  // lets the shell finish
    EXPECT_TRUE(shell_still_waits);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SIGTERM);
}

}  // namespace
}  // namespace runqrl::test

// Hostile input from the command line: files that never end, running out of
// memory, and waits that a signal must end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

TEST_F(Hostile, SignalEndsTheWaitForTheShell) {
    write("exec.qrl", "<EXEC \"touch started; sleep 20; true\">\n<C_PRINT_TEXT \"after\">\n<EXIT>\n");
    const std::string old = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> words = {RUNQRL_BINARY, "--console", "exec.qrl"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    fs::current_path(old);
    // Signal once the shell runs, however slowly the machine starts it.
    for (int i = 0; i < 1000 && !fs::exists(dir / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "started"));
    kill(pid, SIGTERM);
    // Well before the shell's own 20 seconds: give up waiting after 10.
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "EXEC kept waiting for the shell after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SIGTERM);
}

}  // namespace
}  // namespace runqrl::test

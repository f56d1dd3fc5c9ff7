// Whole scripts: the loader, the pre-pass and the interpreter with every
// command of the interpreter's own tables, in-process. Scripts may loop by
// design, so each run stops after a budget of commands. File and process
// commands run inside a scratch file system of their own: before the first
// input the process enters a private mount namespace, mounts a small tmpfs
// and makes it its root, so no path a script builds can reach the machine's
// files and no program can be started (there is none inside). Only the
// fuzzer's own corpus folders, dictionary and artifact folder are bound into
// it, at their usual paths. (So libFuzzer's -fork and -jobs, which start
// processes, do not work with this target.)
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "interp/loader.h"
#include "interp/runtime.h"

namespace {

using namespace runqrl::interp;

constexpr long long kCommandBudget = 20000;

[[noreturn]] void refuse(const char* what) {
    std::perror(what);
    std::fprintf(stderr, "fuzz_script runs only confined (as root, or with user namespaces): refusing to start\n");
    std::abort();
}

// The files and folders libFuzzer itself reads and writes, from its arguments.
std::vector<std::filesystem::path> fuzzer_paths(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string path;
        if (a.starts_with("-artifact_prefix=")) {
            path = std::string(a.substr(17));
            if (!path.empty() && path.back() != '/') path = fs::path(path).parent_path().string();
        } else if (a.starts_with("-dict=")) {
            path = std::string(a.substr(6));
        } else if (a.starts_with("-exact_artifact_path=")) {
            path = fs::path(std::string(a.substr(21))).parent_path().string();
        } else if (!a.starts_with("-")) {
            path = std::string(a);
        }
        std::error_code ec;
        if (!path.empty() && fs::exists(path, ec)) paths.push_back(fs::canonical(path, ec));
    }
    return paths;
}

void confine(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) refuse("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refuse("mount --make-rprivate /");
    char scratch[] = "/tmp/fuzz_script.XXXXXX";
    if (mkdtemp(scratch) == nullptr) refuse("mkdtemp");
    if (mount("tmpfs", scratch, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=256m,mode=0755") != 0)
        refuse("mount tmpfs");
    for (const fs::path& p : fuzzer_paths(argc, argv)) {
        const fs::path inside = fs::path(scratch) / p.relative_path();
        std::error_code ec;
        if (fs::is_directory(p)) {
            fs::create_directories(inside, ec);
        } else {
            fs::create_directories(inside.parent_path(), ec);
            std::ofstream{inside};
        }
        if (mount(p.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) refuse(p.c_str());
    }
    // The sanitizers read /proc/self/maps; read-only, so no script can write to /proc/sys.
    const fs::path proc = fs::path(scratch) / "proc";
    fs::create_directories(proc);
    if (mount("proc", proc.c_str(), "proc", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        refuse("mount proc");
    if (chroot(scratch) != 0 || chdir("/") != 0) refuse("chroot");
    mkdir("/home", 0755);
    setenv("HOME", "/home", 1);
    unsetenv("XDG_DATA_HOME");
}

// What a run leaves to see: its console output, its error output, its status.
struct Outcome {
    std::string out, err;
    int status = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome run_once(std::string_view text, bool decoded) {
    Runtime rt;
    rt.decoded.enabled = decoded;
    rt.startup.command_budget = kCommandBudget;
    rt.startup.qrl_argv = {"fuzz.qrl", "word"};
    rt.startup.qrl_argc = 2;
    std::ostringstream out, err;
    rt.console.out = &out;
    Outcome o;
    try {
        load_text(rt, std::string(text), "fuzz.qrl");
    } catch (const ScriptError& e) {
        o.err = e.what();
        o.status = -1;
        return o;
    } catch (const ExitRequest&) {
        o.status = -2;
        return o;
    }
    o.status = run_script(rt, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// Commands whose effects outlive a run (files, folders, the environment, other
// programs), so a second run of the same script may rightly differ.
bool touches_the_world(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* name : {"MKDIR", "CHDIR", "DELETE_", "SAVE_VAR", "LOAD_VAR", "SET_ENV", "EXEC", "LAUNCH_BROWSER"})
        if (upper.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    confine(*argc, *argv);
    // Both runs of an input draw the same random numbers.
    setenv("RUNQRL_SEED", "12345", 1);
    return 0;
}

// Decoding the tags and compiling the expressions must not change what a
// script does: a script that leaves the world alone runs again with both
// off, and must print the same, fail the same and end the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxSourceSize) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome fast = run_once(text, true);
    if (touches_the_world(text)) return 0;
    const Outcome plain = run_once(text, false);
    if (fast == plain) return 0;
    std::fprintf(stderr,
                 "decoded and plain runs differ\n-- decoded (status %d):\n%s\n%s\n-- plain (status %d):\n%s\n%s\n",
                 fast.status, fast.out.c_str(), fast.err.c_str(), plain.status, plain.out.c_str(), plain.err.c_str());
    std::abort();
}

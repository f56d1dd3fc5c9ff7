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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    confine(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxSourceSize) return 0;
    Runtime rt;
    rt.startup.command_budget = kCommandBudget;
    rt.startup.qrl_argv = {"fuzz.qrl", "word"};
    rt.startup.qrl_argc = 2;
    std::ostringstream out, err;
    rt.console.out = &out;
    try {
        load_text(rt, std::string(reinterpret_cast<const char*>(data), size), "fuzz.qrl");
    } catch (const ScriptError&) {
        return 0;
    } catch (const ExitRequest&) {
        return 0;
    }
    run_script(rt, err);
    return 0;
}

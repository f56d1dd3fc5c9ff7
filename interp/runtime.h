// The one object that owns every piece of interpreter state, plus slots where
// the engine subsystems keep theirs.
#pragma once
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "interp/control.h"
#include "interp/decoded.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/loader.h"
#include "interp/procedures.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

inline constexpr const char* VERSION = "1.22-17z63 2007-11-21";
constexpr double kDefaultQrlVersion = 1.2217;
constexpr int kMaxArguments = 255;

// Settings fixed before the script starts, the command line as the script
// sees it, and which libraries came up.
struct StartupState {
    int qrl_flag_dfps = 0;
    double qrl_force_fps = 0.0;
    int qrl_edfskip_flag = 0;
    int qrl_edsound_flag = 1;
    int qrl_ednetwork_flag = 1;
    int qrl_edfs_flag = 0;  // 1 full screen, -1 window, 0 as the script asks
    int qrl_force_width = -1;
    int qrl_force_height = -1;

    int qrlissoundinit = 0;
    int qrlisnetinit = 0;
    // Why no window can be opened (no display reachable); empty when video started.
    std::string video_failure;
    // Start-up left starting video to the first SET_DISPLAY.
    bool video_pending = false;

    int qrl_argc = 0;
    std::vector<std::string> qrl_argv;
    double qrlversion = kDefaultQrlVersion;
    std::string current_tmp_dir;
    // Where media that is not found from the working directory is looked
    // for: the script's folder, or a bundled program's own folder.
    std::string media_folder;
    // RND's generator; seeded once per run by prepare_to_run.
    std::mt19937 random;
    // Commands run before the script ends as if it had reached its end; 0 for
    // no limit. Fuzzing runs scripts that may loop by design.
    long long command_budget = 0;
};

// Where the console commands print; null keeps them silent.
struct ConsoleState {
    std::ostream* out = nullptr;
};

// Engine subsystems keep their state here without the interpreter knowing
// their types: each type gets one slot, created on first use.
class Extensions {
public:
    template <class T>
    T& get() {
        const size_t id = type_id<T>();
        if (slots_.size() <= id) slots_.resize(id + 1);
        if (!slots_[id]) slots_[id] = std::shared_ptr<void>(std::make_shared<T>());
        return *static_cast<T*>(slots_[id].get());
    }

private:
    static size_t next_id() {
        static size_t counter = 0;
        return counter++;
    }
    template <class T>
    static size_t type_id() {
        static const size_t id = next_id();
        return id;
    }
    std::vector<std::shared_ptr<void>> slots_;
};

struct Runtime {
    Runtime();

    StartupState startup;
    ErrorState errors;
    SourceText text;
    ScanState scan;
    Variables vars;
    ControlState control;
    ProcedureState procs;
    ConsoleState console;
    Dispatcher dispatcher;
    DecodedSource decoded;
    Extensions ext;
};

// Resets every table the way start-up does before the first command, indexes
// the labels, and records frame 0.
void prepare_to_run(Runtime& rt);
// Scans and executes commands until the text ends (then throws ExitRequest
// with status 0) or a command ends the program.
[[noreturn]] void run_main_loop(Runtime& rt);
// Runs a whole script held in `rt.text` in-process and returns the exit
// status; the message of a fatal error goes to `err`.
int run_script(Runtime& rt, std::ostream& err);
// What a fatal error prints: the message and the script location.
std::string describe_fatal(const Runtime& rt, const ScriptError& e);
// The file a loading command opens for the name a script gave: the name as
// it is when it opens from the working directory, else the same name in the
// media folder when it is there.
std::string find_media(const Runtime& rt, const std::string& name);
// RUNQRL_SEED when it holds a whole number, else the system's entropy.
uint32_t random_seed();

}  // namespace runqrl::interp

// Program entry: a bundled program runs its appended script; otherwise the
// developer command line names the script and the options.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "app/bundle.h"
#include "app/check.h"
#include "app/command_line.h"
#include "app/startup.h"
#include "interp/platform.h"
#include "interp/runtime.h"

using namespace runqrl;

namespace {

int too_many_words() {
    std::cerr << "Error: QRL accepts maximum 256 arguments\n";
    return 1;
}

void go_headless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A game folder: the process moves into it and runs its start script, so the
// folder's media is found as in any run from there. `script` becomes that
// script's name; false (with the message printed) when the folder has none.
bool enter_game_folder(std::string& script) {
    if (!interp::is_folder(script)) return true;
    std::optional<std::string> found = app::folder_script(script);
    if (!found) {
        std::cerr << "Error: No main.qrl (or other start script) in the folder '" << script << "'\n";
        return false;
    }
    if (chdir(script.c_str()) != 0) {
        std::cerr << "Error: Can't enter the folder '" << script << "'\n";
        return false;
    }
    script = *found;
    return true;
}

// A path that still names the same file after the process changes folder.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* here = getcwd(nullptr, 0);
    std::string out = here != nullptr ? std::string(here) + "/" + path : path;
    std::free(here);
    return out;
}

int developer_mode(interp::Runtime& rt, int argc, char** argv) {
    app::CommandLine cl = app::parse_command_line(argc, argv, rt.startup);
    if (!cl.error.empty()) {
        std::cerr << cl.error << "Try 'runqrl --help'.\n";
        return 1;
    }
    if (cl.show_help) {
        std::cout << app::usage_text();
        return 0;
    }
    if (cl.show_version) {
        std::cout << "runqrl " << interp::VERSION << "\n";
        return 0;
    }
    if (cl.check) return app::run_check(cl.check_files, std::cout);
    if (cl.bundle_output) {
        std::string output = absolute(*cl.bundle_output);
        std::string script = *cl.script;
        if (!enter_game_folder(script)) return 1;
        interp::load_source(rt, script);
        std::string self = access("/proc/self/exe", R_OK) == 0 ? "/proc/self/exe" : argv[0];
        std::string failure = app::write_bundle(self, rt.text.source, output);
        if (!failure.empty()) {
            std::cerr << failure;
            return 1;
        }
        return 0;
    }
    std::string script;
    std::string word0;  // what the script sees as its own name
    if (cl.script) {
        script = word0 = *cl.script;
        if (!enter_game_folder(script)) return 1;
        if (script != word0) word0 = (word0.back() == '/' ? word0 : word0 + "/") + script;
    } else if (auto found = interp::find_default_script()) {
        script = word0 = *found;
    } else {
        std::cout << app::usage_text();
        return 0;
    }
    if (cl.script_words.size() + 1 > static_cast<size_t>(interp::kMaxArguments)) return too_many_words();
    interp::load_source(rt, script);
    rt.startup.media_folder = interp::folder_of(script);
    rt.startup.qrl_argv.assign(1, word0);
    rt.startup.qrl_argv.insert(rt.startup.qrl_argv.end(), cl.script_words.begin(), cl.script_words.end());
    rt.startup.qrl_argc = static_cast<int>(rt.startup.qrl_argv.size());
    if (cl.console) rt.console.out = &std::cout;
    if (cl.headless) go_headless();
    return app::run_program(rt);
}

}  // namespace

int main(int argc, char** argv) {
    // From the first moment, so a signal during start-up also ends through the exit path.
    app::install_signal_handlers();
    auto rt = std::make_unique<interp::Runtime>();
    app::register_subsystems(*rt);
    std::string argv0 = argc > 0 ? argv[0] : "";
    // Errors while the script runs are reported inside run_program; this
    // catches those of loading it.
    try {
        if (!interp::load_source_himself(*rt, argv0)) return developer_mode(*rt, argc, argv);
    } catch (const interp::ScriptError& e) {
        std::cerr << interp::describe_fatal(*rt, e);
        return 1;
    } catch (const interp::ExitRequest& r) {
        return r.status;  // a signal while a long script was loading
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: Out of memory\n";
        return 1;
    }
    if (argc > interp::kMaxArguments) return too_many_words();
    rt->startup.media_folder = interp::program_folder(argv0);
    // A bundled program hands every word to its script, so the console is
    // switched on from the environment.
    if (const char* c = std::getenv("RUNQRL_CONSOLE"); c != nullptr && std::string(c) == "1")
        rt->console.out = &std::cout;
    rt->startup.qrl_argv.assign(argv, argv + argc);
    rt->startup.qrl_argc = argc;
    return app::run_program(*rt);
}

// Program entry: a bundled program runs its appended script; otherwise the
// developer command line names the script and the options.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "app/bundle.h"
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
    if (cl.bundle_output) {
        interp::load_source(rt, *cl.script);
        std::string self = access("/proc/self/exe", R_OK) == 0 ? "/proc/self/exe" : argv[0];
        std::string failure = app::write_bundle(self, rt.text.source, *cl.bundle_output);
        if (!failure.empty()) {
            std::cerr << failure;
            return 1;
        }
        return 0;
    }
    std::string script;
    if (cl.script) {
        script = *cl.script;
    } else if (auto found = interp::find_default_script()) {
        script = *found;
    } else {
        std::cout << app::usage_text();
        return 0;
    }
    if (cl.script_words.size() + 1 > static_cast<size_t>(interp::kMaxArguments)) return too_many_words();
    interp::load_source(rt, script);
    rt.startup.media_folder = interp::folder_of(script);
    rt.startup.qrl_argv.assign(1, script);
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

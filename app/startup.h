// Program start-up after the script is loaded, the per-user directories, and
// the single exit path.
#pragma once
#include <string>

#include "interp/runtime.h"

namespace runqrl::app {

// Thrown when start-up cannot go on; carries the exit status.
struct StartupFailure {
    int status;
};

void init_sdl_components(interp::Runtime& rt);
void network_init(interp::Runtime& rt);
void network_exit(interp::Runtime& rt);
void install_signal_handlers();

// 0 when the folder exists or was made, -1 with a warning otherwise.
int create_qrl_dir(const std::string& path);
// Sets `current_tmp_dir` to base + "/.qrltemp" and makes it; -1 when it can't.
int set_qrl_tmp_root_dir(interp::Runtime& rt, const std::string& base);
void make_data_directories(interp::Runtime& rt);

// Registers every subsystem's command tables with the dispatcher.
void register_subsystems(interp::Runtime& rt);

// Brings the libraries up, runs the script in `rt.text` and closes down;
// returns the process exit status.
int run_program(interp::Runtime& rt);
void exit_opengl(interp::Runtime& rt);

}  // namespace runqrl::app

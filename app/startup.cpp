// Start-up in its fixed order, the main loop's surroundings and the exit path.
#include "app/startup.h"

#include <SDL.h>
#include <SDL_net.h>
#include <SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/commands.h"
#include "input/remote_commands.h"
#include "interp/platform.h"
#include "media/commands.h"
#include "media/sound.h"
#include "mesh/commands.h"
#include "net/commands.h"
#include "pack/commands.h"
#include "render/commands.h"
#include "render/state.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace runqrl::app {

using interp::Runtime;

namespace {

extern "C" void on_signal(int sig) { interp::pending_signal = sig; }

std::string current_directory() {
    std::string buf(4096, '\0');
    if (getcwd(buf.data(), buf.size()) == nullptr) return ".";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

}  // namespace

void network_init(Runtime& rt) {
    rt.startup.qrlisnetinit = 1;
    std::string failure;
    if (SDLNet_Init() != 0) failure = SDLNet_GetError();
    // The network thread starts with the first ENABLE_SERVER or CONNECT_TO:
    // a script that never uses the network runs without it.
    if (failure.empty()) return;
    rt.startup.qrlisnetinit = 0;
    if (rt.errors.qrl_isenabled_error_catching == 1) interp::set_error_text(rt, failure);
    else std::cerr << "Warning: " << failure << "\n";
}

void network_exit(Runtime& rt) {
    // Every exit, a signal's included, passes here: the thread is joined and
    // the sockets closed before the library goes.
    net::close_network(rt);
    if (rt.startup.qrlisnetinit == 0) return;
    SDLNet_Quit();
    rt.startup.qrlisnetinit = 0;
}

void init_sdl_components(Runtime& rt) {
    interp::StartupState& st = rt.startup;
    st.qrlissoundinit = st.qrl_edsound_flag < 0 ? 0 : 1;
    if (TTF_Init() != 0) {
        std::cerr << "Error: TTF font initialization failed: " << SDL_GetError() << "\n";
        throw StartupFailure{2};
    }
    // Our own handlers decide what SIGINT and SIGTERM do.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Video starts with the first window (SET_DISPLAY): a console script
    // neither probes for a display nor waits on one. Events work without it.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    st.video_pending = true;
    if (st.qrl_ednetwork_flag >= 0) network_init(rt);
    // The audio device opens when a command first needs it: a script that
    // plays nothing neither waits for the device nor for its threads at exit.
    if (st.qrl_edsound_flag >= 0) media::sound_state(rt).open_pending = true;
}

void install_signal_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int create_qrl_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return 0;
    int err = errno;
    std::string parent = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    std::cerr << "Warning: Couldn't create a QRL data directory on '" << parent << "'. ";
    switch (err) {
        case ENOSPC: std::cerr << "Not enough space left on the disk.\n"; break;
        case EROFS: std::cerr << "Read only file system\n"; break;
        case EACCES: std::cerr << "Make sure you have write access to that path.\n"; break;
        default: break;
    }
    return -1;
}

int set_qrl_tmp_root_dir(Runtime& rt, const std::string& base) {
    std::string dir = base + "/.qrltemp";
    rt.startup.current_tmp_dir = dir;
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return 0;
    return -1;
}

void make_data_directories(Runtime& rt) {
    const char* home = std::getenv("HOME");
    if (home != nullptr) {
        std::string data = std::string(home) + "/.qrldir";
        create_qrl_dir(data);
        if (set_qrl_tmp_root_dir(rt, data) == -1) {
            std::cerr << "Trying to use the current directory for temporary files.\n";
            set_qrl_tmp_root_dir(rt, current_directory());
        }
        return;
    }
    std::cerr << "Warning: Couldn't find the 'HOME' directory for your user.\n"
              << "Trying to use the current directory for temporary files.\n";
    set_qrl_tmp_root_dir(rt, current_directory());
}

void register_subsystems(Runtime& rt) {
    render::register_commands(rt);
    input::register_commands(rt);
    media::register_commands(rt);
    mesh::register_commands(rt);
    net::register_commands(rt);
    pack::register_commands(rt);
}

void exit_opengl(Runtime& rt) {
    input::close_remotes(rt);
    media::close_movies(rt);
    media::close_audio(media::sound_state(rt));
    network_exit(rt);
    if (TTF_WasInit()) TTF_Quit();
    render::close_display(render::state(rt));
    SDL_Quit();
}

int run_program(Runtime& rt) {
    int status = 0;
    try {
        init_sdl_components(rt);
    } catch (const StartupFailure& f) {
        return f.status;
    }
    render::State& engine = render::state(rt);
    render::init_nongl_variables(engine);
    mesh::init_mesh_library(rt);
    render::QRL_FPSInit(engine.pacing);
    render::apply_startup_overrides(engine.pacing, rt.startup.qrl_flag_dfps, rt.startup.qrl_force_fps,
                                    rt.startup.qrl_edfskip_flag);
    engine.pacing.stop_flag = &interp::pending_signal;
    make_data_directories(rt);
    status = interp::run_script(rt, std::cerr);
    exit_opengl(rt);
    return status;
}

}  // namespace runqrl::app

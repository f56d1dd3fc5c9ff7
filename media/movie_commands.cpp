// Script commands of MOVIE variables: loading, playing, seeking and the
// status; and the joins to the display, which draws a movie's current frame
// wherever a command takes an image and advances every movie at CLEAR.
#include <memory>
#include <string>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "media/commands.h"
#include "media/movie.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::media {

namespace {

using interp::Runtime;

struct Named {
    int handle;
    std::string name;
};

Named fetch_movie(Runtime& rt) {
    // A movie command may change the movie's texture: sprites queued with it
    // are drawn first, with the picture they were queued with.
    render::flush_sprites(render::state(rt));
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_media_variable_position(rt, interp::KIND_MOVIE, rt.scan.option);
    return {rt.vars.movie.DATA[static_cast<size_t>(slot)], rt.scan.option};
}

// The player of a MOVIE that must be loaded; null only if loading left none.
MovieBase* fetch_filled_movie(Runtime& rt) {
    const Named v = fetch_movie(rt);
    if (!rt.vars.movie.loaded(v.handle)) interp::fatal(rt, "Error: MOVIE variable %s is empty\n", v.name.c_str());
    return movie_at(movie_state(rt), v.handle);
}

int fetch_int(Runtime& rt) { return interp::to_int32(interp::fetch_value(rt)); }
// Seconds as the players take them, in milliseconds.
int fetch_ms(Runtime& rt) { return interp::to_int32(interp::fetch_value(rt) * 1000.0); }

void mark(Runtime& rt, int handle, int state) {
    interp::MediaTable& t = rt.vars.movie;
    if (handle >= 0 && static_cast<size_t>(handle) < t.IS_LOADED.size())
        t.IS_LOADED[static_cast<size_t>(handle)] = state;
}

void release(Runtime& rt, int handle) {
    render::flush_sprites(render::state(rt));
    free_movie(movie_state(rt), handle);
    mark(rt, handle, 0);
}

template <bool InMemory>
void cmd_load_movie(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_movie(rt);
    const std::string file = interp::fetch_raw_text(rt);
    if (rt.vars.movie.loaded(v.handle)) release(rt, v.handle);
    MovieState& m = movie_state(rt);
    m.context.audio = audio_ready(rt);
    rt.errors.qrl_movie_error = 0;
    std::string error;
    if (interp::packs_enabled(rt)) {
        rt.errors.qrl_movie_error = 1;
        SDL_RWops* entry = interp::open_media_in_packs(rt, file);
        if (entry == nullptr) return;
        rt.errors.qrl_movie_error = 0;
        // The player's first open takes the entry already opened (a ZIP
        // entry is inflated once); the film's later opens go to the packs.
        auto first = std::make_shared<std::unique_ptr<ByteSource>>(rwops_source(entry));
        SourceOpener through_packs = m.context.open;
        m.context.open = [&, first](const std::string& name) -> std::unique_ptr<ByteSource> {
            if (*first && name == file) return std::move(*first);
            return through_packs(name);
        };
        struct Restore {
            MovieContext& ctx;
            SourceOpener open;
            ~Restore() { ctx.open = std::move(open); }
        } restore{m.context, through_packs};
        error = load_movie(m, v.handle, file, file);
    } else {
        const std::string path = interp::find_media(rt, file);
        // A FIFO or a device is no movie file; asking as the players open
        // files never waits on one.
        if (!open_file_source(path)) error = "Error: Couldn't find the file '" + file + "'\n";
        else error = load_movie(m, v.handle, file, path);
    }
    if (!error.empty()) {
        rt.errors.qrl_movie_error = 1;
        interp::recoverable(rt, "%s", error.c_str());
        return;
    }
    mark(rt, v.handle, 1);
    // A pack's entry is read into memory when it opens (all but the largest
    // RPK entries), so from a pack the movie loads as LOAD_MOVIE loads it.
    if (!InMemory || interp::packs_enabled(rt)) return;
    // A movie that cannot be held in memory still plays from its file.
    error = load_movie_in_memory(m, v.handle, file);
    if (!error.empty()) {
        rt.errors.qrl_movie_error = 1;
        interp::recoverable(rt, "%s", error.c_str());
    }
}

void cmd_delete_movie(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_movie(rt);
    if (rt.vars.movie.loaded(v.handle)) release(rt, v.handle);
}

template <bool (MoviePlayer::*Op)()>
void cmd_op(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    if (MovieBase* p = fetch_filled_movie(rt)) (p->*Op)();
}

void cmd_play_movie(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    MovieBase* p = fetch_filled_movie(rt);
    const int count = fetch_int(rt);
    if (p != nullptr) p->Play(count);
}

void cmd_get_movie_status(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const int slot = interp::fetch_string_variable(rt, "Error: The parameter must be a STRING variable.\n");
    MovieBase* p = fetch_filled_movie(rt);
    MovieStatus st;
    if (p != nullptr) p->GetStatus(st);
    const char* text = "STOPPED";
    if (st.status == MOVIE_PLAYING) text = "PLAYING";
    else if (st.status == MOVIE_PAUSED) text = "PAUSED";
    else if (st.status == MOVIE_FINISHED) text = "FINISHED";
    interp::set_string_variable(rt, slot, text);
}

void cmd_go_to_movie_frame(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    MovieBase* p = fetch_filled_movie(rt);
    const int frame = fetch_int(rt);
    if (p != nullptr) p->GoToFrame(frame);
}

void cmd_go_to_movie_time(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    MovieBase* p = fetch_filled_movie(rt);
    const int ms = fetch_ms(rt);
    if (p != nullptr) p->GoToTime(ms);
}

void cmd_play_movie_frames(Runtime& rt) {
    interp::too_few_too_many(rt, 4);
    MovieBase* p = fetch_filled_movie(rt);
    const int first = fetch_int(rt), last = fetch_int(rt), count = fetch_int(rt);
    if (p != nullptr) p->PlayFrames(first, last, count);
}

void cmd_play_movie_time(Runtime& rt) {
    interp::too_few_too_many(rt, 4);
    MovieBase* p = fetch_filled_movie(rt);
    const int first = fetch_ms(rt), last = fetch_ms(rt), count = fetch_int(rt);
    if (p != nullptr) p->PlayTime(first, last, count);
}

void cmd_set_movie_play_mode(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    MovieBase* p = fetch_filled_movie(rt);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::upper_option(rt);
    int mode = -1;
    if (rt.scan.option == "FORWARD") mode = 0;
    else if (rt.scan.option == "BACKWARD") mode = 1;
    else interp::fatal(rt, "Error: SET_MOVIE_PLAY_MODE accepts only FORWARD or BACKWARD parameters\n");
    if (p != nullptr) p->SetPlayMode(mode);
}

}  // namespace

MovieState& movie_state(Runtime& rt) { return rt.ext.get<MovieState>(); }

void close_movies(Runtime& rt) {
    MovieState& m = movie_state(rt);
    for (size_t h = 0; h < m.MOVIE.size(); ++h) free_movie(m, static_cast<int>(h));
}

const std::vector<interp::Command> movie_commands = {
    {"LOAD_MOVIE", cmd_load_movie<false>, false, 2},
    {"LOAD_MOVIE_IN_MEMORY", cmd_load_movie<true>, false, 2},
    {"DELETE_MOVIE", cmd_delete_movie, false, 1},
    {"UPDATE_MOVIE", cmd_op<&MoviePlayer::Update>, false, 1},
    {"PLAY_MOVIE", cmd_play_movie, false, 2},
    {"STOP_MOVIE", cmd_op<&MoviePlayer::Stop>, false, 1},
    {"PAUSE_MOVIE", cmd_op<&MoviePlayer::Pause>, false, 1},
    {"RESUME_MOVIE", cmd_op<&MoviePlayer::Resume>, false, 1},
    {"GET_MOVIE_STATUS", cmd_get_movie_status, false, 2},
    {"GO_TO_MOVIE_FRAME", cmd_go_to_movie_frame, false, 2},
    {"GO_TO_MOVIE_TIME", cmd_go_to_movie_time, false, 2},
    {"PLAY_MOVIE_FRAMES", cmd_play_movie_frames, false, 4},
    {"PLAY_MOVIE_TIME", cmd_play_movie_time, false, 4},
    {"SET_MOVIE_PLAY_MODE", cmd_set_movie_play_mode, false, 2},
};

void register_movie_commands(Runtime& rt) {
    rt.dispatcher.add_table(movie_commands);
    rt.vars.release_resource[interp::KIND_MOVIE] = [&rt](int handle) { free_movie(movie_state(rt), handle); };
    MovieContext& ctx = movie_state(rt).context;
    ctx.ticks = [&rt] { return render::clock_of(render::state(rt).pacing).ticks(); };
    ctx.open = [&rt](const std::string& name) -> std::unique_ptr<ByteSource> {
        if (!interp::packs_enabled(rt)) return open_file_source(interp::find_media(rt, name));
        std::string why;
        return rwops_source(rt.ext.get<interp::MediaPackHook>().open(rt, name, why));
    };
    render::State& engine = render::state(rt);
    engine.display.update_movies = [&rt] { update_movies(movie_state(rt)); };
    engine.image.movie_frame = [&rt](int handle, render::MovieFrame& f) {
        MovieBase* p = movie_at(movie_state(rt), handle);
        if (p == nullptr) return false;
        MovieStatus st;
        p->GetStatus(st);
        // A texture shows only once a frame has been copied into it.
        f.texture = st.texture_w == -1 ? -1 : st.texture;
        f.texture_w = std::max(0, st.texture_w);
        f.texture_h = std::max(0, st.texture_h);
        f.status = st.status;
        f.frame_w = st.frame_w;
        f.frame_h = st.frame_h;
        return true;
    };
}

}  // namespace runqrl::media

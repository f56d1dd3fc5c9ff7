// The movie interface: choosing a player by name, the parts both players
// share, and the movie slots behind MOVIE variables.
#include "media/movie.h"

#include <algorithm>
#include <cctype>

#include "media/film.h"
#include "media/flic.h"
#include "render/image.h"

namespace runqrl::media {

namespace {

// Each byte goes through unsigned char first, so bytes above 127 never reach std::tolower as
// negative values.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Matches a part anywhere in the name, in any case: "Intro.FLC.bak" lowers to "intro.flc.bak",
// which contains ".flc", so it counts as a FLIC name.
bool contains_any(const std::string& name, std::initializer_list<const char*> parts) {
    const std::string l = lower(name);
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return l.find(p) != std::string::npos; });
}

}  // namespace

// Always succeeds; the surface is reported only as 1 or 0, never as the pointer.
bool MovieBase::GetStatus(MovieStatus& out) const {
    out.surface = surface != nullptr ? 1 : 0;
    out.x = surface_x;
    out.y = surface_y;
    out.texture = texture;
    out.texture_w = texture_w;
    out.texture_h = texture_h;
    out.status = status;
    out.current_frame = current_frame;
    out.frame_w = width;
    out.frame_h = height;
    out.frames = frames;
    return true;
}

// A null target stops copies to a surface. The forced update shows the current frame at once, and
// its result is the method's result.
bool MovieBase::SetSDLSurface(SDL_Surface* target, int x, int y) {
    surface = target;
    surface_x = x;
    surface_y = y;
    return ForceUpdateFrame();
}

// Setting the sizes back to -1 makes the next copy define the texture's storage anew, in show_rgb
// and in show_rgba alike.
bool MovieBase::SetTexture(int name, int x, int y) {
    texture = name;
    texture_w = texture_h = -1;
    (void)x, (void)y;  // a texture always holds the frame at its corner
    return ForceUpdateFrame();
}

// Only a playing movie pauses; in any other state nothing changes and the call fails.
bool MovieBase::Pause() {
    if (status != MOVIE_PLAYING) return false;
    status = MOVIE_PAUSED;
    return true;
}

bool MovieBase::Resume() {
    if (status != MOVIE_PAUSED) return false;
    status = MOVIE_PLAYING;
    return true;
}

// While the status is 5, too_early answers false, so Update draws a frame whatever the clock says.
// Any status Update sets is then overwritten by the old one.
bool MovieBase::ForceUpdateFrame() {
    const int old = status;
    status = MOVIE_FORCED;
    const bool ok = Update();
    status = old;
    return ok;
}

// Unsigned subtraction keeps the wait right across the clock's wrap: last_time 4294967290 and now
// 10 give 16. With fps 25, a gap of 30 ms is below the 40 ms period, so the movie waits.
bool MovieBase::too_early() {
    if (status != MOVIE_PLAYING) return false;
    const uint32_t now = ctx_.ticks ? ctx_.ticks() : SDL_GetTicks();
    if (due) {
        due = false;
        last_time = now;
        return false;
    }
    if (now - last_time < static_cast<uint32_t>(period())) return true;
    last_time = now;
    return false;
}

// fps 25 gives 40; fps 0 or less counts as 1 and gives 1000; fps 2000 gives 0, which is raised to
// 1.
int MovieBase::period() const { return std::max(1, 1000 / std::max(1, fps)); }

// A count of 3 plays three times; 0 loops forever; a negative count plays once.
void MovieBase::set_plays(int count) {
    plays_left = count > 0 ? count : 1;
    loop_forever = count == 0;
}

// The error text is left as it is, so GetError still reports after a close; a status of 0 matches
// no status code.
void MovieBase::reset_common(int default_fps) {
    filename.clear();
    frames = 0;
    fps = default_fps;
    current_frame = -1;
    first_frame = last_frame = 0;
    width = height = 0;
    last_time = 0;
    due = false;
    surface = nullptr;
    surface_x = surface_y = 0;
    texture = -1;
    texture_w = texture_h = -1;
    conversion = {};
    plays_left = 1;
    loop_forever = false;
    status = 0;
}

// The texture's power-of-two size is chosen only on the first copy after SetTexture and then kept
// for later frames.
void MovieBase::show_rgb(const unsigned char* rgb, int w, int h) {
    if (surface != nullptr) render::BlitBuffer24ToSurface(surface, surface_x, surface_y, rgb, w, h);
    if (texture == -1) return;
    const bool define = texture_w == -1;
    if (define) {
        texture_w = render::power_of_two(w);
        texture_h = render::power_of_two(h);
    }
    render::BlitBuffer24ToTexture(static_cast<unsigned>(texture), rgb, w, h, texture_w, texture_h, define, conversion);
}

// For a surface, the frame is rebuilt as RGB with its top row first and alpha dropped: with tex_h
// 256, frame row 0 comes from texture row 255.
void MovieBase::show_rgba(const unsigned char* rgba, int frame_w, int frame_h, int tex_w, int tex_h) {
    if (surface != nullptr) {
        // The texture buffer holds the frame's top row last.
        const size_t row = static_cast<size_t>(frame_w) * 3;
        conversion.resize(row * static_cast<size_t>(frame_h));
        for (int y = 0; y < frame_h; ++y) {
            const unsigned char* from = rgba + static_cast<size_t>(tex_h - 1 - y) * static_cast<size_t>(tex_w) * 4;
            for (int x = 0; x < frame_w; ++x)
                std::copy_n(from + static_cast<size_t>(x) * 4, 3, &conversion[row * static_cast<size_t>(y) + x * 3u]);
        }
        render::BlitBuffer24ToSurface(surface, surface_x, surface_y, conversion.data(), frame_w, frame_h);
    }
    if (texture == -1) return;
    // A picture of another size than the one before needs the texture anew.
    const bool define = texture_w != tex_w || texture_h != tex_h;
    texture_w = tex_w;
    texture_h = tex_h;
    render::BlitRgbaBufferToTexture(static_cast<unsigned>(texture), rgba, tex_w, tex_h, define);
}

bool FLICIs(const std::string& name) { return contains_any(name, {".flc", ".fli"}); }
bool FILMIs(const std::string& name) { return contains_any(name, {".film", ".flm"}); }
bool MovieIs(const std::string& name) { return FILMIs(name) || FLICIs(name); }

// FILM is tried first, so "a.flm.fli" gets the FILM player.
std::unique_ptr<MovieBase> MovieSetPlayer(const std::string& name, MovieContext& ctx) {
    if (FILMIs(name)) return std::make_unique<FilmPlayer>(ctx);
    if (FLICIs(name)) return std::make_unique<FlicPlayer>(ctx);
    return nullptr;
}

// Null for a negative handle, one past the slots, or a slot that free_movie emptied.
MovieBase* movie_at(MovieState& m, int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= m.MOVIE.size()) return nullptr;
    return m.MOVIE[static_cast<size_t>(handle)].get();
}

// Both vectors grow together, so a handle valid in MOVIE is valid in TEXTURE_MOVIE. The player is
// stored only after Open and SetTexture succeed; otherwise the slot stays empty.
std::string load_movie(MovieState& m, int handle, const std::string& name, const std::string& path) {
    if (handle < 0) return "Error: Couldn't open movie '" + name + "'\n";
    free_movie(m, handle);
    if (m.MOVIE.size() <= static_cast<size_t>(handle)) {
        m.MOVIE.resize(static_cast<size_t>(handle) + 1);
        m.TEXTURE_MOVIE.resize(static_cast<size_t>(handle) + 1, 0);
    }
    std::unique_ptr<MovieBase> player = MovieSetPlayer(name, m.context);
    // The reason follows on a line of its own, for the person reading it.
    auto with_reason = [&](std::string message) {
        if (player && !player->GetError().empty()) message += "- Reason: " + player->GetError() + "\n";
        return message;
    };
    if (!player || !player->Open(path)) return with_reason("Error: Couldn't open movie '" + name + "'\n");
    // SetTexture forces an update, so the first frame is copied into the new texture while
    // loading.
    const unsigned texture = render::create_texture_name();
    if (!player->SetTexture(static_cast<int>(texture), 0, 0)) {
        // The message is built before Close, from the reason the failed call left, and the texture
        // name is given back.
        std::string message = with_reason("Error: Couldn't load movie '" + name + "'\n");
        player->Close();
        render::delete_texture_name(texture);
        return message;
    }
    m.TEXTURE_MOVIE[static_cast<size_t>(handle)] = texture;
    m.MOVIE[static_cast<size_t>(handle)] = std::move(player);
    return "";
}

// An empty handle gives the message with no reason line.
std::string load_movie_in_memory(MovieState& m, int handle, const std::string& name) {
    MovieBase* player = movie_at(m, handle);
    if (player != nullptr && player->LoadInMemory()) return "";
    std::string message = "Error: Couldn't load movie '" + name + "' in memory\n";
    if (player != nullptr && !player->GetError().empty()) message += "- Reason: " + player->GetError() + "\n";
    return message;
}

// An empty handle is left alone. Resetting the pointer destroys the player after its explicit
// Close.
void free_movie(MovieState& m, int handle) {
    MovieBase* player = movie_at(m, handle);
    if (player == nullptr) return;
    player->Close();
    render::delete_texture_name(m.TEXTURE_MOVIE[static_cast<size_t>(handle)]);
    m.TEXTURE_MOVIE[static_cast<size_t>(handle)] = 0;
    m.MOVIE[static_cast<size_t>(handle)].reset();
}

// Empty slots are skipped, and each Update's result is ignored.
void update_movies(MovieState& m) {
    for (auto& player : m.MOVIE)
        if (player) player->Update();
}

}  // namespace runqrl::media

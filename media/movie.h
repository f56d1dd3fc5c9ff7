// The movie interface: one operation table for the FLIC and FILM players,
// the status record, and the per-variable movie slots.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/byte_source.h"

namespace runqrl::media {

enum MovieStatusCode : int {
    MOVIE_LOADED = 1,
    MOVIE_PLAYING = 2,
    MOVIE_PAUSED = 3,
    MOVIE_STOPPED = 4,
    MOVIE_FORCED = 5,  // a forced single update is running; never seen outside one
    MOVIE_FINISHED = 6,
};

// The status record, in its established order.
struct MovieStatus {
    int surface = 0;  // 1 when a target surface is set
    int x = 0, y = 0;
    int texture = -1;
    int texture_w = -1, texture_h = -1;  // powers of two, -1 until the first copy
    int status = 0;
    int current_frame = -1;
    int frame_w = 0, frame_h = 0;
    int frames = 0;
};

// What the players share with the program around them.
struct MovieContext {
    // Milliseconds, wrapping; the runtime's clock, a test's own in tests.
    std::function<uint32_t()> ticks;
    SourceOpener open = open_file_source;
    // Whether the audio device is usable; without it films are silent.
    bool audio = false;
    // Set while some open film holds a music; a film opened meanwhile gets none.
    bool FILMMusicLoaded = false;
};

// The operation table: each player implements every operation. Operations
// return false on failure and leave the reason for GetError. The
// constructor leaves the player as SafeInit does.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    virtual const char* Name() const = 0;
    virtual bool Open(const std::string& file) = 0;
    virtual void Close() = 0;
    virtual bool SetSDLSurface(SDL_Surface* surface, int x, int y) = 0;
    virtual bool SetTexture(int texture, int x, int y) = 0;
    virtual bool Stop() = 0;
    virtual bool Play(int count) = 0;
    virtual bool Update() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool GetStatus(MovieStatus& out) const = 0;
    virtual bool LoadInMemory() = 0;
    virtual bool GoToFrame(int frame) = 0;
    virtual bool GoToTime(int ms) = 0;
    virtual bool PlayFrames(int first, int last, int count) = 0;
    virtual bool PlayTime(int first_ms, int last_ms, int count) = 0;
    virtual bool SetPlayMode(int mode) = 0;
    virtual std::string GetError() const = 0;
};

// What both players keep alike: the targets, the clock, the play counts and
// the frame timing.
class MovieBase : public MoviePlayer {
public:
    explicit MovieBase(MovieContext& ctx) : ctx_(ctx) {}
    bool GetStatus(MovieStatus& out) const override;
    std::string GetError() const override { return error_; }
    bool SetSDLSurface(SDL_Surface* surface, int x, int y) override;
    bool SetTexture(int texture, int x, int y) override;
    bool Pause() override;
    bool Resume() override;

    // One update with the status forced to 5, the old status afterwards.
    bool ForceUpdateFrame();
    // The RGB frame (rows top first) of the FLIC player, the RGBA texture
    // buffer (rows bottom first) of the FILM player; for tests and tools.
    virtual const std::vector<unsigned char>& pixels() const = 0;

protected:
    // Whether a playing movie must still wait for its next frame; when not,
    // the time of this frame is kept. After a rewind or a seek it need not.
    bool too_early();
    // The milliseconds one frame lasts: at least 1.
    int period() const;
    void set_plays(int count);
    // Puts the fields every player has back as a fresh player has them.
    void reset_common(int default_fps);
    // Copies the frame to the targets that are set.
    void show_rgb(const unsigned char* rgb, int w, int h);
    void show_rgba(const unsigned char* rgba, int frame_w, int frame_h, int tex_w, int tex_h);
    template <class... A>
    bool fail(const char* format, A... args);

    MovieContext& ctx_;
    std::string filename;
    int frames = 0;
    int fps = 1;
    int current_frame = -1;
    int first_frame = 0, last_frame = 0;
    int width = 0, height = 0;
    uint32_t last_time = 0;
    bool due = false;  // the next update shows a frame whatever the clock says
    SDL_Surface* surface = nullptr;
    int surface_x = 0, surface_y = 0;
    int texture = -1;
    int texture_w = -1, texture_h = -1;
    std::vector<unsigned char> conversion;
    int plays_left = 1;
    bool loop_forever = false;
    int status = 0;
    std::string error_;
};

template <class... A>
bool MovieBase::fail(const char* format, A... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    error_ = text;
    return false;
}

// Either player accepts the name: ".film"/".flm" (FILM) or ".flc"/".fli"
// (FLIC) anywhere in it, in any case.
bool FLICIs(const std::string& name);
bool FILMIs(const std::string& name);
bool MovieIs(const std::string& name);
// The player for a name, FILM before FLIC; null when neither takes it.
std::unique_ptr<MovieBase> MovieSetPlayer(const std::string& name, MovieContext& ctx);

// The movies the runtime keeps, by the MOVIE variables' handles.
struct MovieState {
    MovieContext context;
    std::vector<std::unique_ptr<MovieBase>> MOVIE;
    std::vector<unsigned> TEXTURE_MOVIE;  // 0 for none
};

// The player under a handle; null when it holds none.
MovieBase* movie_at(MovieState& m, int handle);
// Loads a movie into a handle (`name` as the script gave it, `path` where it
// was found): "" on success, else the script's message, the player's reason
// on a line of its own.
std::string load_movie(MovieState& m, int handle, const std::string& name, const std::string& path);
// Reads every frame of a loaded movie into memory; "" or the message. The
// movie stays loaded either way (a FLIC always streams).
std::string load_movie_in_memory(MovieState& m, int handle, const std::string& name);
// Deletes the texture and closes the movie; the handle then holds none.
void free_movie(MovieState& m, int handle);
// Advances every loaded movie once.
void update_movies(MovieState& m);

}  // namespace runqrl::media

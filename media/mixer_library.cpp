// The mixer library's functions, forwarded to the library opened when sound
// is first needed (see render/shared_library.h). A call the library cannot
// serve fails as the library's own failures do, with the reason as SDL's
// error, so the sound commands report it in their usual way.
#include <SDL_mixer.h>

#include "render/shared_library.h"

namespace {

runqrl::render::SharedLibrary& library() {
    static runqrl::render::SharedLibrary lib("libSDL2_mixer-2.0.so.0");
    return lib;
}

// Ownership of a stream handed over with freesrc is kept when nothing reads it.
template <class T>
T* closing(SDL_RWops* src, int freesrc) {
    if (src != nullptr && freesrc != 0) SDL_RWclose(src);
    return nullptr;
}

}  // namespace

#define MIXER_FUNCTION(name) static auto* const f = library().function<decltype(name)>(#name)
#define FORWARD(name, fail, ...)   \
    MIXER_FUNCTION(name);          \
    if (f == nullptr) return fail; \
    return f(__VA_ARGS__)

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    FORWARD(Mix_OpenAudio, -1, frequency, format, channels, chunksize);
}
void Mix_CloseAudio(void) { FORWARD(Mix_CloseAudio, void()); }
int Mix_QuerySpec(int* frequency, Uint16* format, int* channels) {
    FORWARD(Mix_QuerySpec, 0, frequency, format, channels);
}
int Mix_AllocateChannels(int numchans) { FORWARD(Mix_AllocateChannels, 0, numchans); }
Mix_Chunk* Mix_LoadWAV_RW(SDL_RWops* src, int freesrc) {
    FORWARD(Mix_LoadWAV_RW, closing<Mix_Chunk>(src, freesrc), src, freesrc);
}
Mix_Music* Mix_LoadMUS(const char* file) { FORWARD(Mix_LoadMUS, nullptr, file); }
Mix_Music* Mix_LoadMUS_RW(SDL_RWops* src, int freesrc) {
    FORWARD(Mix_LoadMUS_RW, closing<Mix_Music>(src, freesrc), src, freesrc);
}
void Mix_FreeChunk(Mix_Chunk* chunk) { FORWARD(Mix_FreeChunk, void(), chunk); }
void Mix_FreeMusic(Mix_Music* music) { FORWARD(Mix_FreeMusic, void(), music); }
int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    FORWARD(Mix_PlayChannelTimed, -1, channel, chunk, loops, ticks);
}
int Mix_PlayMusic(Mix_Music* music, int loops) { FORWARD(Mix_PlayMusic, -1, music, loops); }
int Mix_Volume(int channel, int volume) { FORWARD(Mix_Volume, 0, channel, volume); }
int Mix_VolumeMusic(int volume) { FORWARD(Mix_VolumeMusic, 0, volume); }
int Mix_HaltChannel(int channel) { FORWARD(Mix_HaltChannel, 0, channel); }
int Mix_HaltMusic(void) { FORWARD(Mix_HaltMusic, 0); }
void Mix_PauseMusic(void) { FORWARD(Mix_PauseMusic, void()); }
void Mix_ResumeMusic(void) { FORWARD(Mix_ResumeMusic, void()); }
int Mix_SetMusicPosition(double position) { FORWARD(Mix_SetMusicPosition, -1, position); }
int Mix_Playing(int channel) { FORWARD(Mix_Playing, 0, channel); }
int Mix_PlayingMusic(void) { FORWARD(Mix_PlayingMusic, 0); }
Mix_Chunk* Mix_GetChunk(int channel) { FORWARD(Mix_GetChunk, nullptr, channel); }
void Mix_SetPostMix(void (*mix_func)(void*, Uint8*, int), void* arg) { FORWARD(Mix_SetPostMix, void(), mix_func, arg); }

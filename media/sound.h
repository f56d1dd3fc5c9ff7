// The sound engine: the one mixer device, clips on eight channels and the
// single music stream, kept by handle; volumes given in percent.
#pragma once
#include <SDL_mixer.h>

#include <memory>
#include <string>
#include <vector>

namespace runqrl::media {

constexpr int kSoundChannels = 8;
constexpr int kRequestedFrequency = 44100;
constexpr int kMixerBufferFrames = 1024;

struct ChunkFree {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};
struct MusicFree {
    void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
};
using Clip = std::unique_ptr<Mix_Chunk, ChunkFree>;
using Music = std::unique_ptr<Mix_Music, MusicFree>;

struct SoundSlot {
    Clip clip;
    int channel = -1;  // where the clip was last started; -1 when no channel was free
};

struct SoundState {
    bool mixer_open = false;    // this state opened the device and closes it
    bool open_pending = false;  // start-up left opening the device to the first command that needs it
    // What the device was asked for, then what it gave.
    int qrlfrequency = kRequestedFrequency;
    Uint16 qrlaudio_format = AUDIO_S16LSB;
    int qrlaudio_channels = 2;
    // Indexed by the SOUND and MUSIC variables' handles.
    std::vector<SoundSlot> SAMPLE_SND;
    std::vector<Music> MUSIC_DATA;
};

// Opens the device; "" on success, else the mixer's reason.
std::string sound_init(SoundState& s);
// Frees every clip and music, then closes the device if this state opened it.
void close_audio(SoundState& s);

// Loads a whole clip into the handle's slot from `stream` when given (the
// loader closes it), else from the file; "" on success, else the reason.
std::string load_sound(SoundState& s, int handle, const std::string& path, SDL_RWops* stream = nullptr);
bool has_sound(const SoundState& s, int handle);
// Frees the handle's clip, if any; a channel playing it stops.
void free_sound(SoundState& s, int handle);
// Stops every channel playing the handle's clip, then starts it on the first
// free channel, `count` times (0 or less: without end). False without a clip.
bool play_sound(SoundState& s, int handle, int count);
// Stops the clip's last channel, unless that channel now plays another clip.
void stop_sound(SoundState& s, int handle);
// The channel the clip was last started on; -1 when none.
int sound_channel(const SoundState& s, int handle);

std::string load_music(SoundState& s, int handle, const std::string& path, SDL_RWops* stream = nullptr);
bool has_music(const SoundState& s, int handle);
void free_music(SoundState& s, int handle);
// Plays the handle's music `count` times (0 or less: without end), replacing
// whatever music played. False without a music.
bool play_music(SoundState& s, int handle, int count);
void stop_music();

// The mixer's volume for a percentage: percent * 128 / 100, truncated; the
// mixer itself keeps it within its range.
int mixer_volume(int percent);
void set_sound_volume(int percent);
void set_music_volume(int percent);

}  // namespace runqrl::media

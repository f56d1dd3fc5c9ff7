// Sound effects and music over SDL_mixer.
#include "media/sound.h"

#include <algorithm>
#include <climits>

namespace runqrl::media {

namespace {

// Returns the element for a handle, or nullptr when the handle is negative or past the end (size
// 3, handle 3 gives nullptr); it never grows the vector, so lookups of unknown handles change
// nothing.
template <class T>
T* at(std::vector<T>& v, int handle) {
    return handle >= 0 && static_cast<size_t>(handle) < v.size() ? &v[static_cast<size_t>(handle)] : nullptr;
}

template <class T>
const T* at(const std::vector<T>& v, int handle) {
    // Reuses the non-const overload; that one only takes an element's address, so nothing is
    // written through the cast.
    return at(const_cast<std::vector<T>&>(v), handle);
}

// Callers check for a negative handle first. New slots are default-built: an empty clip with
// channel -1, or an empty music. Handle 5 on a size-2 vector grows it to 6.
template <class T>
T& grow_to(std::vector<T>& v, int handle) {
    if (static_cast<size_t>(handle) >= v.size()) v.resize(static_cast<size_t>(handle) + 1);
    return v[static_cast<size_t>(handle)];
}

// The mixer counts plays after the first; it loops without end below 0.
int chunk_loops(int count) { return count > 0 ? count - 1 : -1; }

}  // namespace

// On failure this returns the mixer's reason and leaves mixer_open false. On success it reserves
// kSoundChannels channels and reads back the spec.
std::string sound_init(SoundState& s) {
    s.qrlfrequency = kRequestedFrequency;
    s.qrlaudio_format = AUDIO_S16LSB;
    s.qrlaudio_channels = 2;
    if (Mix_OpenAudio(s.qrlfrequency, s.qrlaudio_format, s.qrlaudio_channels, kMixerBufferFrames) != 0)
        return Mix_GetError();
    s.mixer_open = true;
    Mix_AllocateChannels(kSoundChannels);
    // Overwrites the requested values with what the device gave, so later messages report the real
    // frequency.
    Mix_QuerySpec(&s.qrlfrequency, &s.qrlaudio_format, &s.qrlaudio_channels);
    return "";
}

void close_audio(SoundState& s) {
    // Clips and music are freed before Mix_CloseAudio, so their deleters run while the mixer is
    // still open. The tables are cleared even when this state never opened the device.
    s.SAMPLE_SND.clear();
    s.MUSIC_DATA.clear();
    if (!s.mixer_open) return;
    Mix_CloseAudio();
    s.mixer_open = false;
}

std::string load_sound(SoundState& s, int handle, const std::string& path, SDL_RWops* stream) {
    if (handle < 0) {
        if (stream != nullptr) SDL_RWclose(stream);
        return "no such sound";
    }
    // Freed first, so a failed load leaves the handle empty rather than holding its old clip.
    free_sound(s, handle);
    if (stream == nullptr) stream = SDL_RWFromFile(path.c_str(), "rb");
    if (stream == nullptr) return SDL_GetError();
    // With the second argument 1 the mixer takes over the stream and closes it.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 1);
    if (chunk == nullptr) return Mix_GetError();
    // The table grows only after a successful load.
    SoundSlot& slot = grow_to(s.SAMPLE_SND, handle);
    slot.clip.reset(chunk);
    slot.channel = -1;
    return "";
}

bool has_sound(const SoundState& s, int handle) {
    const SoundSlot* slot = at(s.SAMPLE_SND, handle);
    return slot != nullptr && slot->clip != nullptr;
}

void free_sound(SoundState& s, int handle) {
    if (SoundSlot* slot = at(s.SAMPLE_SND, handle)) {
        slot->clip.reset();
        slot->channel = -1;
    }
}

// `count` passes through chunk_loops: 3 gives 2 loops, which is three plays; 0 gives -1, which
// loops without end.
bool play_sound(SoundState& s, int handle, int count) {
    SoundSlot* slot = at(s.SAMPLE_SND, handle);
    if (slot == nullptr || slot->clip == nullptr) return false;
    Mix_Chunk* clip = slot->clip.get();
    // A clip started again restarts rather than layering a second copy.
    for (int c = 0; c < kSoundChannels; ++c)
        if (Mix_Playing(c) != 0 && Mix_GetChunk(c) == clip) Mix_HaltChannel(c);
    // Channel -1 asks for the first free channel; the last -1 means no time limit. The result, -1
    // when every channel is busy, is what stop_sound later checks.
    slot->channel = Mix_PlayChannelTimed(-1, clip, chunk_loops(count), -1);
    return true;
}

void stop_sound(SoundState& s, int handle) {
    const SoundSlot* slot = at(s.SAMPLE_SND, handle);
    if (slot == nullptr || slot->clip == nullptr) return;
    const int c = slot->channel;
    // The channel may have been handed to another clip since; that one plays on.
    if (c >= 0 && c < kSoundChannels && Mix_GetChunk(c) == slot->clip.get()) Mix_HaltChannel(c);
}

int sound_channel(const SoundState& s, int handle) {
    const SoundSlot* slot = at(s.SAMPLE_SND, handle);
    // Reports the stored channel even after the clip has finished there.
    return slot != nullptr ? slot->channel : -1;
}

std::string load_music(SoundState& s, int handle, const std::string& path, SDL_RWops* stream) {
    if (handle < 0) {
        if (stream != nullptr) SDL_RWclose(stream);
        return "no such music";
    }
    // Freed first, so a failed load leaves the handle empty.
    free_music(s, handle);
    // A stream is read while the music plays, so the music owns it.
    Mix_Music* music = stream != nullptr ? Mix_LoadMUS_RW(stream, 1) : Mix_LoadMUS(path.c_str());
    if (music == nullptr) return Mix_GetError();
    grow_to(s.MUSIC_DATA, handle).reset(music);
    return "";
}

bool has_music(const SoundState& s, int handle) {
    const Music* m = at(s.MUSIC_DATA, handle);
    return m != nullptr && *m != nullptr;
}

void free_music(SoundState& s, int handle) {
    if (Music* m = at(s.MUSIC_DATA, handle)) m->reset();
}

bool play_music(SoundState& s, int handle, int count) {
    Music* m = at(s.MUSIC_DATA, handle);
    if (m == nullptr || *m == nullptr) return false;
    // Unlike channels, the music stream counts every play.
    Mix_PlayMusic(m->get(), count > 0 ? count : -1);
    return true;
}

void stop_music() { Mix_HaltMusic(); }

// Multiplies in long long so a large percent cannot overflow int. 50 gives 50*128/100 = 64, 150
// gives 192, and -10 gives -12, truncated toward zero.
int mixer_volume(int percent) {
    const long long v = static_cast<long long>(percent) * MIX_MAX_VOLUME / 100;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Channel -1 sets every channel's volume.
void set_sound_volume(int percent) { Mix_Volume(-1, mixer_volume(percent)); }

void set_music_volume(int percent) { Mix_VolumeMusic(mixer_volume(percent)); }

}  // namespace runqrl::media

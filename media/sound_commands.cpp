// Script commands of sound effects and music: SOUND and MUSIC variables,
// playing, stopping and volumes. With audio unusable each of them does
// nothing, and loads succeed without loading, so scripts run unchanged.
#include <SDL.h>

#include <iostream>
#include <string>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/platform.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "media/commands.h"
#include "media/sound.h"

namespace runqrl::media {

namespace {

using interp::Runtime;

bool audio(Runtime& rt) { return audio_ready(rt); }

// The variable of `kind` named by the next parameter: its handle, and its
// name for messages.
struct Named {
    int handle;
    std::string name;
};

Named fetch_media(Runtime& rt, int kind) {
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_media_variable_position(rt, kind, rt.scan.option);
    return {rt.vars.media(kind).DATA[static_cast<size_t>(slot)], rt.scan.option};
}

int fetch_int(Runtime& rt) { return interp::to_int32(interp::fetch_value(rt)); }

// The load state lives at the handle: for a borrowed parameter, the caller's slot.
int* load_state(Runtime& rt, int kind, int handle) {
    interp::MediaTable& t = rt.vars.media(kind);
    if (handle < 0 || static_cast<size_t>(handle) >= t.IS_LOADED.size()) return nullptr;
    return &t.IS_LOADED[static_cast<size_t>(handle)];
}

void mark(Runtime& rt, int kind, int handle, int state) {
    if (int* st = load_state(rt, kind, handle)) *st = state;
}

bool loaded(Runtime& rt, int kind, int handle) { return rt.vars.media(kind).loaded(handle); }

// Empties a loaded variable. With audio usable it must hold a clip; one
// filled while audio was unusable holds nothing to free.
void release_sound(Runtime& rt, int handle) {
    if (audio(rt) && !has_sound(sound_state(rt), handle))
        interp::recoverable(rt, "Error: The sound to free is not loaded.\n");
    free_sound(sound_state(rt), handle);
    mark(rt, interp::KIND_SOUND, handle, 0);
}

void release_music(Runtime& rt, int handle) {
    free_music(sound_state(rt), handle);
    mark(rt, interp::KIND_MUSIC, handle, 0);
}

void cmd_load_sound(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_media(rt, interp::KIND_SOUND);
    const std::string file = interp::fetch_raw_text(rt);
    if (loaded(rt, interp::KIND_SOUND, v.handle)) release_sound(rt, v.handle);
    rt.errors.qrl_sound_error = 0;
    SDL_RWops* entry = nullptr;
    if (audio(rt) && interp::packs_enabled(rt)) {
        rt.errors.qrl_sound_error = 1;
        if ((entry = interp::open_media_in_packs(rt, file)) == nullptr) return;
        rt.errors.qrl_sound_error = 0;
    }
    if (audio(rt) && !load_sound(sound_state(rt), v.handle, interp::find_media(rt, file), entry).empty()) {
        rt.errors.qrl_sound_error = 1;
        interp::recoverable(rt, "Error: Couldn't load sound '%s'.\n", file.c_str());
        return;
    }
    mark(rt, interp::KIND_SOUND, v.handle, 1);
}

void cmd_delete_sound(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_media(rt, interp::KIND_SOUND);
    if (loaded(rt, interp::KIND_SOUND, v.handle)) release_sound(rt, v.handle);
}

// A SOUND that must hold a clip; empty is fatal even without audio, as it
// is a fault of the script wherever it runs.
Named fetch_filled_sound(Runtime& rt) {
    Named v = fetch_media(rt, interp::KIND_SOUND);
    if (!loaded(rt, interp::KIND_SOUND, v.handle))
        interp::fatal(rt, "Error: SOUND variable %s is empty\n", v.name.c_str());
    return v;
}

void cmd_play_sound(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_filled_sound(rt);
    const int count = fetch_int(rt);
    if (audio(rt) && !play_sound(sound_state(rt), v.handle, count))
        interp::recoverable(rt, "Error: Sound variable not defined.\n");
}

void cmd_stop_sound(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_filled_sound(rt);
    if (audio(rt)) stop_sound(sound_state(rt), v.handle);
}

void cmd_set_sound_volume(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int percent = fetch_int(rt);
    if (audio(rt)) set_sound_volume(percent);
}

void cmd_load_music(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_media(rt, interp::KIND_MUSIC);
    const std::string file = interp::fetch_raw_text(rt);
    if (loaded(rt, interp::KIND_MUSIC, v.handle)) release_music(rt, v.handle);
    rt.errors.qrl_music_error = 0;
    // A music from a pack keeps its stream, and with it the entry, while it lives.
    SDL_RWops* entry = nullptr;
    if (audio(rt) && interp::packs_enabled(rt)) {
        rt.errors.qrl_music_error = 1;
        if ((entry = interp::open_media_in_packs(rt, file)) == nullptr) return;
        rt.errors.qrl_music_error = 0;
    }
    if (audio(rt) && !load_music(sound_state(rt), v.handle, interp::find_media(rt, file), entry).empty()) {
        rt.errors.qrl_music_error = 1;
        interp::recoverable(rt, "Error: Couldn't load music '%s'\n", file.c_str());
        return;
    }
    mark(rt, interp::KIND_MUSIC, v.handle, 1);
}

void cmd_delete_music(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_media(rt, interp::KIND_MUSIC);
    if (loaded(rt, interp::KIND_MUSIC, v.handle)) release_music(rt, v.handle);
}

void cmd_play_music(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_media(rt, interp::KIND_MUSIC);
    if (!loaded(rt, interp::KIND_MUSIC, v.handle))
        interp::fatal(rt, "Error: MUSIC variable %s is empty\n", v.name.c_str());
    const int count = fetch_int(rt);
    if (audio(rt) && !play_music(sound_state(rt), v.handle, count))
        interp::recoverable(rt, "Error: Music variable not defined.\n");
}

void cmd_stop_music(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (audio(rt)) stop_music();
}

void cmd_set_music_volume(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int percent = fetch_int(rt);
    if (audio(rt)) set_music_volume(percent);
}

// The device is opened once at start-up, so the frequency is only kept.
void cmd_set_audio_frequency(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    sound_state(rt).qrlfrequency = fetch_int(rt);
}

}  // namespace

bool audio_ready(Runtime& rt) {
    SoundState& sound = sound_state(rt);
    if (!sound.open_pending) return rt.startup.qrlissoundinit != 0;
    sound.open_pending = false;
    bool failed;
    {
        interp::QuietStderr quiet;
        failed = SDL_InitSubSystem(SDL_INIT_AUDIO) != 0;
    }
    if (failed) {
        std::cerr << "Sound initialization failed: " << SDL_GetError() << "\n";
        rt.startup.qrlissoundinit = 0;
    }
    // The mixer is tried even when the audio subsystem failed, as it always
    // has; it starts the subsystem itself.
    std::string reason;
    {
        interp::QuietStderr quiet;
        reason = sound_init(sound);
    }
    if (!reason.empty()) {
        std::cerr << "Warning: Couldn't set " << sound.qrlfrequency << " Hz 16-bit audio\n- Reason: " << reason << "\n";
        rt.startup.qrlissoundinit = 0;
    }
    return rt.startup.qrlissoundinit != 0;
}

SoundState& sound_state(Runtime& rt) { return rt.ext.get<SoundState>(); }

const std::vector<interp::Command> sound_commands = {
    {"LOAD_SOUND", cmd_load_sound, false, 2},
    {"DELETE_SOUND", cmd_delete_sound, false, 1},
    {"PLAY_SOUND", cmd_play_sound, false, 2},
    {"STOP_SOUND", cmd_stop_sound, false, 1},
    {"SET_SOUND_VOLUME", cmd_set_sound_volume, false, 1},
    {"LOAD_MUSIC", cmd_load_music, false, 2},
    {"DELETE_MUSIC", cmd_delete_music, false, 1},
    {"PLAY_MUSIC", cmd_play_music, false, 2},
    {"STOP_MUSIC", cmd_stop_music, false, 0},
    {"SET_MUSIC_VOLUME", cmd_set_music_volume, false, 1},
    {"SET_AUDIO_FREQUENCY", cmd_set_audio_frequency, false, 1},
};

void register_commands(Runtime& rt) {
    rt.dispatcher.add_table(sound_commands);
    register_movie_commands(rt);
    rt.vars.release_resource[interp::KIND_SOUND] = [&rt](int handle) { free_sound(sound_state(rt), handle); };
    rt.vars.release_resource[interp::KIND_MUSIC] = [&rt](int handle) { free_music(sound_state(rt), handle); };
}

}  // namespace runqrl::media

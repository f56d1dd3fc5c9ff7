// The media subsystem's script commands, registered with the interpreter's
// dispatcher.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::media {

struct SoundState;
struct MovieState;

// The sound engine state the runtime keeps.
SoundState& sound_state(interp::Runtime& rt);

extern const std::vector<interp::Command> sound_commands;
// Whether sound can be played; opens the audio device when start-up left it
// for the first command that needs it (warnings on standard error as ever).
bool audio_ready(interp::Runtime& rt);

// The movies the runtime keeps.
MovieState& movie_state(interp::Runtime& rt);
extern const std::vector<interp::Command> movie_commands;
// Adds the movie table, and joins movies to the display: CLEAR advances
// them, and commands that take an image draw a movie's current frame.
void register_movie_commands(interp::Runtime& rt);
// Frees every movie and its texture; the exit path runs it while the
// display and the audio device are still open.
void close_movies(interp::Runtime& rt);

// Registers the sound and movie tables and frees a procedure's own clips and music when its
// frame is dropped.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::media

// The single error channel: the message buffer, the catching switch, and the
// exceptions that carry a fatal error or a request to end the program.
#pragma once
#include <csignal>
#include <stdexcept>
#include <string>

namespace runqrl::interp {

struct Runtime;

// A fatal script error. `position` is the text position of the failing
// command, so the exit path can name the original file and line.
struct ScriptError : std::runtime_error {
    ScriptError(const std::string& message, long position)
        : std::runtime_error(message), position(position) {}
    long position;
};

// The one way out of a running script (EXIT, QUIT, the end of the text,
// a signal). Thrown so that tests can run scripts in-process.
struct ExitRequest {
    int status;
};

constexpr int kErrorBufferSize = 1024;
inline constexpr const char* kNoError = "NO ERROR\n";

struct ErrorState {
    std::string qrl_error_message = kNoError;  // never longer than kErrorBufferSize - 1
    int qrl_isenabled_error_catching = 0;
    int qrl_img_error = 0;
    int qrl_movie_error = 0;
    int qrl_sound_error = 0;
    int qrl_music_error = 0;
    int qrl_mesh_error = 0;
    int qrl_font_error = 0;
};

// Puts a message into the buffer, shortened to fit it.
void set_error_text(Runtime& rt, const std::string& text);

// severity 1: fatal, never returns. severity 0: returns when catching is on.
void display_error_code(Runtime& rt, int severity);

// The usual pairs of the two calls above.
[[noreturn]] void fatal(Runtime& rt, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal_text(Runtime& rt, const std::string& text);
void recoverable(Runtime& rt, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// printf into a std::string of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Set by the SIGINT/SIGTERM handler; checked between commands and in waits.
extern volatile std::sig_atomic_t pending_signal;
// Leaves through the exit path when a signal has arrived.
void check_signal();

}  // namespace runqrl::interp

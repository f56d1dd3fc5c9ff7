// The single error channel: the message buffer, the catching switch, and the
// exceptions that carry a fatal error or a request to end the program.
#pragma once
#include <csignal>
#include <stdexcept>
#include <string>
#include <utility>

namespace runqrl::interp {

struct Runtime;

// A fatal script error. `position` is the text position the exit path names
// as the original file and line: the failing command, or for a structural
// fault the unmatched bracket or quote itself.
struct ScriptError : std::runtime_error {
    ScriptError(const std::string& message, long position, std::string hint = {})
        : std::runtime_error(message), position(position), hint(std::move(hint)) {}
    long position;
    std::string hint;  // a known trap that likely caused the failure; empty when none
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
// Fatal at an explicit text position, with a hint (may be empty) for the user.
[[noreturn]] void fatal_at(Runtime& rt, long position, const std::string& hint, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void recoverable(Runtime& rt, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The hint for a failure at or after `position` when the loader removed a
// comment that began inside a quoted text before it; empty otherwise.
std::string comment_in_quotes_hint(const Runtime& rt, long position);

// printf into a std::string of any length.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Set by the SIGINT/SIGTERM handler; checked between commands and in waits.
extern volatile std::sig_atomic_t pending_signal;
// Leaves through the exit path when a signal has arrived.
void check_signal();

}  // namespace runqrl::interp

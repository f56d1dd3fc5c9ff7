// The message buffer, the error exit and the error-catching commands.
#include "interp/errors.h"

#include <cstdarg>
#include <cstdio>

#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

volatile std::sig_atomic_t pending_signal = 0;

void check_signal() {
    // The signal number becomes the exit status.
    if (pending_signal != 0) throw ExitRequest{static_cast<int>(pending_signal)};
}

static std::string vformat(const char* fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf only measures, and works on a copy because it consumes the va_list. The
    // second writes into n + 1 bytes to leave room for the terminator, which resize then cuts off.
    // On an encoding error the raw format is returned.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return fmt;
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void set_error_text(Runtime& rt, const std::string& text) {
    std::string& buf = rt.errors.qrl_error_message;
    buf = text;
    // A message quoting a very long name keeps its start and its final line feed.
    if (buf.size() > kErrorBufferSize - 1) {
        buf.resize(kErrorBufferSize - 2);
        buf.push_back('\n');
    }
}

std::string comment_in_quotes_hint(const Runtime& rt, long position) {
    const std::vector<long>& cuts = rt.text.comments_in_quotes;
    // Only a comment cut at or before the failing position can explain the failure.
    if (cuts.empty() || cuts.front() > position) return {};
    return "a comment begins inside the quoted text on " + rt.text.location(cuts.front()) +
           ": // and /* start comments even inside quotes";
}

void display_error_code(Runtime& rt, int severity) {
    // A recoverable error with catching on returns, leaving the message for GET_ERROR_MESSAGE;
    // anything else throws at the current command.
    if (severity == 0 && rt.errors.qrl_isenabled_error_catching == 1) return;
    long at = rt.scan.command_position;
    throw ScriptError(rt.errors.qrl_error_message, at, comment_in_quotes_hint(rt, at));
}

void fatal_text(Runtime& rt, const std::string& text) {
    set_error_text(rt, text);
    display_error_code(rt, 1);
    __builtin_unreachable();
}

void fatal(Runtime& rt, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    fatal_text(rt, s);
}

void fatal_at(Runtime& rt, long position, const std::string& hint, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    set_error_text(rt, s);
    // Throws whether or not catching is on, at the given position rather than the command's.
    throw ScriptError(rt.errors.qrl_error_message, position, hint);
}

void recoverable(Runtime& rt, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    set_error_text(rt, s);
    display_error_code(rt, 0);
}

}  // namespace runqrl::interp

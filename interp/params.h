// Parameter fetches that many command handlers share: a numeric target kept
// aside, a value, a text, a STRING variable.
#pragma once
#include <string>
#include <string_view>

namespace runqrl::interp {

struct Runtime;

// A resolved target, kept aside because later fetches reuse the parameter vectors.
struct Target {
    int kind;
    int slot;
    double* element;  // a MATRIX element, else null
};

// Fetches the next parameter as a target (variable or MATRIX element).
Target fetch_target(Runtime& rt);
// Writes a value the way targets are written: INT truncated, FLOAT, element;
// other kinds are left alone.
void store_to(Runtime& rt, const Target& t, double value);
// Fetches the next parameter as a value.
double fetch_value(Runtime& rt);
// Fetches the next parameter as text: a quoted text as written, anything else
// resolved, so `$name` gives the STRING's content.
std::string fetch_text(Runtime& rt);
// A text parameter for a command that only reads it. A `$` reference reads
// the STRING's own text in place instead of a copy, so commands that walk a
// long text piece by piece cost the piece, not the text; the view holds until
// that STRING changes.
class TextArg {
public:
    std::string_view view() const { return var_ != nullptr ? std::string_view(*var_) : std::string_view(own_); }

private:
    friend TextArg fetch_text_arg(Runtime& rt);
    std::string own_;
    const std::string* var_ = nullptr;
};
TextArg fetch_text_arg(Runtime& rt);
// Fetches a name or path as written: raw, in quotes or as a `$` reference;
// at most 255 characters.
std::string fetch_raw_text(Runtime& rt);
// Fetches a raw parameter that names a STRING variable (a `$` reference
// yields the name); fatal with `not_a_string` otherwise.
int fetch_string_variable(Runtime& rt, const char* not_a_string);

}  // namespace runqrl::interp

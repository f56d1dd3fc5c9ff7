// Formatting and reading variable records.
#include "net/records.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace runqrl::net {

namespace {

// Longest name a record may carry; for an element it limits only the part before the bracket, so
// the whole name may be longer by its index.
constexpr size_t kMaxName = 255;

}  // namespace

// "%f" writes every integer digit, so 1e100 needs over a hundred characters; snprintf's return
// value then sizes the second buffer exactly, plus one for the NUL it writes.
std::string float_text(double v) {
    char small[64];
    int n = std::snprintf(small, sizeof small, "%f", v);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%f", v);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string element_name(std::string_view matrix, long index) {
    std::string name(matrix);
    name += '[' + std::to_string(index) + ']';
    return name;
}

namespace {

// Lays out sender, kFieldEnd, type, kFieldEnd, name, kFieldEnd, value, kRecordEnd; the type is one
// character, which holds only for types 1 to 9.
std::string assemble(int sender, int type, std::string_view name, std::string_view value) {
    std::string r = std::to_string(sender);
    r += kFieldEnd;
    r += static_cast<char>('0' + type);
    r += kFieldEnd;
    r += name;
    r += kFieldEnd;
    r += value;
    r += kRecordEnd;
    return r;
}

// Accepts only text that from_chars consumes to its end, so "12x" and "" fail, and an integer that
// overflows T fails too.
template <class T>
bool whole(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool decimal_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Names are what a script can declare: no spaces or control bytes, which a
// lookup would trim or misread, and no longer than a declared name.
bool plain_name(std::string_view s) {
    if (s.empty() || s.size() > kMaxName) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']') return false;
    return true;
}

// The first three kFieldEnd bytes split sender, type and name; the value is the rest and may hold
// no further kFieldEnd.
bool parse_fields(std::string_view body, Record& r) {
    std::string_view field[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = body.find(kFieldEnd, start);
        if (end == std::string_view::npos) return false;
        field[i] = body.substr(start, end - start);
        start = end + 1;
    }
    field[3] = body.substr(start);
    if (field[3].find(kFieldEnd) != std::string_view::npos) return false;

    std::string_view sender = field[0];
    // The sender is an optional minus and then digits, so "+5" or " 5" fail before whole() checks
    // the int range.
    if (!sender.empty() && sender[0] == '-' && !decimal_digits(sender.substr(1))) return false;
    if (!sender.empty() && sender[0] != '-' && !decimal_digits(sender)) return false;
    if (!whole(sender, r.sender)) return false;
    if (field[1].size() != 1 || field[1][0] < '1' || field[1][0] > '4') return false;
    r.type = field[1][0] - '0';
    r.name = r.base = field[2];
    r.value = field[3];
    r.index = -1;

    // "M[12]" gives base "M" and index 12; "M[]" leaves no digits and is refused, and at most nine
    // digits keep the index well inside a long.
    if (r.type == kElement) {
        size_t open = r.name.find('[');
        if (open == std::string_view::npos || r.name.back() != ']') return false;
        r.base = r.name.substr(0, open);
        std::string_view digits = r.name.substr(open + 1, r.name.size() - open - 2);
        if (!plain_name(r.base) || !decimal_digits(digits) || digits.size() > 9 || !whole(digits, r.index))
            return false;
    } else if (!plain_name(r.name)) {
        return false;
    }

    switch (r.type) {
        // An INT arrives as decimal text that may carry a fraction: "3.7" becomes 3, and anything
        // whose truncation leaves int32 range, "-2147483649" for one, is refused, as are inf and
        // nan, which from_chars reads.
        case kInt: {
            double v = 0;
            if (!whole(r.value, v) || !std::isfinite(v)) return false;
            double t = std::trunc(v);
            if (t < -2147483648.0 || t > 2147483647.0) return false;
            r.int_value = static_cast<int32_t>(t);
            return true;
        }
        case kFloat:
        case kElement: return whole(r.value, r.number);
        default: return true;
    }
}

}  // namespace

std::string format_int_record(int sender, std::string_view name, int32_t value) {
    return assemble(sender, kInt, name, std::to_string(value));
}

std::string format_float_record(int sender, std::string_view name, double value) {
    return assemble(sender, kFloat, name, float_text(value));
}

// Writes the element's name through element_name so that parse_fields can split it back into base
// and index.
std::string format_element_record(int sender, std::string_view matrix, long index, double value) {
    return assemble(sender, kElement, element_name(matrix, index), float_text(value));
}

std::string format_string_record(int sender, std::string_view name, std::string_view value) {
    return assemble(sender, kString, name, value);
}

// Keeps the name and value text exactly as read, so a relayed record differs from the original
// only in its sender.
std::string format_record(int sender, const Record& r) { return assemble(sender, r.type, r.name, r.value); }

// An unterminated tail moves pos to the end and is discarded; a malformed record still advances
// pos past its end byte, so the caller can go on.
bool next_record(std::string_view text, size_t& pos, Record& out, bool& ok) {
    while (pos < text.size() && text[pos] == 'z') ++pos;
    if (pos >= text.size()) return false;
    size_t end = text.find(kRecordEnd, pos);
    if (end == std::string_view::npos) {
        pos = text.size();
        return false;
    }
    ok = parse_fields(text.substr(pos, end - pos), out);
    pos = end + 1;
    return true;
}

// An element is written by base and index, every other type by its full name.
bool apply_record(const Record& r, VariableSink& sink) {
    switch (r.type) {
        case kInt: return sink.write_int(r.name, r.int_value);
        case kFloat: return sink.write_float(r.name, r.number);
        case kElement: return sink.write_element(r.base, r.index, r.number);
        default: return sink.write_string(r.name, r.value);
    }
}

ApplyCount apply_records(std::string_view text, int own_number, VariableSink& sink) {
    ApplyCount count;
    size_t pos = 0;
    Record r;
    bool ok = false;
    while (next_record(text, pos, r, ok)) {
        if (!ok) {
            ++count.skipped;
            continue;
        }
        // A record carrying this instance's number comes back uncounted, so a relayed copy never
        // rewrites the variable it came from.
        if (r.sender == own_number) continue;
        ++(apply_record(r, sink) ? count.applied : count.skipped);
    }
    return count;
}

}  // namespace runqrl::net

// Text commands: numbers to and from STRING variables, building, cutting,
// searching, replacing and comparing texts, and single characters.
#include "interp/text_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interp/control.h"
#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// No single STRING may grow past this; a script asking for more (a huge
// SET_STRING_LENGTH, repeated self-appends) is refused before any allocation.
// A printed number is kept in storage of this many bytes, terminator included.
constexpr size_t kNumberStorage = 35;

// The three near-identical wordings for a non-STRING first parameter are kept apart because each
// handler passes the exact message its command reports.
constexpr const char* kFirstMustBeString = "Error: First parameter must be a STRING variable.\n";
constexpr const char* kParameterMustBeString = "Error: The parameter must be a STRING variable.\n";
constexpr const char* kTheFirstMustBeString = "Error: The first parameter must be a STRING variable.\n";
constexpr const char* kPositionOutside = "Error: The character position is outside the string\n";

// ---- fetching ------------------------------------------------------------

// Truncation toward zero that saturates instead of overflowing; NaN reads as
// the most negative value, so it fails every "must be positive" test.
long integer_part(double v) {
    // NaN and anything at or beyond ±9.2e18 saturate before the cast is reached; otherwise the
    // fraction is dropped toward zero, so 3.7 gives 3 and -3.7 gives -3.
    if (std::isnan(v) || v <= -9.2e18) return LONG_MIN;
    if (v >= 9.2e18) return LONG_MAX;
    return static_cast<long>(v);
}

// ---- STRING storage ------------------------------------------------------

const std::string& name_of(const Runtime& rt, int slot) { return rt.vars.NAME_STRING[slot]; }

// The text of a STRING; one that is not loaded reads as empty.
std::string content(const Runtime& rt, int slot) {
    // The loaded flag decides, not the stored text, so stale text left in an unloaded slot is
    // never seen; the result is a copy that the caller may edit freely.
    return rt.vars.STRING_IS_LOADED[slot] != 0 ? rt.vars.VAR_STRING[slot] : std::string();
}

// append_to clears the flag whenever its result is empty, so a STRING emptied that way fails here
// as well.
void require_loaded(Runtime& rt, int slot) {
    if (rt.vars.STRING_IS_LOADED[slot] == 0)
        fatal(rt, "Error: STRING variable %s is empty\n", name_of(rt, slot).c_str());
}

// Called with the length a result will have, before it is built.
void check_length(Runtime& rt, int slot, size_t length) {
    // Every growing command calls this with the exact final size before building anything, so an
    // oversized result is fatal and the variable keeps its old text.
    if (length > kMaxStringLength)
        fatal(rt, "Error: Can't alocate memory for variable %s\n", name_of(rt, slot).c_str());
}

// Appends in place: a STRING built piece by piece costs each piece rather
// than a copy of everything before it.
void append_to(Runtime& rt, int slot, std::string_view text) {
    std::string& target = rt.vars.VAR_STRING[slot];
    // An unloaded slot counts as length 0, and the next line throws away any stale text it still
    // holds before appending.
    const size_t old_size = rt.vars.STRING_IS_LOADED[slot] != 0 ? target.size() : 0;
    check_length(rt, slot, old_size + text.size());
    if (old_size == 0) target.clear();
    target.append(text);
    // Appending an empty piece to an unloaded STRING leaves it unloaded.
    rt.vars.STRING_IS_LOADED[slot] = target.empty() ? 0 : 1;
}

// Goes through integer_part, so -2.7 prints "-2" and a NaN prints the digits of LONG_MIN.
std::string print_whole(Runtime&, double v) { return format("%ld", integer_part(v)); }

// Fixed notation of a huge double would not fit the number's storage.
std::string print_fixed(Runtime& rt, double v) {
    // "%f" always gives six decimals: 123.5 becomes "123.500000" (10 characters), while 1e30 gives
    // 38 characters and is refused, because at most 34 fit beside the terminator.
    std::string text = format("%f", v);
    if (text.size() >= kNumberStorage) fatal(rt, "Error: Number too big\n");
    return text;
}

// ---- numbers and texts ---------------------------------------------------

void cmd_text_to_value(Runtime& rt) {
    too_few_too_many(rt, 2);
    // Parameters are fetched in the order they are written: the target first, then the text.
    Target t = fetch_target(rt);
    std::string text = fetch_text(rt);
    // An INT takes the integer part as atoi reads it ("2.9e3" gives 2); the
    // value is still range-checked like every INT store.
    double value =
        t.kind == KIND_INT ? static_cast<double>(std::strtol(text.c_str(), nullptr, 10)) : std::atof(text.c_str());
    store_to(rt, t, value);
}

// One body serves four commands: Print chooses whole or fixed notation, and Concat chooses between
// appending and replacing.
template <std::string (*Print)(Runtime&, double), bool Concat>
void cmd_number_to_text(Runtime& rt) {
    too_few_too_many(rt, 2);
    int slot = fetch_string_variable(rt, kFirstMustBeString);
    double v = fetch_value(rt);
    std::string number = Print(rt, v);
    // append_to makes its own length check against the combined size, so the check below only
    // covers the replacing path.
    if (Concat) return append_to(rt, slot, number);
    check_length(rt, slot, number.size());
    set_string_variable(rt, slot, std::move(number));
}

void cmd_set_string_length(Runtime& rt) {
    too_few_too_many(rt, 2);
    int slot = fetch_string_variable(rt, kFirstMustBeString);
    long n = integer_part(fetch_value(rt));
    // A zero, negative or NaN length empties the variable.
    if (n <= 0) {
        set_string_variable(rt, slot, {});
        return;
    }
    check_length(rt, slot, static_cast<size_t>(n));
    std::string text = content(rt, slot);
    // Pads with spaces or cuts off the end: "abc" at length 5 becomes "abc  ", at length 2 it
    // becomes "ab", and an unloaded STRING at length 3 becomes three spaces.
    text.resize(static_cast<size_t>(n), ' ');
    set_string_variable(rt, slot, std::move(text));
}

void cmd_compare_strings(Runtime& rt) {
    too_few_too_many(rt, 2);
    const TextArg a = fetch_text_arg(rt);
    const TextArg b = fetch_text_arg(rt);
    int c = a.view().compare(b.view());  // bytes compare as unsigned, like strcmp
    // FLAG is squeezed to -1, 0 or 1 because compare only promises a sign. For example "abc"
    // against "abd" gives -1, and so does "ab" against "abc", since a prefix sorts first.
    rt.control.FLAG = c == 0 ? 0 : (c > 0 ? 1 : -1);
}

void cmd_strcat(Runtime& rt) {
    too_few_too_many(rt, 2);
    get_text(rt);
    std::string name = rt.scan.obtained_text;
    // The name is checked both as written and again after resolving, because an unquoted first
    // parameter may resolve to a different name.
    if (name.size() > kMaxNameLength) fatal(rt, "Error: Parameter too big\n");
    if (rt.scan.text_in_ghilimele == 0) {
        qrl_get_dynamic_string(rt, name);
        name = rt.scan.dynamic_option;
        if (name.size() > kMaxNameLength) fatal(rt, "Error: Parameter too big\n");
    }
    // The lookup sets is_int_or_float, which the next line tests to make sure a STRING was found.
    int slot = search_numeric_variable_position_char(rt, name);
    if (rt.scan.is_int_or_float != KIND_STRING) fatal(rt, "%s", kFirstMustBeString);

    get_text(rt);
    std::string text;
    // An unquoted "$" followed by the target's own name appends the variable to itself straight
    // from its storage: "ab" becomes "abab". Here an empty target is fatal rather than treated as
    // empty.
    if (rt.scan.text_in_ghilimele == 0 && rt.scan.obtained_text == "$" + name) {
        if (rt.vars.STRING_IS_LOADED[slot] == 0) fatal(rt, "Error: String %s' is empty! \n", ("'" + name).c_str());
        text = rt.vars.VAR_STRING[slot];
    } else if (rt.scan.text_in_ghilimele != 0) {
        text = rt.scan.obtained_text;
    } else {
        qrl_get_dynamic_string(rt, rt.scan.obtained_text);
        text = rt.scan.dynamic_option;
    }
    append_to(rt, slot, text);
}

void cmd_get_string_length(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    const TextArg text = fetch_text_arg(rt);
    // Counts bytes: "hello" gives 5.
    store_to(rt, t, static_cast<double>(text.view().size()));
}

// ---- cutting and inserting -----------------------------------------------

void cmd_get_text_sequence(Runtime& rt) {
    too_few_too_many(rt, 4);
    int slot = fetch_string_variable(rt, kFirstMustBeString);
    const TextArg arg = fetch_text_arg(rt);
    long from = integer_part(fetch_value(rt));
    long to = integer_part(fetch_value(rt));
    const std::string_view text = arg.view();
    const long length = static_cast<long>(text.size());
    // The bounds are inclusive indices, so "abcdef" with 1 and 3 gives "bcd". An empty text always
    // fails the check on the third parameter.
    if (from < 0) fatal(rt, "Error: The third parameter must be positive\n");
    if (to < 0) fatal(rt, "Error: The fourth parameter must be positive\n");
    if (from > to) fatal(rt, "Error: The third parameter must be smaller or equal to the fourth\n");
    if (from >= length) fatal(rt, "Error: The third parameter exceeds the text length\n");
    if (to >= length) fatal(rt, "Error: The fourth parameter exceeds the text length\n");
    set_string_variable(rt, slot,
                        std::string(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1))));
}

// INSERT_TEXT keeps everything after pos; OVERWRITE_TEXT drops as many
// characters as it writes.
template <bool Overwrite>
void cmd_put_text(Runtime& rt) {
    too_few_too_many(rt, 3);
    int slot = fetch_string_variable(rt, kFirstMustBeString);
    long pos = integer_part(fetch_value(rt));
    std::string text = fetch_text(rt);
    std::string old = content(rt, slot);
    // The position is only checked after all three parameters have been fetched. A position equal
    // to the current length is allowed and appends the text.
    if (pos < 0) fatal(rt, "Error: The second parameter must be positive\n");
    if (pos > static_cast<long>(old.size())) {
        const char* name = name_of(rt, slot).c_str();
        fatal(rt,
              "Error: The second parameter indicate a value that exceeds the length of the STRING variable "
              "'%s'.\n\nTIP: If you are trying to concatenate the text, make the value of the second parameter "
              "equal to the length of the STRING variable '%s'.\n",
              name, name);
    }
    // An empty text leaves the variable untouched, even when it is unloaded.
    if (text.empty()) return;
    const size_t at = static_cast<size_t>(pos);
    // rest is the index at which the old text resumes. For "abcdef" with position 2 and "XY",
    // INSERT_TEXT gives "abXYcdef" and OVERWRITE_TEXT gives "abXYef" (rest 4). For "abc" with
    // position 2 and "XYZ", overwriting runs past the end and gives "abXYZ".
    const size_t rest = Overwrite ? std::min(old.size(), at + text.size()) : at;
    check_length(rt, slot, at + text.size() + (old.size() - rest));
    set_string_variable(rt, slot, old.substr(0, at) + text + old.substr(rest));
}

template <char From, char To>
void cmd_change_case(Runtime& rt) {
    too_few_too_many(rt, 1);
    int slot = fetch_string_variable(rt, kParameterMustBeString);
    require_loaded(rt, slot);
    // Only the ASCII letters change, whatever the locale.
    for (char& c : rt.vars.VAR_STRING[slot])
        if (c >= From && c <= From + 25) c = static_cast<char>(c - From + To);
}

// ---- searching and replacing ---------------------------------------------

void cmd_count_word(Runtime& rt) {
    too_few_too_many(rt, 3);
    Target t = fetch_target(rt);
    const TextArg text_arg = fetch_text_arg(rt);
    const TextArg word_arg = fetch_text_arg(rt);
    const std::string_view text = text_arg.view(), word = word_arg.view();
    long count = 0;
    if (!word.empty()) {
        // Matches do not overlap, because each search resumes after the previous match: "aaaa"
        // holds "aa" twice. An empty word counts 0.
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    }
    store_to(rt, t, static_cast<double>(count));
}

void cmd_find_text(Runtime& rt) {
    too_few_too_many(rt, 4);
    Target t = fetch_target(rt);
    const TextArg text_arg = fetch_text_arg(rt);
    const TextArg pattern_arg = fetch_text_arg(rt);
    long from = integer_part(fetch_value(rt));
    const std::string_view text = text_arg.view(), pattern = pattern_arg.view();
    // An empty text always fails this check. An empty pattern, or no match at all, gives -1; for
    // "hello", "l" from 3 gives 3, and from 4 gives -1.
    if (from < 0 || from >= static_cast<long>(text.size()))
        fatal(rt, "Error: The specified character to find from is outside the string\n");
    size_t at = pattern.empty() ? std::string::npos : text.find(pattern, static_cast<size_t>(from));
    store_to(rt, t, at == std::string::npos ? -1.0 : static_cast<double>(at));
}

void cmd_replace_text(Runtime& rt) {
    too_few_too_many(rt, 3);
    int slot = fetch_string_variable(rt, kFirstMustBeString);
    std::string old_word = fetch_text(rt);
    std::string new_word = fetch_text(rt);
    require_loaded(rt, slot);
    if (old_word.empty()) return;  // an empty pattern would match everywhere, forever
    const std::string& text = rt.vars.VAR_STRING[slot];
    size_t matches = 0;
    // The first pass only counts matches, so that the exact final size can be checked and reserved
    // before building. The subtraction cannot underflow, because the matches do not overlap.
    for (size_t at = text.find(old_word); at != std::string::npos; at = text.find(old_word, at + old_word.size()))
        ++matches;
    if (matches == 0) return;
    check_length(rt, slot, text.size() - matches * old_word.size() + matches * new_word.size());
    std::string result;
    result.reserve(text.size() - matches * old_word.size() + matches * new_word.size());
    size_t done = 0;
    // Matches are taken left to right without overlap, and inserted text is never searched again.
    // "a-b-c" with "-" replaced by "--" gives "a--b--c" (length 5 - 2 + 4 = 7).
    for (size_t at = text.find(old_word); at != std::string::npos; at = text.find(old_word, done)) {
        result.append(text, done, at - done).append(new_word);
        done = at + old_word.size();
    }
    result.append(text, done);
    set_string_variable(rt, slot, std::move(result));
}

// ---- single characters ---------------------------------------------------

long checked_position(Runtime& rt, double v, size_t length) {
    long pos = integer_part(v);
    // Valid positions run from 0 to length - 1, so an empty text is always out of range.
    if (pos < 0 || pos >= static_cast<long>(length)) fatal(rt, "%s", kPositionOutside);
    return pos;
}

// Writing byte 0 ends the text there, as the terminator did.
void put_char(Runtime& rt, int slot, long pos, char c) {
    std::string text = rt.vars.VAR_STRING[slot];
    // For example, "hello" with byte 0 at position 2 becomes "he".
    if (c == '\0') text.resize(static_cast<size_t>(pos));
    else text[static_cast<size_t>(pos)] = c;
    set_string_variable(rt, slot, std::move(text));
}

void cmd_get_char(Runtime& rt) {
    too_few_too_many(rt, 3);
    int slot = fetch_string_variable(rt, kTheFirstMustBeString);
    const TextArg arg = fetch_text_arg(rt);
    // The position is checked against the fetched text, not against the target variable; the
    // result is always a STRING of one character.
    long pos = checked_position(rt, fetch_value(rt), arg.view().size());
    const std::string_view text = arg.view();
    set_string_variable(rt, slot, std::string(1, text[static_cast<size_t>(pos)]));
}

void cmd_set_char(Runtime& rt) {
    too_few_too_many(rt, 3);
    int slot = fetch_string_variable(rt, kTheFirstMustBeString);
    std::string text = fetch_text(rt);
    double where = fetch_value(rt);
    require_loaded(rt, slot);
    long pos = checked_position(rt, where, rt.vars.VAR_STRING[slot].size());
    // Only the first character is written. An empty text writes byte 0, which cuts the variable
    // short at that position.
    put_char(rt, slot, pos, text.empty() ? '\0' : text[0]);
}

void cmd_get_char_code(Runtime& rt) {
    too_few_too_many(rt, 3);
    Target t = fetch_target(rt);
    const TextArg arg = fetch_text_arg(rt);
    double where = fetch_value(rt);
    const std::string_view text = arg.view();
    // An empty text gets its own message before the general position check.
    if (text.empty()) fatal(rt, "Error: You must provide at least one letter to get the char code from\n");
    long pos = checked_position(rt, where, text.size());
    // The byte is read as signed, so bytes above 127 give negative codes: byte 233 reads as 233 -
    // 256 = -23.
    store_to(rt, t, static_cast<signed char>(text[static_cast<size_t>(pos)]));
}

void cmd_set_char_code(Runtime& rt) {
    too_few_too_many(rt, 3);
    int slot = fetch_string_variable(rt, kTheFirstMustBeString);
    double where = fetch_value(rt);
    long code = integer_part(fetch_value(rt));
    require_loaded(rt, slot);
    long pos = checked_position(rt, where, rt.vars.VAR_STRING[slot].size());
    // The position is checked before the code. Code 0 truncates the text, through put_char.
    if (code < 0 || code > 255) fatal(rt, "Error: The character code must be between 0 and 255\n");
    put_char(rt, slot, pos, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace

// Each entry's number matches the count its handler passes to too_few_too_many, so changing how
// many parameters a command takes means changing both.
const std::vector<Command> text_commands = {
    {"TEXT_TO_VALUE", cmd_text_to_value, false, 2},
    {"VALUE_TO_TEXT", cmd_number_to_text<print_whole, false>, false, 2},
    {"VALUEF_TO_TEXT", cmd_number_to_text<print_fixed, false>, false, 2},
    {"CONCAT_VALUE_TO_TEXT", cmd_number_to_text<print_whole, true>, false, 2},
    {"CONCAT_VALUEF_TO_TEXT", cmd_number_to_text<print_fixed, true>, false, 2},
    {"SET_STRING_LENGTH", cmd_set_string_length, false, 2},
    {"COMPARE_STRINGS", cmd_compare_strings, false, 2},
    {"STRCAT", cmd_strcat, false, 2},
    {"GET_STRING_LENGTH", cmd_get_string_length, false, 2},
    {"GET_TEXT_SEQUENCE", cmd_get_text_sequence, false, 4},
    {"INSERT_TEXT", cmd_put_text<false>, false, 3},
    {"OVERWRITE_TEXT", cmd_put_text<true>, false, 3},
    {"TO_UPPER", cmd_change_case<'a', 'A'>, false, 1},
    {"TO_LOWER", cmd_change_case<'A', 'a'>, false, 1},
    {"COUNT_WORD", cmd_count_word, false, 3},
    {"FIND_TEXT", cmd_find_text, false, 4},
    {"REPLACE_TEXT", cmd_replace_text, false, 3},
    {"GET_CHAR", cmd_get_char, false, 3},
    {"SET_CHAR", cmd_set_char, false, 3},
    {"GET_CHAR_CODE", cmd_get_char_code, false, 3},
    {"SET_CHAR_CODE", cmd_set_char_code, false, 3},
};

}  // namespace runqrl::interp

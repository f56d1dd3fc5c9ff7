// Finding commands in the script text and fetching their parameters: the
// contract between the text and every command handler.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace runqrl::interp {

struct Runtime;
struct DecodedTag;

constexpr int kMaxCommandName = 50;
constexpr size_t kMaxOption = 256;  // `option` holds at most kMaxOption - 1 characters
constexpr size_t kMaxLiteral = 32;
constexpr int kMaxParams = 20;

// How get_option treats the parameter it fetches. Handlers set it before each
// fetch; the dispatcher resets it to CALC_RAW before every command.
enum Calculating : int {
    CALC_RAW = 0,        // the text as written (a '$' reference still gives the STRING's text)
    CALC_VALUE = 1,      // a numeric value: variables read, expressions computed
    CALC_REFERENCE = 2,  // a variable to write: slot, kind and MATRIX element are looked up
};

struct ScanState {
    long PC = 0;
    long command_position = 0;  // the '<' of the command being run, for error locations
    // The command's name: a view of the decoded tag's name, or of
    // `command_text` when the tag was read from the text. A new text keeps it
    // in `command_text` before the decoded tags go (keep_command_name).
    std::string_view command;
    std::string command_text;
    int size_of_command = 0;
    DecodedTag* tag = nullptr;   // what is remembered of the command's tag, when anything is
    std::string option;          // the parameter get_option fetched last (not kept up to date in value mode)
    double option_value = 0;     // its value, after a fetch in value mode
    double option_number = 0;    // what its text reads as, after a fetch in reference mode
    int how_many_letters = 0;    // length of `option` (or of the last resolved string)
    std::string obtained_text;   // the parameter get_text fetched last
    std::string dynamic_option;  // the last string resolved without a length limit
    int final_param = 0;         // 1 when the parameter get_option fetched was the tag's last
    int end_of_parameters = 0;   // the same for get_text
    Calculating calculating = CALC_RAW;
    int path = 0;                      // non-zero: get_option returns file and folder names as written
    int text_in_ghilimele = 0;         // 1 when get_text's parameter was written in double quotes
    int is_int_or_float = 0;           // kind (KIND_*) of the variable the last lookup found
    int returned_position = 0;         // slot of the variable a reference parameter named
    double* matrix_address = nullptr;  // the element a reference parameter named, when first_param_matrix
    int first_param_matrix = 0;        // 1 when the last reference parameter named a MATRIX element
    long long commands_run = 0;        // for benchmarks, diagnostics and error hints
    // The parameter vectors, indexed from 1: value, slot, kind (KIND_MATRIX for an
    // element) and element address of each parameter fetched.
    std::array<double, kMaxParams + 1> mparam{};
    std::array<int, kMaxParams + 1> mposition{};
    std::array<int, kMaxParams + 1> typeparam{};
    std::array<double*, kMaxParams + 1> typeparamatrix{};
};

// Copies the command's name out of the decoded tags before they are forgotten.
inline void keep_command_name(ScanState& st) {
    if (st.command.data() == st.command_text.data()) return;
    st.command_text.assign(st.command);
    st.command = st.command_text;
}

inline bool is_white(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// Moves PC to the next command, deciding the blocks and closing the braces met
// on the way, and reads its name into `command`.
void search_command(Runtime& rt);
void too_few_too_many(Runtime& rt, int n);
void get_option(Runtime& rt);
void get_option_new(Runtime& rt);
void get_parameters(Runtime& rt, int n);
void get_different_parameters(Runtime& rt, int n, int m);
void get_text(Runtime& rt);
void qrl_get_string(Runtime& rt, std::string_view text);
void qrl_get_dynamic_string(Runtime& rt, std::string_view text);
void upper_option(Runtime& rt);
// The STRING variable's own text that a `$` reference (one '$' per level)
// reaches; fatal when a level is not a loaded STRING.
const std::string& resolve_string_in_place(Runtime& rt, std::string_view text);
long find_quote_pair(const Runtime& rt, long pos);
long find_char_in_source(const Runtime& rt, long pos, char c);
void skip_parantheses(Runtime& rt, char open, char close);
long calc_size_of_text_to_get(Runtime& rt, long pos);

struct CompiledTarget;
// Resolves a compiled target the way get_option_new resolves its text (slot,
// kind, element); false when the text resolution must decide.
bool resolve_compiled_target(Runtime& rt, CompiledTarget& target);
// What the evaluator computes for an expression text (before a parameter's
// final rounding), through its compiled form when it has one.
double value_of_text(Runtime& rt, const std::string& text);
class CompiledExpr;
// The same with the compiled form at hand (null: through text).
double value_of_code(Runtime& rt, CompiledExpr* code, const std::string& text);
// The compiled forms of the parameter get_option fetched from `pos`; null
// when it has none (or is a '$' reference, whose text changes).
CompiledExpr* compiled_expression_at(Runtime& rt, long pos);
CompiledTarget* compiled_target_at(Runtime& rt, long pos);
// Whether the parameter fetched from `pos` has been decoded and is not a `$` reference.
bool plain_option_at(Runtime& rt, long pos);

// Quick fetches for a tag that has run before. `decoded_parameters` gives the
// running tag's first n parameters as get_option decoded them, when nothing
// of the tag has been fetched yet, it is known to have at least n, and none
// of them is a `$` reference; null otherwise. `quick_value` and
// `quick_target` fetch one of them as get_option would in value or reference
// mode, moving PC past it, when the decoded forms decide; false otherwise,
// and the handler fetches from the parameter's start as usual. They leave
// `option` as it was: only a raw fetch gives it to the handler.
struct DecodedOption;
struct Target;
DecodedOption* const* decoded_parameters(Runtime& rt, int n);
bool quick_value(Runtime& rt, DecodedOption& d);
bool quick_target(Runtime& rt, DecodedOption& d, Target& t);

// Writes a result into target parameter k (INT truncated, FLOAT, MATRIX element);
// other kinds are left alone.
void store_target(Runtime& rt, int k, double value);
// Truncation toward zero into a signed 32-bit INT; out of range gives INT_MIN.
int to_int32(double v);

}  // namespace runqrl::interp

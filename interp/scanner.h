// Finding commands in the script text and fetching their parameters: the
// contract between the text and every command handler.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace runqrl::interp {

struct Runtime;

constexpr int kMaxCommandName = 50;
constexpr size_t kMaxOption = 256;  // `option` holds at most kMaxOption - 1 characters
constexpr size_t kMaxLiteral = 32;
constexpr int kMaxParams = 20;

struct ScanState {
    long PC = 0;
    long command_position = 0;  // the '<' of the command being run, for error locations
    std::string command;
    int size_of_command = 0;
    std::string option;
    int how_many_letters = 0;
    std::string obtained_text;
    std::string dynamic_option;
    int final_param = 0;
    int end_of_parameters = 0;
    int calculating = 0;
    int path = 0;
    int dollarvar = 0;
    int text_in_ghilimele = 0;
    int is_int_or_float = 0;
    int returned_position = 0;
    double* matrix_address = nullptr;
    int first_param_matrix = 0;
    int este_matrice = 0;
    double valuef = 0.0;
    int qrl_ignore_empty_string = 0;
    int e_in_proc = 0;
    long long commands_run = 0;  // for benchmarks and diagnostics
    std::array<double, kMaxParams + 1> mparam{};
    std::array<int, kMaxParams + 1> mposition{};
    std::array<int, kMaxParams + 1> typeparam{};
    std::array<double*, kMaxParams + 1> typeparamatrix{};
};

inline bool is_white(char c) { return c == ' ' || c == '\n' || c == '\t'; }

void search_command(Runtime& rt);
int get_command(Runtime& rt);
bool compare_strings(const Runtime& rt, std::string_view name);
void too_few_too_many(Runtime& rt, int n);
void get_option(Runtime& rt);
void get_option_new(Runtime& rt);
void get_parameters(Runtime& rt, int n);
void get_different_parameters(Runtime& rt, int n, int m);
void get_text(Runtime& rt);
void qrl_get_string(Runtime& rt, std::string_view text);
void qrl_get_dynamic_string(Runtime& rt, std::string_view text);
void qrl_get_dynamic_string_no_touch_string(Runtime& rt, std::string_view text);
bool compare_option(const Runtime& rt, std::string_view word);
void upper_option(Runtime& rt);
long find_quote_pair(const Runtime& rt, long pos);
long find_char_in_source(const Runtime& rt, long pos, char c);
void skip_parantheses(Runtime& rt, char open, char close);
long calc_size_of_text_to_get(Runtime& rt, long pos);

// Writes a result into target parameter k (INT truncated, FLOAT, MATRIX element);
// other kinds are left alone.
void store_target(Runtime& rt, int k, double value);
// Truncation toward zero into a signed 32-bit INT; out of range gives INT_MIN.
int to_int32(double v);

}  // namespace runqrl::interp

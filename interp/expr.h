// The expression evaluator: values and targets computed by rewriting the
// expression text, with every intermediate result printed to six decimals.
#pragma once
#include <string>
#include <string_view>

namespace runqrl::interp {

// What the evaluator needs to know about one variable name.
struct ExprVar {
    int kind = -1;               // 1 INT, 2 FLOAT, 3 MATRIX, 4.. other kinds
    double value = 0.0;          // INT (as double) or FLOAT value
    double* elements = nullptr;  // MATRIX storage (size_of_matrix doubles)
    int size_of_matrix = 0;      // the declared size plus one
};

// The evaluator's only window on the interpreter.
class ExprEnv {
public:
    virtual ~ExprEnv() = default;
    // Looks up a numeric or STRING variable by name; an unknown name is
    // reported by the lookup itself through fail().
    virtual ExprVar lookup(std::string_view name) = 0;
    // Ends evaluation with a fatal message. Never returns.
    [[noreturn]] virtual void fail(const std::string& message) = 0;
};

// Value mode.
double get_value_after_calculate(ExprEnv& env, std::string_view text);

// Target mode: index -1 for a scalar (name = the text), else the element
// index and the MATRIX name.
struct RootVariable {
    std::string name;
    long index = -1;
};
RootVariable find_root_variable(ExprEnv& env, std::string_view text);
RootVariable find_root_variable_without_search(ExprEnv& env, std::string_view text);

// The language's power: only the integer part of the exponent counts.
double qrl_power(double base, double exponent);

// "%f": how every value is written back into expression text.
std::string print_f(double v);

// A token is a number when it converts to non-zero or begins with '0'; a
// token beginning with a letter is a name unless it is a printed inf or nan.
bool is_number_token(std::string_view token);

// Lower-level steps, exposed for the tests of the rewriting rules.
std::string calculate_segment(ExprEnv& env, std::string_view text);
double calculate(ExprEnv& env, std::string_view text);
std::string replace_variables(ExprEnv& env, std::string_view text);

}  // namespace runqrl::interp

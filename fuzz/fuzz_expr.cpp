// The evaluator on arbitrary expression text, in value and target mode, over a
// few variables of each numeric kind and one MATRIX.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interp/expr.h"

namespace {

using namespace runqrl::interp;

struct Failure {};

class FuzzEnv final : public ExprEnv {
public:
    ExprVar lookup(std::string_view name) override {
        if (name == "I") return ExprVar{1, 7.0, nullptr, 0};
        if (name == "F") return ExprVar{2, -2.5, nullptr, 0};
        if (name == "S") return ExprVar{4, 0.0, nullptr, 0};
        if (name == "M") return ExprVar{3, 0.0, elements.data(), static_cast<int>(elements.size())};
        fail("not defined");
    }
    [[noreturn]] void fail(const std::string&) override { throw Failure{}; }

    std::vector<double> elements{1, 2, 3, 4, 0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Parameters reach the evaluator as at most 255 characters.
    if (size > 255) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FuzzEnv env;
    try {
        get_value_after_calculate(env, text);
    } catch (const Failure&) {}
    try {
        find_root_variable(env, text);
    } catch (const Failure&) {}
    return 0;
}

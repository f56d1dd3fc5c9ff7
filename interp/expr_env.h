// The evaluator's view of the running interpreter: variable values from the
// tables, and failures through the script's error exit.
#pragma once
#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/runtime.h"
#include "interp/variables.h"

namespace runqrl::interp {

class RuntimeExprEnv final : public ExprEnv {
public:
    explicit RuntimeExprEnv(Runtime& rt) : rt_(rt) {}

    ExprVar lookup(std::string_view name) override {
        int slot = search_numeric_variable_position_char(rt_, name);
        ExprVar v;
        v.kind = rt_.scan.is_int_or_float;
        switch (v.kind) {
            case KIND_INT: v.value = rt_.vars.VAR_INT[slot]; break;
            case KIND_FLOAT: v.value = rt_.vars.VAR_FLOAT[slot]; break;
            case KIND_MATRIX:
                if (const auto& data = rt_.vars.matrix_p[slot]) {
                    v.elements = data->data();
                    v.size_of_matrix = static_cast<int>(data->size());
                }
                break;
            default: break;
        }
        return v;
    }

    [[noreturn]] void fail(const std::string& message) override { fatal_text(rt_, message); }

private:
    Runtime& rt_;
};

}  // namespace runqrl::interp

// The evaluator's view of the running interpreter: variable values from the
// tables, and failures through the script's error exit.
#pragma once
#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/fastexpr.h"
#include "interp/runtime.h"
#include "interp/variables.h"

namespace runqrl::interp {

class RuntimeExprEnv final : public ExprEnv {
public:
    explicit RuntimeExprEnv(Runtime& rt) : rt_(rt) {}

    // The kind is read from rt_.scan.is_int_or_float only after the search, so it describes the
    // name just looked up and not an earlier scan.
    ExprVar lookup(std::string_view name) override {
        int slot = search_numeric_variable_position_char(rt_, name);
        ExprVar v;
        v.kind = rt_.scan.is_int_or_float;
        switch (v.kind) {
            case KIND_INT: v.value = rt_.vars.VAR_INT[slot]; break;
            case KIND_FLOAT: v.value = rt_.vars.VAR_FLOAT[slot]; break;
            case KIND_MATRIX:
                // A MATRIX with no storage yet keeps elements null and size 0; kinds other than
                // INT, FLOAT and MATRIX carry only their kind code.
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

// Compiled code's view: the slot of a name is looked up once per scope.
class RuntimeFastEnv final : public FastEnv {
public:
    explicit RuntimeFastEnv(Runtime& rt) : rt_(rt) {}

    // The slot and kind are cached in the site and looked up again only when rt_.vars.scope
    // differs from the recorded scope; a missing name is also cached, with a negative slot and
    // KIND_NOT_FOUND.
    bool resolve(NameSite& site) {
        if (site.scope != rt_.vars.scope) {
            site.slot = find_numeric_variable(rt_, site.name);
            site.kind = site.slot >= 0 ? rt_.scan.is_int_or_float : KIND_NOT_FOUND;
            site.scope = rt_.vars.scope;
        }
        return site.slot >= 0;
    }

    // False for a missing name or a non-scalar kind, which makes compiled evaluation give up and
    // leave the value to the text evaluator.
    bool scalar(NameSite& site, double& value, int& kind) override {
        if (!resolve(site)) return false;
        kind = site.kind;
        if (kind == KIND_INT) value = rt_.vars.VAR_INT[static_cast<size_t>(site.slot)];
        else if (kind == KIND_FLOAT) value = rt_.vars.VAR_FLOAT[static_cast<size_t>(site.slot)];
        else return false;
        return true;
    }

    bool matrix(NameSite& site, const double*& elements, int& size_of_matrix) override {
        // False for a missing name, a kind other than MATRIX, or storage that has not been
        // allocated.
        if (!resolve(site) || site.kind != KIND_MATRIX) return false;
        const auto& data = rt_.vars.matrix_p[static_cast<size_t>(site.slot)];
        if (!data) return false;
        elements = data->data();
        size_of_matrix = static_cast<int>(data->size());
        return true;
    }

private:
    Runtime& rt_;
};

}  // namespace runqrl::interp

// Parameter fetches shared by the rendering engine's command handlers.
#pragma once
#include "interp/runtime.h"
#include "interp/scanner.h"

namespace runqrl::render {

// The fetched parameters, indexed from 1 like mparam: as floats, or as doubles with d().
struct Values {
    interp::Runtime& rt;
    float operator[](int k) const { return static_cast<float>(rt.scan.mparam[k]); }
    double d(int k) const { return rt.scan.mparam[k]; }
};

// Checks the count and fetches n value parameters.
inline Values values(interp::Runtime& rt, int n) {
    interp::too_few_too_many(rt, n);
    interp::get_parameters(rt, n);
    return Values{rt};
}

}  // namespace runqrl::render

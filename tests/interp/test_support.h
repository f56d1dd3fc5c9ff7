// Running script texts in-process for the interpreter's unit tests.
#pragma once
#include <sstream>
#include <string>

#include "interp/runtime.h"

namespace runqrl::interp::test {

struct RunResult {
    int status = -1;
    std::string out;  // console output
    std::string err;  // what a fatal error printed
};

inline RunResult run_text(Runtime& rt, const std::string& text) {
    std::ostringstream out, err;
    rt.text.source = text;
    rt.text.set_single_origin("test.qrl");
    rt.console.out = &out;
    RunResult r;
    r.status = run_script(rt, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

inline RunResult run_text(const std::string& text) {
    Runtime rt;
    return run_text(rt, text);
}

}  // namespace runqrl::interp::test

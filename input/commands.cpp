// Script commands of input: polling events on demand.
#include "input/commands.h"

#include "input/events.h"
#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::input {

namespace {

void cmd_check_events(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    render::State& s = render::state(rt);
    check_events(s);
    if (s.display.quit_requested) throw interp::ExitRequest{0};
}

}  // namespace

const std::vector<interp::Command> input_commands = {
    {"CHECK_EVENTS", cmd_check_events},
};

void register_commands(interp::Runtime& rt) {
    rt.dispatcher.add_table(input_commands);
    render::state(rt).display.poll_events = check_events;
}

}  // namespace runqrl::input

// Registering command tables and dispatching a scanned command to its handler.
#include "interp/dispatch.h"

#include <stdexcept>
#include <string>

#include "interp/errors.h"
#include "interp/runtime.h"

namespace runqrl::interp {

void Dispatcher::add_table(std::span<const Command> table) {
    for (const Command& c : table) {
        if (!index_.emplace(c.name, &c).second)
            throw std::logic_error("command registered twice: " + std::string(c.name));
    }
}

const Command* Dispatcher::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

std::vector<std::string_view> Dispatcher::names() const {
    std::vector<std::string_view> out;
    out.reserve(index_.size());
    for (const auto& [name, cmd] : index_) out.push_back(name);
    return out;
}

void evaluate_command(Runtime& rt) {
    rt.scan.calculating = CALC_RAW;
    rt.scan.path = 0;
    const Command* cmd = nullptr;
    if (DecodedTag* tag = rt.scan.tag) {
        if (!tag->command_known) {
            tag->command = rt.dispatcher.find(rt.scan.command);
            tag->command_known = true;
        }
        cmd = tag->command;
    } else {
        cmd = rt.dispatcher.find(rt.scan.command);
    }
    if (cmd != nullptr) {
        if (cmd->needs_display && (rt.dispatcher.display_open == nullptr || !rt.dispatcher.display_open(rt)))
            fatal(rt, "Error: You must call <SET_DISPLAY> before the <%s> command\n", rt.scan.command.c_str());
        cmd->handler(rt);
        return;
    }
    if (rt.dispatcher.call_procedure != nullptr && rt.dispatcher.call_procedure(rt)) return;
    fatal(rt, "Error: Command %s not found\n", rt.scan.command.c_str());
}

}  // namespace runqrl::interp

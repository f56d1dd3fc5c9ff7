// Registering command tables and dispatching a scanned command to its handler.
#include "interp/dispatch.h"

#include <stdexcept>
#include <string>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/suggest.h"

namespace runqrl::interp {

void Dispatcher::add_table(std::span<const Command> table) {
    for (const Command& c : table) {
        // Index entries point into the caller's table, which the span does not own, so the table
        // must outlive the dispatcher; a name already registered from any table throws.
        if (!index_.emplace(c.name, &c).second)
            throw std::logic_error("command registered twice: " + std::string(c.name));
    }
    tables_.push_back(table);
}

const Command* Dispatcher::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

std::vector<const Command*> Dispatcher::commands() const {
    std::vector<const Command*> out;
    for (std::span<const Command> t : tables_)
        for (const Command& c : t) out.push_back(&c);
    return out;
}

std::vector<std::string_view> Dispatcher::names() const {
    std::vector<std::string_view> out;
    out.reserve(index_.size());
    // Map order, not registration order; commands() gives registration order.
    for (const auto& [name, cmd] : index_) out.push_back(name);
    return out;
}

void evaluate_command(Runtime& rt) {
    rt.scan.calculating = CALC_RAW;
    rt.scan.path = 0;
    const Command* cmd = nullptr;
    if (DecodedTag* tag = rt.scan.tag) {
        // The lookup is cached on the tag, null results included, so a tag run again skips the
        // map.
        if (!tag->command_known) {
            tag->command = rt.dispatcher.find(rt.scan.command);
            tag->command_known = true;
        }
        cmd = tag->command;
    } else {
        cmd = rt.dispatcher.find(rt.scan.command);
    }
    if (cmd != nullptr) {
        // Without an installed display_open, every such command is refused.
        if (cmd->needs_display && (rt.dispatcher.display_open == nullptr || !rt.dispatcher.display_open(rt)))
            fatal(rt, "Error: You must call <SET_DISPLAY> before the <%s> command\n",
                  std::string(rt.scan.command).c_str());
        cmd->handler(rt);
        return;
    }
    // Procedures are tried only after the command tables, so a command shadows a procedure of the
    // same name.
    if (rt.dispatcher.call_procedure != nullptr && rt.dispatcher.call_procedure(rt)) return;
    // Only now, on the way out, is the near miss looked for.
    std::string hint = did_you_mean(rt, rt.scan.command);
    // When no known name is close, the hint falls back to a comment cut inside quotes.
    if (hint.empty()) hint = comment_in_quotes_hint(rt, rt.scan.command_position);
    fatal_at(rt, rt.scan.command_position, hint, "Error: Command %s not found\n", std::string(rt.scan.command).c_str());
}

std::string did_you_mean(const Runtime& rt, std::string_view name) {
    std::vector<std::string_view> known = rt.dispatcher.names();
    // Only labels flagged as procedures join the candidates, alongside the registered command
    // names.
    for (size_t i = 0; i < rt.control.LABEL.size(); ++i)
        if (rt.control.LABEL_IS_PROC[i]) known.push_back(rt.control.LABEL[i]);
    std::vector<std::string_view> near = nearest_names(name, known);
    if (near.empty()) return {};
    return "did you mean " + join_alternatives(near) + "?";
}

}  // namespace runqrl::interp

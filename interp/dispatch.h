// Command tables and the dispatcher that runs the command just scanned.
#pragma once
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace runqrl::interp {

struct Runtime;

using Handler = void (*)(Runtime&);

struct Command {
    std::string_view name;
    Handler handler;
    bool needs_display = false;  // refused until SET_DISPLAY has opened the window
};

// Each subsystem registers one table. Names are matched exactly; since every
// name belongs to exactly one command, a single index gives the same result as
// trying the core commands, the other tables and the source switches in turn.
class Dispatcher {
public:
    void add_table(std::span<const Command> table);
    const Command* find(std::string_view name) const;
    // Names every registered command, for documentation checks.
    std::vector<std::string_view> names() const;

    // The last fall-back: a call of the procedure named like the command.
    // Returns false when there is no such procedure.
    bool (*call_procedure)(Runtime&) = nullptr;
    // Whether the display is open, for commands that need it; the display
    // subsystem installs it (without one, the display is never open).
    bool (*display_open)(Runtime&) = nullptr;

private:
    std::unordered_map<std::string_view, const Command*> index_;
};

void evaluate_command(Runtime& rt);

}  // namespace runqrl::interp

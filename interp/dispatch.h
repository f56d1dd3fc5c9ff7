// Command tables and the dispatcher that runs the command just scanned.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace runqrl::interp {

struct Runtime;

using Handler = void (*)(Runtime&);

// How many parameters a command's tag takes, as its handler checks them:
// a fixed count, or a range whose top may be kAnyCount (a list of any
// length). Left unset, the command is not count-checked by --check.
struct ParamCount {
    static constexpr int kAnyCount = 1 << 20;
    int min = -1;
    int max = -1;
    constexpr ParamCount() = default;
    // Implicit, so a table entry states a fixed count as a bare number.
    constexpr ParamCount(int n) : min(n), max(n) {}
    constexpr ParamCount(int lo, int hi) : min(lo), max(hi) {}
    constexpr bool declared() const { return min >= 0; }
    constexpr bool fixed() const { return declared() && min == max; }
    constexpr bool accepts(int n) const { return !declared() || (n >= min && n <= max); }
};

struct Command {
    std::string_view name;
    Handler handler;
    bool needs_display = false;  // refused until SET_DISPLAY has opened the window
    ParamCount params{};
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
    // The registered tables, in the order they were added.
    const std::vector<std::span<const Command>>& tables() const { return tables_; }
    // Every registered command, table after table.
    std::vector<const Command*> commands() const;

    // The last fall-back: a call of the procedure named like the command.
    // Returns false when there is no such procedure.
    bool (*call_procedure)(Runtime&) = nullptr;
    // Whether the display is open, for commands that need it; the display
    // subsystem installs it (without one, the display is never open).
    bool (*display_open)(Runtime&) = nullptr;

private:
    std::unordered_map<std::string_view, const Command*> index_;
    std::vector<std::span<const Command>> tables_;
};

void evaluate_command(Runtime& rt);

// "did you mean LOAD_FONT?" for a name that is neither a command nor a
// procedure, or empty when nothing known is close to it.
std::string did_you_mean(const Runtime& rt, std::string_view name);

}  // namespace runqrl::interp

// Control flow: the comparison flag, condition chains, blocks, labels,
// jumps and calls with their return stack, and loops.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {

struct Runtime;

constexpr int kMaxConditions = 127;
constexpr int kMaxLabels = 1999;
constexpr int kLabelCacheSize = 128;
constexpr int kMaxLifo = 200;
constexpr int kMaxLoops = 255;

enum ConditionCode : int { COND_FALSE = 0, COND_TRUE = 1, COND_NOT = 2, COND_AND = 3, COND_OR = 4 };

struct LoopEntry {
    long while_buf = -1;   // the '<' of the WHILE or FOR command
    int while_paran = -1;  // brace depth when the loop command ran
    std::string for_variab;
    std::string for_plusplus;
};

struct CallRecord {
    int qrl_numparan_at_call = 0;
    int qrl_while_at_call = 0;
    bool is_procedure = false;  // only a procedure's RET drops locals
};

struct ControlState {
    int FLAG = -1;
    std::vector<int> cond;  // its size is `cif`
    int sadatif = 0;
    int rezultat = 0;

    std::vector<std::string> LABEL;
    std::vector<long> LABEL_PC;
    std::vector<bool> LABEL_IS_PROC;
    std::array<std::string, kLabelCacheSize> CACHE_LABEL_NAME{};
    std::array<int, kLabelCacheSize> CACHE_LABEL_POSITION{};
    int current_label_cache_variable = 0;
    int label_cache_used = 0;

    std::vector<long> LIFO;  // its size is `current_lifo`
    std::vector<CallRecord> calls;

    int qrl_numparan = 0;
    std::array<LoopEntry, kMaxLoops + 1> loops{};
    int while_position = 0;
};

// Pre-pass: bracket balance, the EXIT requirement, the label and procedure index.
void evaluate_labels(Runtime& rt);
void forget_labels(Runtime& rt);
// Index into the label table; `for_procedure` folds the name to upper case.
// Returns -1 (without error) when `quiet` and the name is unknown.
int search_label_position(Runtime& rt, std::string_view name, bool for_procedure = false, bool quiet = false);

void push_condition(Runtime& rt, int code);
void evaluate_conditions(Runtime& rt);
void free_conditions(Runtime& rt);
// The generic IF: every IF_ command decides its test and calls this.
void push_if_result(Runtime& rt, bool holds);

void push_pc(Runtime& rt, long position);
long pop_pc(Runtime& rt);
void count_calls(Runtime& rt, bool is_procedure);
void do_breaks(Runtime& rt);

// Scanner hooks: a block opener met between commands, and a closing brace.
void block_opener(Runtime& rt, long pos);
void close_brace(Runtime& rt);

extern const std::vector<Command> control_commands;

}  // namespace runqrl::interp

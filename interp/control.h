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
class CompiledExpr;
struct CompiledTarget;

constexpr int kMaxConditions = 127;
constexpr int kMaxLabels = 1999;
constexpr int kLabelCacheSize = 128;
constexpr int kMaxLifo = 200;
constexpr int kMaxLoops = 255;

enum ConditionCode : int { COND_FALSE = 0, COND_TRUE = 1, COND_NOT = 2, COND_AND = 3, COND_OR = 4 };

struct LoopEntry {
    long while_buf = -1;       // the '<' of the WHILE or FOR command
    int while_paran = -1;      // brace depth when the loop command ran
    std::string for_variab;    // FOR's variable as written; empty for WHILE
    std::string for_plusplus;  // FOR's step expression; emptied once the step is applied
    // Their compiled forms, when they have them.
    CompiledTarget* variable_code = nullptr;
    CompiledExpr* step_code = nullptr;
};

struct CallRecord {
    int qrl_numparan_at_call = 0;  // brace depth at the call, restored by RET
    int qrl_while_at_call = 0;     // open loops at the call; RET closes the ones opened since
    bool is_procedure = false;     // only a procedure's RET drops locals
};

struct ControlState {
    int FLAG = -1;          // 0 equal or condition true, 1 greater, -1 smaller or condition false
    std::vector<int> cond;  // the condition chain (ConditionCode); its size is `cif`
    int sadatif = 0;        // 1 while a condition chain is open (an IF ran since the last decision)
    // Where the chain's last result came from, so a result left pending by an IF
    // without a block can be named when the next IF meets it.
    long cond_result_position = 0;
    long long cond_result_command = 0;  // ScanState::commands_run when it was pushed

    std::vector<std::string> LABEL;  // label names as written, procedure names upper-cased
    std::vector<long> LABEL_PC;      // where a jump to each name continues
    std::vector<bool> LABEL_IS_PROC;
    std::array<std::string, kLabelCacheSize> CACHE_LABEL_NAME{};
    std::array<int, kLabelCacheSize> CACHE_LABEL_POSITION{};  // index into LABEL
    int current_label_cache_variable = 0;                     // the cache slot filled next
    int label_cache_used = 0;

    std::vector<long> LIFO;  // return positions; its size is `current_lifo`
    std::vector<CallRecord> calls;

    int qrl_numparan = 0;  // depth of entered '{' blocks
    std::array<LoopEntry, kMaxLoops + 1> loops{};
    int while_position = 0;  // open loops in `loops`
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

// Scanner hooks. A block opener at `pos` met between commands: decides the
// block and leaves PC where scanning goes on; true when it skipped a '{' block.
bool block_opener(Runtime& rt, long pos);
// The closing brace of an entered block, PC just after it: may end a loop pass.
void close_brace(Runtime& rt);
// The ELSE right after a skipped '{' block: enters the block that follows it.
void enter_else_block(Runtime& rt);

extern const std::vector<Command> control_commands;

}  // namespace runqrl::interp

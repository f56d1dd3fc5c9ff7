// Procedures: calls by name, binding actual to formal parameters, and the
// PROC and END_PROC commands.
#pragma once
#include <string>
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {

struct Runtime;
struct DecodedText;

constexpr int kMaxProcParams = 255;

struct ProcedureState {
    int launch_proc = 0;  // 1 between a call by name and the PROC it lands on
    std::vector<std::string> P_PASATI;
    // Where each actual parameter was decoded (null when it was not), so its
    // compiled form is found without a lookup by text; valid until binding.
    std::vector<DecodedText*> P_PASATI_DECODED;
    int number_of_p_pasati = -1;  // -1: the call had no parameter list
    std::vector<std::string> P_PRIMITI;
    std::vector<int> P_PRIMITI_TYPE;
    std::vector<int> formal_slots;  // binding's scratch: the slot of each formal
};

// The dispatcher's last fall-back: false when no label or procedure has the name.
bool call_procedure_by_name(Runtime& rt);

extern const std::vector<Command> procedure_commands;

}  // namespace runqrl::interp

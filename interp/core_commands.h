// The interpreter's own command table.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
extern const std::vector<Command> core_commands;
}

// Assignment, arithmetic in place and the math functions.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
extern const std::vector<Command> arith_commands;
}

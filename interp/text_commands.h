// The text commands' table.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
extern const std::vector<Command> text_commands;
}

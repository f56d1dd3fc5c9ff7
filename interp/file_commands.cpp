// file commands.
#include "interp/file_commands.h"

namespace runqrl::interp {

const std::vector<Command> file_commands = {};

}  // namespace runqrl::interp

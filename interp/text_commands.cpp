// text commands.
#include "interp/text_commands.h"

namespace runqrl::interp {

const std::vector<Command> text_commands = {};

}  // namespace runqrl::interp

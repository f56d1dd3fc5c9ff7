// The file, environment and system commands' table, and the two places where
// the pack layer takes over CHDIR and LOAD_VAR.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {

struct Runtime;

extern const std::vector<Command> file_commands;

// Packs plug in here: the pack layer keeps this record in `rt.ext` filled
// while a pack is enabled and empties it again when packs are disabled.
// While a member is empty the command works on the file system.
struct FilePackHooks {
    // CHDIR inside the packs; false when no pack holds the folder (CHDIR then
    // ends the program with its archive message).
    std::function<bool(Runtime&, const std::string& path)> chdir;
    // The bytes LOAD_VAR applies to its variable (at most `limit` of them),
    // taken from the packs (or the disk they fall back to); nullopt once the
    // pack layer has reported why there are none, and LOAD_VAR then leaves
    // the variable as it was.
    std::function<std::optional<std::string>(Runtime&, const std::string& file, size_t limit)> load_saved_variable;
};

}  // namespace runqrl::interp

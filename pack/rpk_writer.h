// Writing RPK packs: what the pack builder stores and how.
#pragma once
#include <string>
#include <vector>

namespace runqrl::pack {

struct PackInput {
    std::string name;  // the entry's name inside the pack, "/" between folders
    std::string path;  // the file on disk
};

// The files an argument stands for: every regular file under a folder, named
// relative to it, or a single file under its own file name. False with
// `error` set for a name that cannot be read or stored.
bool collect_inputs(const std::string& argument, std::vector<PackInput>& out, std::string& error);
// Writes the inputs as an RPK, in the order given, replacing `output` only
// once it is whole. False with `error` set.
bool write_rpk(const std::string& output, const std::vector<PackInput>& inputs, std::string& error);
// The entry header RPK readers expect before `size` bytes named `name`.
std::string rpk_header(const std::string& name, long long size);

}  // namespace runqrl::pack

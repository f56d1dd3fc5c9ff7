// The pack file system: the list of open packs, the current directory inside
// them, and opening a name from a pack or, failing that, from the disk.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/file.h"
#include "pack/formats.h"

namespace runqrl::pack {

struct PackState {
    // Open packs in the order they were added; names are looked up in this order.
    std::vector<std::unique_ptr<Pack>> PACKList;
    // The current directory inside the packs; empty at their root.
    std::string RPACK_CurrentDirectory;
    int RPACK_Enabled = 1;  // packs are searched only while set
    // Why the last pack or entry could not be opened.
    std::string last_error;
};

// The loader whose recogniser accepts the name (RPK first, then ZIP); null for none.
const Loader* loader_for(const std::string& name);
// Reads a pack's directory from an open file; null with `error` set when the
// format refuses it.
std::unique_ptr<Pack> RPACK_LoadPack(std::shared_ptr<SharedFile> file, const std::string& name, const Loader& loader,
                                     std::string& error);
// Opens a pack by name (the format chosen by the name) and appends it to the
// list; false with last_error set.
bool RPACK_AddPack(PackState& s, const std::string& name);
// RPACK_AddPack for a name relative to each folder in turn ("" for the
// working directory); an absolute name is opened as it is.
bool RPACK_AddPackEx(PackState& s, const std::string& name, const std::vector<std::string>& folders);
void RPACK_CloseAllPacks(PackState& s);

// What a name is looked up as: "~/" names from the root, others from the
// current directory.
std::string lookup_name(const PackState& s, const std::string& name);
// The entry of an open pack that holds `name`, ignoring case; null for none.
const Entry* find_entry(const PackState& s, const std::string& name, const Pack** in = nullptr);
// The name's entry when a pack holds it, else the file `disk_path` from the
// disk; null with last_error set when neither can be read.
FilePtr RPACK_FileOpen(PackState& s, const std::string& name, const std::string& disk_path);

// Changes the current directory inside the packs ("~/" from the root, ".."
// up one folder); false, leaving it unchanged, when no entry lies there.
bool RPACK_Chdir(PackState& s, const std::string& path);
// Whether some entry's folder is `path`, ignoring case.
bool RPACK_DirExist(const PackState& s, const std::string& path);

}  // namespace runqrl::pack

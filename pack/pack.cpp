// The pack list, lookups inside it, and the current directory of the packs.
#include "pack/pack.h"

#include <utility>

namespace runqrl::pack {

// The first recogniser that accepts the name wins, and RPK is asked before ZIP.
const Loader* loader_for(const std::string& name) {
    for (const Loader* l : {&RPKLoader, &ZIPLoader})
        if (l->recognise(name)) return l;
    return nullptr;
}

// Name, file, loader and length are set before load, which reads the directory out of pack.file.
std::unique_ptr<Pack> RPACK_LoadPack(std::shared_ptr<SharedFile> file, const std::string& name, const Loader& loader,
                                     std::string& error) {
    auto pack = std::make_unique<Pack>();
    pack->name = name;
    pack->file = std::move(file);
    pack->loader = &loader;
    pack->file_size = file_length(*pack->file);
    if (pack->file_size < 0) {
        error = "its length cannot be told";
        return nullptr;
    }
    if (!loader.load(*pack, error)) return nullptr;
    // emplace keeps an existing key, so with "Maps/A.txt" at 0 and "maps/a.TXT" at 3 the key
    // "maps/a.txt" keeps 0 and entry 3 cannot be found by name.
    for (size_t i = 0; i < pack->entries.size(); ++i) pack->index.emplace(lower(pack->entries[i].name), i);
    return pack;
}

// On any failure nothing is appended and last_error holds the reason; packs added earlier win
// lookups of a name both hold.
bool RPACK_AddPack(PackState& s, const std::string& name) {
    const Loader* loader = loader_for(name);
    if (loader == nullptr) {
        s.last_error = "the name ends in none of .rpk, .zip, .pk3, .pk4";
        return false;
    }
    std::shared_ptr<SharedFile> file = open_shared(name);
    if (!file) {
        s.last_error = "no such file can be read";
        return false;
    }
    std::string error;
    std::unique_ptr<Pack> pack = RPACK_LoadPack(std::move(file), name, *loader, error);
    if (!pack) {
        s.last_error = error;
        return false;
    }
    s.PACKList.push_back(std::move(pack));
    return true;
}

bool RPACK_AddPackEx(PackState& s, const std::string& name, const std::vector<std::string>& folders) {
    if (!name.empty() && name[0] == '/') return RPACK_AddPack(s, name);
    std::string first_error;
    for (const std::string& folder : folders) {
        if (RPACK_AddPack(s, folder.empty() ? name : folder + "/" + name)) return true;
        // The reason that matters is the one for a file that is there.
        if (first_error.empty() || s.last_error != "no such file can be read") first_error = s.last_error;
    }
    // A reason other than a missing file outlasts later missing-file ones: for folders A
    // (missing), B (broken pack), C (missing) the reason given is B's.
    s.last_error = first_error.empty() ? "no such file can be read" : first_error;
    return false;
}

// RPACK_File records already opened hold their own copy of the shared file pointer, so the file
// outlives its Pack.
void RPACK_CloseAllPacks(PackState& s) { s.PACKList.clear(); }

std::string lookup_name(const PackState& s, const std::string& name) {
    // "~/a.txt" gives "a.txt" from the root; with current directory "maps" or "maps/", "a.txt"
    // gives "maps/a.txt". ".." is not resolved here.
    if (name.rfind("~/", 0) == 0) return name.substr(2);
    const std::string& dir = s.RPACK_CurrentDirectory;
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

const Entry* find_entry(const PackState& s, const std::string& name, const Pack** in) {
    if (!s.RPACK_Enabled) return nullptr;
    const std::string key = lower(lookup_name(s, name));
    // The first pack in list order that holds the key wins.
    for (const auto& pack : s.PACKList) {
        if (auto it = pack->index.find(key); it != pack->index.end()) {
            if (in != nullptr) *in = pack.get();
            return &pack->entries[it->second];
        }
    }
    return nullptr;
}

FilePtr RPACK_FileOpen(PackState& s, const std::string& name, const std::string& disk_path) {
    const Pack* pack = nullptr;
    if (const Entry* e = find_entry(s, name, &pack)) {
        auto f = std::make_unique<RPACK_File>();
        f->name = name;
        f->file = pack->file;
        f->size = e->size;
        f->offset = e->offset;
        f->loader = pack->loader;
        std::string error;
        // If the loader fails, the open fails and the disk is not tried.
        if (!pack->loader->load_file(*pack, *e, *f, error)) {
            s.last_error = "the entry " + e->name + " of " + pack->name + " cannot be read: " + error;
            return nullptr;
        }
        return f;
    }
    FilePtr f = RPACK_FileOpenDisk(disk_path);
    // A failed disk open replaces any earlier reason with an empty one.
    if (!f) s.last_error = "";
    return f;
}

namespace {

// The folder part of an entry's name: up to its last "/" or "\".
std::string folder_part(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

}  // namespace

bool RPACK_DirExist(const PackState& s, const std::string& path) {
    const std::string want = lower(path);
    for (const auto& pack : s.PACKList) {
        for (const Entry& e : pack->entries) {
            // A folder that holds only folders is a folder too.
            const std::string folder = lower(folder_part(e.name));
            // The folder must start with `want` and end or go on with a separator right there: for
            // "maps", the folder "maps/e1" matches and "mapsx" does not.
            if (folder.size() >= want.size() && folder.compare(0, want.size(), want) == 0 &&
                (folder.size() == want.size() || folder[want.size()] == '/' || folder[want.size()] == '\\'))
                return true;
        }
    }
    return false;
}

bool RPACK_Chdir(PackState& s, const std::string& path) {
    // Works on a copy, so a rejected path leaves the current directory unchanged.
    std::string dir = s.RPACK_CurrentDirectory;
    std::string rest = path;
    if (rest.rfind("~/", 0) == 0) {
        dir.clear();
        rest = rest.substr(2);
    }
    size_t from = 0;
    // "a/" yields "a", then "" (skipped), then `from` is 3 and the loop ends.
    while (from <= rest.size()) {
        size_t to = rest.find('/', from);
        if (to == std::string::npos) to = rest.size();
        const std::string part = rest.substr(from, to - from);
        from = to + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (dir.empty()) return false;
            const size_t cut = dir.find_last_of('/');
            dir = cut == std::string::npos ? std::string() : dir.substr(0, cut);
        } else {
            dir = dir.empty() ? part : dir + "/" + part;
        }
    }
    // Only the final folder is checked, and the root never is: "nothere/.." ends at the root and
    // is accepted.
    if (!dir.empty() && !RPACK_DirExist(s, dir)) return false;
    s.RPACK_CurrentDirectory = dir;
    return true;
}

}  // namespace runqrl::pack

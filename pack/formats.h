// The pack formats: the runtime's own RPK and ZIP archives. Each is one
// loader record: recognise a name, read the directory, prepare an entry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pack/file.h"

namespace runqrl::pack {

struct Entry {
    std::string name;  // the path inside the pack, "/" between folders
    int64_t size = 0;  // bytes of content (ZIP: once inflated)
    // RPK: where the content starts; ZIP: where the entry's local header starts.
    int64_t offset = 0;
    std::vector<unsigned char> header;  // ZIP: the central directory header; RPK: empty
};

struct Pack {
    std::string name;
    std::shared_ptr<SharedFile> file;
    int64_t file_size = 0;
    std::vector<Entry> entries;
    const Loader* loader = nullptr;
    // Lower-cased names to the first entry of each, for lookups that ignore case.
    std::unordered_map<std::string, size_t> index;
};

struct Loader {
    const char* name;
    bool (*recognise)(const std::string& file_name);
    // Reads the directory of `pack.file` into its entries; false with `error`
    // set when the pack cannot be used.
    bool (*load)(Pack& pack, std::string& error);
    // Fills a record whose file, offset and size the entry gave; false with
    // `error` set when the entry cannot be read.
    bool (*load_file)(const Pack& pack, const Entry& entry, RPACK_File& file, std::string& error);
};

extern const Loader RPKLoader;
extern const Loader ZIPLoader;

// RPK content at least this large is read from the pack file as needed
// rather than held in memory.
constexpr int64_t kRpkInMemoryLimit = 26214400;
// Longest names each format accepts.
constexpr size_t kRpkMaxName = 256;
constexpr size_t kZipMaxName = 1023;

// `name` in lower case, as names are compared.
std::string lower(std::string name);

}  // namespace runqrl::pack

// What both pack fuzz targets do: read a directory from arbitrary bytes with
// one format's loader, then open every entry and read it every way the file
// layer and its SDL stream offer. Reads must stay inside what the entry says
// it holds.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pack/pack.h"

namespace runqrl::pack::fuzz {

inline int run(const uint8_t* data, size_t size, const Loader& loader, const char* name) {
    std::vector<unsigned char> bytes(data, data + size);
    // fmemopen refuses an empty buffer; an empty pack is a byte of nothing.
    if (bytes.empty()) bytes.push_back(0);
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (f == nullptr) return 0;
    std::string error;
    std::unique_ptr<Pack> pack = RPACK_LoadPack(std::make_shared<SharedFile>(f), name, loader, error);
    if (!pack) return 0;
    PackState s;
    s.PACKList.push_back(std::move(pack));
    std::vector<unsigned char> buf(1 << 16);
    const std::vector<Entry> entries = s.PACKList.front()->entries;
    for (const Entry& e : entries) {
        if (e.size < 0) std::abort();
        // Of entries sharing a name (in any case), the first is the one found.
        const std::string name = "~/" + e.name;
        const Entry* found = find_entry(s, name);
        FilePtr file = RPACK_FileOpen(s, name, "");
        if (!file) continue;
        if (found == nullptr || file->size != found->size) std::abort();
        int64_t total = 0;
        while (size_t got = RPACK_FileRead(buf.data(), 1, buf.size(), *file)) total += static_cast<int64_t>(got);
        if (total > file->size) std::abort();
        RPACK_FileSeek(*file, 0, 0);
        for (int lines = 0; lines < 64 && RPACK_FileGetString(80, *file); ++lines) {}
        RPACK_FileSeek(*file, -1, 2);
        RPACK_FileGetChar(*file);
        if (RPACK_FileSeek(*file, 1, 1) == 0 || RPACK_FileTell(file.get()) != file->size) std::abort();
        RPACK_FileSeek(*file, 0, 0);
        if (SDL_RWops* rw = RPACK_RWFromFileOffset(std::move(file), found->size / 3, found->size / 2)) {
            Sint64 streamed = 0;
            while (size_t got = SDL_RWread(rw, buf.data(), 1, 4096)) streamed += static_cast<Sint64>(got);
            if (streamed != found->size / 2 || SDL_RWseek(rw, 1, RW_SEEK_END) != -1) std::abort();
            SDL_RWclose(rw);
        }
    }
    return 0;
}

}  // namespace runqrl::pack::fuzz

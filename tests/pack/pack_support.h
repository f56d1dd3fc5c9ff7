// Packs made at test time: ZIP archives with stored and deflated entries
// (and the means to damage them), and RPK bytes written entry by entry.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/rpk_writer.h"

namespace runqrl::pack::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    // For entries that lie: the bytes stored in place of `data` deflated,
    // and the uncompressed size written in place of data's.
    std::string stored = "";
    long long declared = -1;
};

inline void put16(std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void set32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string raw_deflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Where each part of a written ZIP lies, for tests that damage one.
struct ZipLayout {
    std::vector<size_t> central;  // each entry's central directory header
    size_t end = 0;               // the end record
};

// A ZIP archive as common tools write it; `layout` tells where its parts lie.
inline std::string zip_bytes(const std::vector<ZipEntry>& entries, ZipLayout* layout = nullptr,
                             const std::string& comment = "") {
    std::string out, directory;
    ZipLayout where;
    std::vector<size_t> locals;
    std::vector<std::string> packed;
    for (const ZipEntry& e : entries) {
        packed.push_back(!e.stored.empty() ? e.stored : e.deflate ? raw_deflate(e.data) : e.data);
        const auto size = static_cast<uint32_t>(e.declared >= 0 ? e.declared : static_cast<long long>(e.data.size()));
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        locals.push_back(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.deflate ? 8 : 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(packed.back().size()));
        put32(out, size);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name + packed.back();
    }
    const size_t directory_at = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        where.central.push_back(out.size());
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.deflate ? 8 : 0);
        put32(out, 0);
        put32(out, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
        put32(out, static_cast<uint32_t>(packed[i].size()));
        put32(out, static_cast<uint32_t>(e.declared >= 0 ? e.declared : static_cast<long long>(e.data.size())));
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, static_cast<uint32_t>(locals[i]));
        out += e.name;
    }
    where.end = out.size();
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(out.size() - directory_at - 12));
    put32(out, static_cast<uint32_t>(directory_at));
    put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    if (layout != nullptr) *layout = where;
    return out;
}

// RPK bytes of the given entries, as the builder writes them.
inline std::string rpk_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [name, data] : entries) out += rpk_header(name, static_cast<long long>(data.size())) + data + "\n";
    return out;
}

}  // namespace runqrl::pack::test

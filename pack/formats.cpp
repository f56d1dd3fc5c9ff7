// The RPK and ZIP loaders. Every size and offset read from a pack is checked
// against the file before it is used, so a hostile pack can make an entry or
// the whole pack unreadable but never makes a read or an allocation larger
// than the file (or, for deflated entries, than what the data inflates to).
#include "pack/formats.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

namespace runqrl::pack {

std::string lower(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

namespace {

bool contains(const std::string& name, const char* part) { return lower(name).find(part) != std::string::npos; }

// Reads exactly n bytes at `at`; the caller holds the file's lock.
bool read_at(std::FILE* f, int64_t at, void* out, size_t n) {
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// ---- RPK

constexpr char kTag[] = "[[NEW_ENTRY:";
constexpr size_t kTagLength = 12;
constexpr size_t kRpkMaxSizeText = 256;

bool RPKIs(const std::string& name) { return contains(name, ".rpk"); }

// Reads up to `stop`; false at the end of the file or when more than `limit`
// characters come first.
bool read_until(std::FILE* f, char stop, size_t limit, std::string& out) {
    out.clear();
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        if (c == stop) return true;
        if (out.size() == limit) return false;
        out.push_back(static_cast<char>(c));
    }
}

// The size text as a decimal conversion reads it (leading blanks, a sign,
// then digits up to the first other character); -1 for a negative or
// oversized size, which no entry may have.
int64_t rpk_size(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > std::numeric_limits<int32_t>::max()) return -1;
    }
    return negative && v != 0 ? -1 : v;
}

// A malformed entry ends the directory; the entries before it stay.
bool RPKLoad(Pack& pack, std::string&) {
    std::lock_guard<std::mutex> hold(pack.file->lock);
    std::FILE* f = pack.file->file;
    int64_t at = 0;
    std::string name, size_text;
    while (at < pack.file_size) {
        char tag[kTagLength];
        if (!read_at(f, at, tag, kTagLength) || std::memcmp(tag, kTag, kTagLength) != 0) break;
        if (!read_until(f, ':', kRpkMaxName, name) || !read_until(f, ']', kRpkMaxSizeText, size_text)) break;
        const int64_t size = rpk_size(size_text);
        if (size < 0) break;
        int c = 0;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        if (c == EOF) break;
        const off_t content = ftello(f);
        if (content < 0 || size > pack.file_size - content) break;
        pack.entries.push_back(Entry{name, size, static_cast<int64_t>(content), {}});
        at = content + size + 1;
    }
    return true;
}

bool RPKLoadFile(const Pack& pack, const Entry&, RPACK_File& file, std::string&) {
    if (file.size < kRpkInMemoryLimit) {
        try {
            std::vector<unsigned char> data(static_cast<size_t>(file.size));
            std::lock_guard<std::mutex> hold(file.file->lock);
            if (read_at(file.file->file, file.offset, data.data(), data.size())) {
                file.data = std::move(data);
                file.file = nullptr;
                file.offset = 0;
            }
        } catch (const std::bad_alloc&) {}
        // Otherwise the record reads from the shared pack file.
        return true;
    }
    if (std::shared_ptr<SharedFile> own = open_shared(pack.name)) file.file = std::move(own);
    return true;
}

// ---- ZIP

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
constexpr int kStored = 0, kDeflated = 8;
constexpr size_t kChunk = 16384;

uint32_t le16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool ZIPIs(const std::string& name) {
    return contains(name, ".zip") || contains(name, ".pk3") || contains(name, ".pk4");
}

bool ZIPLoad(Pack& pack, std::string& error) {
    std::lock_guard<std::mutex> hold(pack.file->lock);
    std::FILE* f = pack.file->file;
    unsigned char end[kEndSize];
    if (pack.file_size < static_cast<int64_t>(kEndSize) ||
        !read_at(f, pack.file_size - static_cast<int64_t>(kEndSize), end, kEndSize) || le32(end) != kEndSignature) {
        error = "no ZIP end record in its last 22 bytes (not a ZIP archive, or one with a comment)";
        return false;
    }
    // The central directory lies between its offset and the end record.
    const int64_t limit = pack.file_size - static_cast<int64_t>(kEndSize);
    const uint32_t count = le16(end + 8);
    int64_t at = le32(end + 16);
    if (at > limit) {
        error = "the ZIP directory lies outside the file";
        return false;
    }
    // No more than the directory's bytes could hold.
    pack.entries.reserve(
        std::min<size_t>(count, static_cast<size_t>((limit - at) / static_cast<int64_t>(kCentralSize))));
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        e.header.resize(kCentralSize);
        unsigned char* h = e.header.data();
        if (at + static_cast<int64_t>(kCentralSize) > limit || !read_at(f, at, h, kCentralSize) ||
            le32(h) != kCentralSignature) {
            error = "ZIP directory entry " + std::to_string(i + 1) + " is damaged or cut short";
            return false;
        }
        const uint32_t name_length = le16(h + 28);
        const int64_t next = at + static_cast<int64_t>(kCentralSize + name_length + le16(h + 30) + le16(h + 32));
        if (name_length > kZipMaxName) {
            error = "ZIP entry " + std::to_string(i + 1) + " has a name of " + std::to_string(name_length) +
                    " bytes (at most " + std::to_string(kZipMaxName) + ")";
            return false;
        }
        e.name.resize(name_length);
        if (next > limit || !read_at(f, at + static_cast<int64_t>(kCentralSize), e.name.data(), name_length)) {
            error = "ZIP directory entry " + std::to_string(i + 1) + " runs past the directory";
            return false;
        }
        e.size = le32(h + 24);
        e.offset = le32(h + 42);
        const int64_t packed = le32(h + 20);
        if (e.size > std::numeric_limits<int32_t>::max() || e.offset + static_cast<int64_t>(kLocalSize) > limit ||
            packed > limit - e.offset) {
            error = "ZIP entry " + e.name + " has sizes or an offset outside the file";
            return false;
        }
        pack.entries.push_back(std::move(e));
        at = next;
    }
    return true;
}

// Inflates exactly `size` bytes of raw deflate data from `in`; the data must
// end there. Output never grows past size + 1 bytes, however much the data
// would inflate to.
bool inflate_entry(std::FILE* in, int64_t packed, int64_t size, std::vector<unsigned char>& out, std::string& error) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    unsigned char input[kChunk];
    unsigned char output[kChunk];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(packed, kChunk));
            if (want == 0 || std::fread(input, 1, want, in) != want) {
                error = "its compressed data is cut short";
                break;
            }
            packed -= static_cast<int64_t>(want);
            z.next_in = input;
            z.avail_in = static_cast<uInt>(want);
        }
        const int64_t room = size - static_cast<int64_t>(out.size()) + 1;
        z.next_out = output;
        z.avail_out = static_cast<uInt>(std::min<int64_t>(room, kChunk));
        result = inflate(&z, Z_NO_FLUSH);
        // Without progress while input and room remain, the data is damaged too.
        if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) ||
            (result == Z_BUF_ERROR && z.avail_in > 0)) {
            error = "its compressed data is damaged";
            break;
        }
        out.insert(out.end(), output, z.next_out);
        if (static_cast<int64_t>(out.size()) > size) {
            error = "it inflates to more than its declared " + std::to_string(size) + " bytes";
            break;
        }
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END || !error.empty()) return false;
    if (static_cast<int64_t>(out.size()) != size) {
        error = "it inflates to fewer than its declared " + std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

bool ZIPLoadFile(const Pack& pack, const Entry& entry, RPACK_File& file, std::string& error) {
    const unsigned char* h = entry.header.data();
    const int method = static_cast<int>(le16(h + 10));
    const int64_t packed = le32(h + 20);
    std::lock_guard<std::mutex> hold(file.file->lock);
    std::FILE* f = file.file->file;
    unsigned char local[kLocalSize];
    if (!read_at(f, entry.offset, local, kLocalSize) || le32(local) != kLocalSignature) {
        error = "its local header is missing";
        return false;
    }
    const int64_t start = entry.offset + static_cast<int64_t>(kLocalSize + le16(local + 26) + le16(local + 28));
    if (start > pack.file_size || packed > pack.file_size - start ||
        fseeko(f, static_cast<off_t>(start), SEEK_SET) != 0) {
        error = "its data runs past the end of the pack";
        return false;
    }
    std::vector<unsigned char> data;
    try {
        if (method == kStored) {
            if (packed != entry.size) {
                error = "it is stored with two different sizes";
                return false;
            }
            data.resize(static_cast<size_t>(entry.size));
            if (std::fread(data.data(), 1, data.size(), f) != data.size()) {
                error = "its data is cut short";
                return false;
            }
        } else if (method == kDeflated) {
            if (!inflate_entry(f, packed, entry.size, data, error)) return false;
        } else {
            error =
                "it is compressed with method " + std::to_string(method) + " (packs read stored and deflated entries)";
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory for its " + std::to_string(entry.size) + " bytes";
        return false;
    }
    file.data = std::move(data);
    file.file = nullptr;
    file.offset = 0;
    return true;
}

}  // namespace

const Loader RPKLoader = {"Kerbax RPK loader, v0.1", RPKIs, RPKLoad, RPKLoadFile};
const Loader ZIPLoader = {"ZIP loader, v0.2", ZIPIs, ZIPLoad, ZIPLoadFile};

}  // namespace runqrl::pack

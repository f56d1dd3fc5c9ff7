// Where a movie's bytes come from: a small reader interface, so that the
// players read a file, a buffer in memory or a pack's stream alike.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runqrl::media {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at the position and moves past them; returns how
    // many were read (fewer only at the end or on a read failure).
    virtual size_t read(void* out, size_t n) = 0;
    // Moves to an absolute position; false, with the position unchanged,
    // beyond the end.
    virtual bool seek(uint64_t position) = 0;
    virtual uint64_t tell() const = 0;
    virtual uint64_t size() const = 0;
};

// Null when the file cannot be opened for reading.
std::unique_ptr<ByteSource> open_file_source(const std::string& path);
// Over bytes it owns, or over bytes that outlive it.
std::unique_ptr<ByteSource> memory_source(std::vector<unsigned char> bytes);
std::unique_ptr<ByteSource> memory_view_source(const unsigned char* data, size_t size);
// Over an SDL read stream (a pack's entry), which it owns and closes; null
// for a null stream or one whose size cannot be told.
std::unique_ptr<ByteSource> rwops_source(SDL_RWops* stream);

// Opens a movie's file, or a file a film names, by name; null when it cannot.
using SourceOpener = std::function<std::unique_ptr<ByteSource>(const std::string& name)>;

// Reads exactly n bytes, or returns false.
bool read_exact(ByteSource& src, void* out, size_t n);
// Everything from the position to the end; false when that cannot be read
// (or held in memory).
bool read_rest(ByteSource& src, std::vector<unsigned char>& out);

// An SDL stream over bytes [offset, offset + size) of a source, which it owns
// and closes with itself: the audio library reads music through it while it
// plays. Null when the range does not lie inside the source.
SDL_RWops* range_rwops(std::unique_ptr<ByteSource> src, uint64_t offset, uint64_t size);

}  // namespace runqrl::media

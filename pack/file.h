// The file record that makes a pack entry and a disk file look alike, and the
// SDL read stream that hands one to the media libraries.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runqrl::pack {

struct Loader;

// An open pack file. The pack and every record still reading from it share
// it, so closing the pack never pulls the file from under a music stream;
// `lock` is held around every seek and read, as the audio thread reads too.
struct SharedFile {
    explicit SharedFile(std::FILE* f) : file(f) {}
    ~SharedFile() { std::fclose(file); }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    std::FILE* file;
    std::mutex lock;
};

// Opens `path` for reading when it is a regular file (a FIFO would wait for
// a writer, a device never ends); null otherwise.
std::shared_ptr<SharedFile> open_shared(const std::string& path);
// The file's length in bytes; -1 when it cannot be told.
int64_t file_length(SharedFile& f);

// Content of `size` bytes, either in memory (`data`) or at `offset` in
// `file`. The position stays within 0 .. size.
struct RPACK_File {
    std::string name;
    std::shared_ptr<SharedFile> file;  // null when the content is in memory
    int64_t size = 0;
    int64_t position = 0;
    int64_t offset = 0;
    std::vector<unsigned char> data;
    const Loader* loader = nullptr;

    bool in_memory() const { return file == nullptr; }
};

using FilePtr = std::unique_ptr<RPACK_File>;

// A record over a disk file; null when it is not a readable regular file.
FilePtr RPACK_FileOpenDisk(const std::string& path);
// Reads up to size * count bytes, no more than remain; the number of whole
// items read.
size_t RPACK_FileRead(void* buf, size_t size, size_t count, RPACK_File& f);
// The next byte, or -1 at the end.
int RPACK_FileGetChar(RPACK_File& f);
// The next line with its newline (a CR LF ending comes back as one newline),
// at most max - 1 characters of it; nullopt at the end before any newline.
std::optional<std::string> RPACK_FileGetString(size_t max, RPACK_File& f);
// whence 0 from the start, 1 from the position, 2 from the end; -1, with the
// position unchanged, for a place outside 0 .. size or another whence.
int RPACK_FileSeek(RPACK_File& f, int64_t offset, int whence);
int64_t RPACK_FileTell(const RPACK_File* f);
int64_t RPACK_FileSize(const RPACK_File* f);
bool RPACK_EndOfFile(const RPACK_File& f);

// The type value every pack stream carries; their close refuses any other.
constexpr Uint32 kStreamType = 0xDEADBEEF;
// An SDL read stream over the record's content, which it owns and releases
// when closed. Null when SDL cannot make a stream.
SDL_RWops* RPACK_RWFromFile(FilePtr f);
// The same over `length` bytes from `start`; null when that range does not
// lie inside the content.
SDL_RWops* RPACK_RWFromFileOffset(FilePtr f, int64_t start, int64_t length);

}  // namespace runqrl::pack

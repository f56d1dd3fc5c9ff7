// File records over pack entries and disk files, and their SDL streams.
#include "pack/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace runqrl::pack {

// The fstat check on the opened stream repeats the stat test, because the path could name
// something else by the time fopen runs. The "e" mode flag asks glibc for close-on-exec.
std::shared_ptr<SharedFile> open_shared(const std::string& path) {
    // Asked before opening, so that opening a FIFO never waits.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) return nullptr;
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return std::make_shared<SharedFile>(f);
}

// This moves the shared stream to its end, which is harmless because every reader seeks under the
// same lock before it reads.
int64_t file_length(SharedFile& f) {
    std::lock_guard<std::mutex> hold(f.lock);
    if (fseeko(f.file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f.file);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

FilePtr RPACK_FileOpenDisk(const std::string& path) {
    std::shared_ptr<SharedFile> shared = open_shared(path);
    if (!shared) return nullptr;
    const int64_t length = file_length(*shared);
    if (length < 0) return nullptr;
    auto f = std::make_unique<RPACK_File>();
    f->name = path;
    f->file = std::move(shared);
    f->size = length;
    return f;
}

// Reads are clamped to what remains and a size * count that would overflow saturates. For example,
// with size 4, count 3 and 10 bytes left, it reads 10 bytes and returns 2 items. Disk reads seek
// to offset + position each time, so other readers moving the shared stream do not matter.
size_t RPACK_FileRead(void* buf, size_t size, size_t count, RPACK_File& f) {
    if (size == 0 || count == 0 || f.position >= f.size) return 0;
    const uint64_t left = static_cast<uint64_t>(f.size - f.position);
    const uint64_t asked = count > std::numeric_limits<uint64_t>::max() / size ? std::numeric_limits<uint64_t>::max()
                                                                               : static_cast<uint64_t>(size) * count;
    const size_t n = static_cast<size_t>(std::min(left, asked));
    size_t got = 0;
    if (f.in_memory()) {
        std::memcpy(buf, f.data.data() + f.position, n);
        got = n;
    } else {
        std::lock_guard<std::mutex> hold(f.file->lock);
        if (fseeko(f.file->file, static_cast<off_t>(f.offset + f.position), SEEK_SET) == 0)
            got = std::fread(buf, 1, n, f.file->file);
    }
    // The position advances by bytes, so a partial trailing item (2 bytes in the example above) is
    // consumed even though it is not counted.
    f.position += static_cast<int64_t>(got);
    return got / size;
}

int RPACK_FileGetChar(RPACK_File& f) {
    unsigned char c = 0;
    return RPACK_FileRead(&c, 1, 1, f) == 1 ? c : -1;
}

// A last line without a newline is dropped and nullopt comes back. For example, "ab\r\n" with max
// 3 becomes "ab\n", which is then cut to "ab". Any max of 0 or 1 gives an empty string.
std::optional<std::string> RPACK_FileGetString(size_t max, RPACK_File& f) {
    std::string line;
    for (;;) {
        const int c = RPACK_FileGetChar(f);
        if (c < 0) return std::nullopt;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.push_back('\n');
    if (max == 0) return std::string();
    if (line.size() > max - 1) line.resize(max - 1);
    return line;
}

int RPACK_FileSeek(RPACK_File& f, int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == 1) base = f.position;
    else if (whence == 2) base = f.size;
    else if (whence != 0) return -1;
    // Both lie within 0 .. INT64_MAX, so only a far offset can overflow.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) return -1;
    const int64_t to = base + offset;
    // A target outside 0 .. size returns before the position is touched, so a failed seek leaves
    // it where it was.
    if (to < 0 || to > f.size) return -1;
    f.position = to;
    return 0;
}

// A null record reads as position -1 and size 0.
int64_t RPACK_FileTell(const RPACK_File* f) { return f == nullptr ? -1 : f->position; }
int64_t RPACK_FileSize(const RPACK_File* f) { return f == nullptr ? 0 : f->size; }
bool RPACK_EndOfFile(const RPACK_File& f) { return f.position >= f.size; }

namespace {

// What a pack stream keeps: its record and the window of it the stream shows.
struct Stream {
    // `start` and `length` fix the window within the record's content. `pos` is relative to
    // `start` and stays within 0 .. length.
    FilePtr file;
    int64_t start, length, pos = 0;
};

Stream* stream_of(SDL_RWops* c) { return static_cast<Stream*>(c->hidden.unknown.data1); }

}  // namespace

SDL_RWops* RPACK_RWFromFile(FilePtr f) {
    if (!f) return nullptr;
    const int64_t size = f->size;
    return RPACK_RWFromFileOffset(std::move(f), 0, size);
}

SDL_RWops* RPACK_RWFromFileOffset(FilePtr f, int64_t start, int64_t length) {
    // The check is written as length > size - start rather than start + length > size, so that
    // large values cannot overflow.
    if (!f || start < 0 || length < 0 || start > f->size || length > f->size - start) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) return nullptr;
    rw->type = kStreamType;
    // The Stream is allocated here and freed only by the close callback below. It owns the record
    // until then.
    rw->hidden.unknown.data1 = new Stream{std::move(f), start, length};
    rw->size = [](SDL_RWops* c) -> Sint64 { return stream_of(c)->length; };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        Stream& s = *stream_of(c);
        // An unknown whence still picks the length as its base, but the test below rejects it
        // before that base is used.
        const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s.pos : s.length;
        if ((whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) ||
            (offset > 0 && base > std::numeric_limits<Sint64>::max() - offset) || base + offset < 0 ||
            base + offset > s.length)
            return SDL_SetError("seek outside the pack entry");
        s.pos = base + offset;
        return s.pos;
    };
    rw->read = [](SDL_RWops* c, void* out, size_t size, size_t count) -> size_t {
        Stream& s = *stream_of(c);
        if (size == 0 || s.pos >= s.length) return 0;
        const uint64_t left = static_cast<uint64_t>(s.length - s.pos);
        const uint64_t asked = count > std::numeric_limits<uint64_t>::max() / size
                                   ? std::numeric_limits<uint64_t>::max()
                                   : static_cast<uint64_t>(size) * count;
        // The record is re-seeked to start + pos on every read, so seeks made through
        // RPACK_FileSeek elsewhere cannot shift this stream's place.
        if (RPACK_FileSeek(*s.file, s.start + s.pos, 0) != 0) return 0;
        const size_t got = RPACK_FileRead(out, 1, static_cast<size_t>(std::min(left, asked)), *s.file);
        s.pos += static_cast<int64_t>(got);
        // As in RPACK_FileRead, the bytes of a partial item still advance `pos`.
        return got / size;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t {
        SDL_SetError("pack entries are read-only");
        return 0;
    };
    rw->close = [](SDL_RWops* c) -> int {
        // Checking the type keeps this close from deleting the data of a stream that is not a pack
        // stream.
        if (c == nullptr || c->type != kStreamType) return SDL_SetError("not a pack stream");
        delete stream_of(c);
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

}  // namespace runqrl::pack

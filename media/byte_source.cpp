// Byte sources over files and memory, and an SDL stream over a range of one.
#include "media/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace runqrl::media {

namespace {

// Owns the FILE and closes it once on destruction; copying is deleted so no second owner could
// close it again. The size is fixed when the file is opened.
class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
    ~FileSource() override { std::fclose(f_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    size_t read(void* out, size_t n) override {
        const size_t got = std::fread(out, 1, n, f_);
        // The position advances by the bytes actually read, which is fewer on a short read.
        pos_ += got;
        return got;
    }
    bool seek(uint64_t position) override {
        // A seek past the size recorded at opening is refused. On any failure the stream is put
        // back at pos_, so the position stays unchanged, as the interface promises; seeking
        // exactly to the size is allowed.
        if (position > size_ || fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) {
            fseeko(f_, static_cast<off_t>(pos_), SEEK_SET);
            return false;
        }
        pos_ = position;
        return true;
    }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }

private:
    std::FILE* f_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

class MemorySource final : public ByteSource {
public:
    // In this mode data_ points into owned_; in the view mode owned_ stays empty and data_ points
    // at the caller's bytes.
    MemorySource(std::vector<unsigned char> owned)
        : owned_(std::move(owned)), data_(owned_.data()), size_(owned_.size()) {}
    MemorySource(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    size_t read(void* out, size_t n) override {
        // seek never lets pos_ pass size_, so this cannot underflow: with size 10, position 8 and
        // n 5, it reads 2 bytes.
        const size_t got = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
        if (got > 0) std::memcpy(out, data_ + pos_, got);
        pos_ += got;
        return got;
    }
    bool seek(uint64_t position) override {
        if (position > size_) return false;
        pos_ = position;
        return true;
    }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }

private:
    std::vector<unsigned char> owned_;
    const unsigned char* data_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

class StreamSource final : public ByteSource {
public:
    StreamSource(SDL_RWops* rw, uint64_t size) : rw_(rw), size_(size) {}
    ~StreamSource() override { SDL_RWclose(rw_); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    size_t read(void* out, size_t n) override {
        // A zero-byte read skips the SDL call.
        const size_t got = n == 0 ? 0 : SDL_RWread(rw_, out, 1, n);
        pos_ += got;
        return got;
    }
    bool seek(uint64_t position) override {
        if (position > size_ || SDL_RWseek(rw_, static_cast<Sint64>(position), RW_SEEK_SET) < 0) {
            SDL_RWseek(rw_, static_cast<Sint64>(pos_), RW_SEEK_SET);
            return false;
        }
        pos_ = position;
        return true;
    }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }

private:
    SDL_RWops* rw_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

// What a range stream keeps: the source, where the range starts and its length.
struct Range {
    std::unique_ptr<ByteSource> src;
    // pos is relative to offset and stays within [0, size].
    uint64_t offset, size, pos = 0;
};

Range* range_of(SDL_RWops* c) { return static_cast<Range*>(c->hidden.unknown.data1); }

}  // namespace

std::unique_ptr<ByteSource> open_file_source(const std::string& path) {
    // Only regular files: a folder reads nothing, a device never ends, and
    // opening a FIFO would wait for a writer. Asked before opening, for that.
    struct stat st {};
    // The type is checked on the path before opening, and again on the opened handle, because the
    // path may name another file by the time it is opened.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return std::make_unique<FileSource>(f, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> memory_source(std::vector<unsigned char> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<ByteSource> memory_view_source(const unsigned char* data, size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

std::unique_ptr<ByteSource> rwops_source(SDL_RWops* stream) {
    if (stream == nullptr) return nullptr;
    const Sint64 size = SDL_RWsize(stream);
    // The stream is rewound so that its position matches pos_ = 0. Since the source owns the
    // stream, the stream is closed on failure.
    if (size < 0 || SDL_RWseek(stream, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(stream);
        return nullptr;
    }
    return std::make_unique<StreamSource>(stream, static_cast<uint64_t>(size));
}

bool read_exact(ByteSource& src, void* out, size_t n) { return src.read(out, n) == n; }

bool read_rest(ByteSource& src, std::vector<unsigned char>& out) {
    const uint64_t pos = src.tell(), size = src.size();
    // Sizes above SIZE_MAX / 2 are refused, as is a position past the end; on a short read, out
    // keeps its new size.
    if (pos > size || size - pos > SIZE_MAX / 2) return false;
    try {
        out.resize(static_cast<size_t>(size - pos));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return read_exact(src, out.data(), out.size());
}

SDL_RWops* range_rwops(std::unique_ptr<ByteSource> src, uint64_t offset, uint64_t size) {
    // The comparison is written as size > total - offset so that offset + size cannot overflow:
    // for a 100-byte source, offset 40 and size 70 gives 70 > 60, which is refused. On every null
    // return the source is destroyed with src.
    if (!src || offset > src->size() || size > src->size() - offset || !src->seek(offset)) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new Range{std::move(src), offset, size};
    rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(range_of(c)->size); };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        Range& r = *range_of(c);
        Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(r.pos)
                                              : static_cast<Sint64>(r.size);
        const Sint64 to = base + offset;
        // The target must stay within [0, size]: at pos 30, RW_SEEK_CUR by -40 gives -10, which is
        // refused with SDL_SetError's -1.
        if (to < 0 || static_cast<uint64_t>(to) > r.size) return SDL_SetError("seek outside the music");
        r.pos = static_cast<uint64_t>(to);
        return to;
    };
    rw->read = [](SDL_RWops* c, void* out, size_t size, size_t count) -> size_t {
        Range& r = *range_of(c);
        if (size == 0) return 0;
        const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(size) * count, r.size - r.pos);
        // The source is repositioned before every read, because the range keeps its own position
        // separately from the source's.
        if (want == 0 || !r.src->seek(r.offset + r.pos)) return 0;
        const size_t got = r.src->read(out, static_cast<size_t>(want));
        r.pos += got;
        // Returns whole objects only, while pos advances by every byte read: with size 4, count 3
        // and 10 bytes left, it reads 10 bytes and returns 2.
        return got / size;
    };
    // The stream is read-only, so every write reports 0 objects written.
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* c) -> int {
        // Deleting the Range destroys the source it owns, which closes the file or stream beneath
        // it.
        delete range_of(c);
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

}  // namespace runqrl::media

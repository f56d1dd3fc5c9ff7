// GIF decoding: the blocks before the first image, then its LZW data into the
// rows of an 8-bit surface. Every read is bounded by the data; nothing is
// allocated before the image's size has been checked.
#include "render/gif.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/decoders.h"
#include "render/image_header.h"

namespace runqrl::render {

namespace {

// Buffered bytes from the source; -1 once it has run out.
class ByteReader {
public:
    explicit ByteReader(SDL_RWops* rw) : rw_(rw) {}

    int byte() {
        if (pos_ == len_ && !fill()) return -1;
        return buf_[pos_++];
    }
    bool read(unsigned char* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int c = byte();
            if (c < 0) return false;
            out[i] = static_cast<unsigned char>(c);
        }
        return true;
    }
    bool skip(size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (byte() < 0) return false;
        return true;
    }

private:
    bool fill() {
        if (rw_ == nullptr) return false;
        len_ = SDL_RWread(rw_, buf_.data(), 1, buf_.size());
        pos_ = 0;
        if (len_ == 0) rw_ = nullptr;
        return len_ > 0;
    }

    SDL_RWops* rw_;
    std::array<unsigned char, 4096> buf_{};
    size_t pos_ = 0, len_ = 0;
};

// Everything before the first image's LZW data.
struct GifStart {
    unsigned width = 0, height = 0;
    int code_size = 0;
    bool interlaced = false;
    std::vector<SDL_Color> palette;
    int transparent = -1;
};

bool read_table(ByteReader& in, std::vector<SDL_Color>& table, int flags) {
    table.assign(static_cast<size_t>(2 << (flags & 7)), SDL_Color{0, 0, 0, 255});
    for (SDL_Color& c : table) {
        unsigned char rgb[3];
        if (!in.read(rgb, sizeof rgb)) return false;
        c = SDL_Color{rgb[0], rgb[1], rgb[2], 255};
    }
    return true;
}

// The blocks are walked the way SDL_image walks them, so that both take the
// same image for the first: bytes that start no block are passed over, and a
// graphic control extension's first sub-block is read whatever its length, so
// an empty one does not end the extension.
bool read_start(ByteReader& in, GifStart& g) {
    unsigned char screen[13];
    if (!in.read(screen, sizeof screen)) return false;
    if (std::memcmp(screen, "GIF87a", 6) != 0 && std::memcmp(screen, "GIF89a", 6) != 0) return false;
    // Without a global table the colours are the black of an empty one.
    std::vector<SDL_Color> global(static_cast<size_t>(2 << (screen[10] & 7)), SDL_Color{0, 0, 0, 255});
    if ((screen[10] & 0x80) && !read_table(in, global, screen[10])) return false;
    auto skip_blocks = [&in] {
        for (int n = in.byte(); n > 0; n = in.byte())
            if (!in.skip(static_cast<size_t>(n))) return;
    };
    for (;;) {
        const int c = in.byte();
        if (c < 0 || c == ';') return false;
        if (c == '!') {
            const int label = in.byte();
            if (label < 0) return false;
            if (label == 0xF9) {
                const int n = in.byte();
                unsigned char block[255];
                if (n < 0 || !in.read(block, static_cast<size_t>(n))) return false;
                if (n >= 4 && (block[0] & 1)) g.transparent = block[3];
            }
            skip_blocks();
            continue;
        }
        if (c != ',') continue;
        unsigned char d[9];
        if (!in.read(d, sizeof d)) return false;
        g.width = d[4] | (d[5] << 8);
        g.height = d[6] | (d[7] << 8);
        g.interlaced = (d[8] & 0x40) != 0;
        if (d[8] & 0x80) {
            if (!read_table(in, g.palette, d[8])) return false;
        } else {
            g.palette = std::move(global);
        }
        g.code_size = in.byte();
        return g.width > 0 && g.height > 0 && g.code_size >= 2 && g.code_size <= 8;
    }
}

// The image's data sub-blocks as one stream of codes, least significant bit
// first; it ends at the block terminator or where the data does.
class CodeReader {
public:
    explicit CodeReader(ByteReader& in) : in_(in) {}

    int code(int width) {
        while (count_ < width) {
            const int c = next_byte();
            if (c < 0) return -1;
            bits_ |= static_cast<std::uint32_t>(c) << count_;
            count_ += 8;
        }
        const int value = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        count_ -= width;
        return value;
    }

private:
    int next_byte() {
        if (left_ == 0) {
            const int n = ended_ ? -1 : in_.byte();
            if (n <= 0) {
                ended_ = true;
                return -1;
            }
            left_ = n;
        }
        const int c = in_.byte();
        if (c < 0) {
            ended_ = true;
            left_ = 0;
            return -1;
        }
        --left_;
        return c;
    }

    ByteReader& in_;
    int left_ = 0;
    bool ended_ = false;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

// Where the next pixel goes: rows in order, or the four passes of an
// interlaced image (every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1). Pixels after the last row are dropped.
class PixelSink {
public:
    PixelSink(SDL_Surface* s, bool interlaced)
        : pixels_(static_cast<unsigned char*>(s->pixels)),
          pitch_(static_cast<size_t>(s->pitch)),
          w_(s->w),
          h_(s->h),
          interlaced_(interlaced) {}

    bool full() const { return full_; }
    void put(unsigned char v) {
        pixels_[static_cast<size_t>(y_) * pitch_ + static_cast<size_t>(x_)] = v;
        if (++x_ < w_) return;
        x_ = 0;
        if (!interlaced_) {
            full_ = ++y_ == h_;
            return;
        }
        static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        y_ += step[pass_];
        while (y_ >= h_) {
            if (++pass_ == 4) {
                full_ = true;
                return;
            }
            y_ = start[pass_];
        }
    }

private:
    unsigned char* pixels_;
    size_t pitch_;
    int w_, h_;
    bool interlaced_;
    int x_ = 0, y_ = 0, pass_ = 0;
    bool full_ = false;
};

// A code that names no string yet ends the data like its end does: what came
// before it stays.
void decode_lzw(CodeReader& codes, int code_size, PixelSink& out) {
    constexpr int kMaxCodes = 4096;
    const int clear = 1 << code_size, end = clear + 1;
    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<unsigned char, kMaxCodes> suffix{}, first{};
    std::array<unsigned char, kMaxCodes + 1> stack{};  // one string, last byte first
    for (int i = 0; i < clear; ++i)
        suffix[static_cast<size_t>(i)] = first[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    int width = code_size + 1, next = clear + 2, prev = -1;
    while (!out.full()) {
        const int code = codes.code(width);
        if (code < 0 || code == end) return;
        if (code == clear) {
            width = code_size + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code > next || (code == next && prev < 0)) return;
        size_t n = 0;
        int c = code;
        if (code == next) {
            stack[n++] = first[static_cast<size_t>(prev)];
            c = prev;
        }
        // Each entry's prefix is an older code, so the walk ends.
        while (c >= clear) {
            stack[n++] = suffix[static_cast<size_t>(c)];
            c = prefix[static_cast<size_t>(c)];
        }
        stack[n++] = static_cast<unsigned char>(c);
        for (size_t i = n; i-- > 0 && !out.full();) out.put(stack[i]);
        // A full table is kept as it is until the next clear code.
        if (prev >= 0 && next < kMaxCodes) {
            prefix[static_cast<size_t>(next)] = static_cast<std::uint16_t>(prev);
            suffix[static_cast<size_t>(next)] = stack[n - 1];
            first[static_cast<size_t>(next)] = first[static_cast<size_t>(prev)];
            if (++next == (1 << width) && width < 12) ++width;
        }
        prev = code;
    }
}

}  // namespace

bool gif_first_image_size(SDL_RWops* source, long long& width, long long& height) {
    ByteReader in(source);
    GifStart g;
    if (!read_start(in, g)) return false;
    width = g.width;
    height = g.height;
    return true;
}

SDL_Surface* LoadGifInSurface(SDL_RWops* source, std::string& problem) {
    ByteReader in(source);
    GifStart g;
    if (!read_start(in, g)) {
        problem = "Damaged GIF header";
        return nullptr;
    }
    if (!image_size_allowed(g.width, g.height)) {
        problem = image_size_problem(g.width, g.height);
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(g.width), static_cast<int>(g.height), 8,
                                                    SDL_PIXELFORMAT_INDEX8);
    if (s == nullptr) {
        problem = "Out of memory";
        return nullptr;
    }
    SDL_SetPaletteColors(s->format->palette, g.palette.data(), 0, static_cast<int>(g.palette.size()));
    if (g.transparent >= 0) SDL_SetColorKey(s, SDL_TRUE, static_cast<Uint32>(g.transparent));
    SDL_LockSurface(s);
    std::memset(s->pixels, 0, static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h));
    CodeReader codes(in);
    PixelSink sink(s, g.interlaced);
    decode_lzw(codes, g.code_size, sink);
    SDL_UnlockSurface(s);
    return s;
}

}  // namespace runqrl::render

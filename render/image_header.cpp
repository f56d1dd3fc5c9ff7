// Image sizes read from file headers. Each reader follows the decoder the
// format is handed to (SDL_image's, or ours for GIF), up to the allocation that
// matters: where that decoder would skip or tolerate bytes, so does the reader.
#include "render/image_header.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "render/decoders.h"
#include "render/gif.h"

namespace runqrl::render {

namespace {

// Reads at most what a header needs; every read past the end fails.
class Reader {
public:
    explicit Reader(SDL_RWops* rw) : rw_(rw), start_(SDL_RWtell(rw)) {}
    ~Reader() { SDL_RWseek(rw_, start_, RW_SEEK_SET); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool read(unsigned char* out, size_t n) { return n == 0 || SDL_RWread(rw_, out, 1, n) == n; }
    int byte() {
        unsigned char c = 0;
        return SDL_RWread(rw_, &c, 1, 1) == 1 ? c : -1;
    }
    bool skip(long long n) { return n <= 0 || SDL_RWseek(rw_, n, RW_SEEK_CUR) >= 0; }
    // Offsets count from where the header starts, except where a format
    // stores offsets from the start of the data source.
    bool seek(long long offset) { return SDL_RWseek(rw_, start_ + offset, RW_SEEK_SET) >= 0; }
    bool seek_absolute(long long offset) { return SDL_RWseek(rw_, offset, RW_SEEK_SET) >= 0; }
    // Fills `out` with the first bytes; how many there were.
    size_t head(unsigned char* out, size_t n) {
        seek(0);
        const size_t got = SDL_RWread(rw_, out, 1, n);
        seek(0);
        return got;
    }

private:
    SDL_RWops* rw_;
    Sint64 start_;
};

unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned long le24(const unsigned char* p) { return le16(p) | (static_cast<unsigned long>(p[2]) << 16); }
std::uint32_t le32(const unsigned char* p) { return le24(p) | (static_cast<std::uint32_t>(p[3]) << 24); }
unsigned be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) { return (static_cast<std::uint32_t>(be16(p)) << 16) | be16(p + 2); }

ImageHeader damaged(const char* format) { return ImageHeader{ImageHeader::Damaged, format, 0, 0}; }

// A size of nothing is as unusable as a header that ends early.
ImageHeader sized(const char* format, long long w, long long h) {
    if (w < 1 || h < 1) return damaged(format);
    return ImageHeader{ImageHeader::Sized, format, w, h};
}

bool type_is(const std::string& type, const char* lower) {
    return type.size() == std::strlen(lower) && std::equal(type.begin(), type.end(), lower, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

ImageHeader tga(const unsigned char* h, size_t n) {
    if (n < 18) return damaged("TGA");
    return sized("TGA", le16(h + 12), le16(h + 14));
}

// The decoder takes the BITMAPINFOHEADER of the entry with the most colours
// (the first of equals), wherever the directory points.
ImageHeader ico(Reader& r, int count) {
    const char* format = "ICO";
    if (!r.seek(6)) return damaged(format);
    int most = 0;
    long long offset = 0;
    for (int i = 0; i < count; ++i) {
        unsigned char e[16];
        if (!r.read(e, sizeof e)) return damaged(format);
        const int colours = e[2] == 0 ? 256 : e[2];
        if (colours > most) {
            most = colours;
            offset = le32(e + 12);
        }
    }
    unsigned char b[12];
    if (!r.seek_absolute(offset) || !r.read(b, sizeof b) || le32(b) != 40) return damaged(format);
    const auto w = static_cast<std::int32_t>(le32(b + 4)), h = static_cast<std::int32_t>(le32(b + 8));
    if (w < 0 || h < 0) return damaged(format);
    return sized(format, w, h >> 1);
}

ImageHeader bmp(const unsigned char* h, size_t n) {
    if (n < 18) return damaged("BMP");
    if (le32(h + 14) == 12) {
        if (n < 22) return damaged("BMP");
        return sized("BMP", le16(h + 18), le16(h + 20));
    }
    if (n < 26) return damaged("BMP");
    const long long w = static_cast<std::int32_t>(le32(h + 18));
    long long height = static_cast<std::int32_t>(le32(h + 22));
    if (height < 0) height = -height;  // rows stored top first
    return sized("BMP", w, height);
}

// Markers as libjpeg reads them: bytes before an 0xFF are skipped, fill
// bytes 0xFF are skipped, 0xFF 0x00 is not a marker. The end of the data
// reads as an end-of-image marker.
ImageHeader jpeg(Reader& r) {
    const char* format = "JPEG";
    if (!r.seek(2)) return damaged(format);
    for (;;) {
        int c = r.byte();
        while (c >= 0 && c != 0xFF) c = r.byte();
        while (c == 0xFF) c = r.byte();
        if (c < 0) return damaged(format);
        if (c == 0) continue;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame) {
            unsigned char f[7];
            if (!r.read(f, sizeof f)) return damaged(format);
            return sized(format, be16(f + 5), be16(f + 3));
        }
        if (c == 0xD8 || c == 0xD9 || c == 0xDA) return damaged(format);  // no frame before these
        if ((c >= 0xD0 && c <= 0xD7) || c == 0x01) continue;              // no length
        unsigned char len[2];
        if (!r.read(len, sizeof len)) return damaged(format);
        r.skip(static_cast<long long>(be16(len)) - 2);
    }
}

// Leading blanks and '#' comments skipped; the first character counts as a
// digit whatever it is, then digits follow; the number must be followed by
// something. -1 at the end of the data.
long long pnm_number(Reader& r) {
    int c = 0;
    do {
        c = r.byte();
        if (c == '#') {
            do c = r.byte();
            while (c >= 0 && c != '\r' && c != '\n');
        }
        if (c < 0) return -1;
    } while (c == ' ' || (c >= '\t' && c <= '\r'));
    long long n = 0;
    do {
        n = std::clamp(n * 10 + (c - '0'), -(1LL << 40), 1LL << 40);  // far past any limit, never overflowing
        c = r.byte();
        if (c < 0) return -1;
    } while (c >= '0' && c <= '9');
    return n;
}

ImageHeader pnm(Reader& r) {
    if (!r.seek(2)) return damaged("PNM");
    const long long w = pnm_number(r);
    const long long h = pnm_number(r);
    return sized("PNM", w, h);
}

// The header's window, in whichever sign the decoder reads it.
ImageHeader pcx(const unsigned char* h) {
    auto side = [h](int at) {
        const long long plain = static_cast<long long>(le16(h + at + 4)) - le16(h + at) + 1;
        const long long sign = static_cast<long long>(static_cast<std::int16_t>(le16(h + at + 4))) -
                               static_cast<std::int16_t>(le16(h + at)) + 1;
        return std::max(plain, sign);
    };
    return sized("PCX", side(4), side(6));
}

ImageHeader webp(const unsigned char* h, size_t n) {
    const char* format = "WEBP";
    if (n < 30) return damaged(format);
    switch (h[15]) {
        case ' ':
            if (h[23] != 0x9D || h[24] != 0x01 || h[25] != 0x2A) return damaged(format);
            return sized(format, le16(h + 26) & 0x3FFF, le16(h + 28) & 0x3FFF);
        case 'L': {
            if (h[20] != 0x2F) return damaged(format);
            const std::uint32_t bits = le32(h + 21);
            return sized(format, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
        }
        default:  // 'X': the canvas
            return sized(format, static_cast<long long>(le24(h + 24)) + 1, static_cast<long long>(le24(h + 27)) + 1);
    }
}

}  // namespace

std::string image_type(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

ImageHeader read_image_header(SDL_RWops* source, const std::string& type) {
    if (source == nullptr) return {};
    Reader r(source);
    unsigned char h[128];
    const size_t n = r.head(h, sizeof h);
    auto starts = [&](const char* magic, size_t at = 0) {
        const size_t len = std::strlen(magic);
        return n >= at + len && std::memcmp(h + at, magic, len) == 0;
    };
    // In the order SDL_image tries them.
    if (type_is(type, "tga")) return tga(h, n);
    if (n >= 6 && le16(h) == 0 && (le16(h + 2) == 1 || le16(h + 2) == 2) && le16(h + 4) != 0)
        return ico(r, static_cast<int>(le16(h + 4)));
    if (starts("BM")) return bmp(h, n);
    if (starts("GIF87a") || starts("GIF89a")) {
        long long w = 0, height = 0;
        return gif_first_image_size(source, w, height) ? sized("GIF", w, height) : damaged("GIF");
    }
    if (starts("\xFF\xD8")) return jpeg(r);
    if (n == 128 && h[0] == 10 && h[1] == 5 && h[2] <= 1) return pcx(h);
    if (starts("\x89PNG")) {
        if (n < 24 || !starts("IHDR", 12)) return damaged("PNG");
        return sized("PNG", be32(h + 16), be32(h + 20));
    }
    if (n >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6') return pnm(r);
    if (starts("RIFF") && starts("WEBPVP8", 8) && n >= 16 && (h[15] == ' ' || h[15] == 'L' || h[15] == 'X'))
        return webp(h, n);
    // The XCF reader makes a canvas of this size before it reads any layer.
    if (starts("gimp xcf ")) {
        if (n < 22) return damaged("XCF");
        return sized("XCF", be32(h + 14), be32(h + 18));
    }
    if (starts("qoif")) {
        if (n < 12) return damaged("QOI");
        return sized("QOI", be32(h + 4), be32(h + 8));
    }
    return {};
}

std::string image_size_problem(long long width, long long height) {
    // Sizes of nothing are the caller's to judge.
    if (image_size_allowed(std::max(width, 1LL), std::max(height, 1LL))) return "";
    return "Image too large: " + std::to_string(width) + "x" + std::to_string(height) + " pixels (at most " +
           std::to_string(kMaxImageSide) + " a side and " + std::to_string(kMaxImagePixels) + " in all)";
}

std::string image_header_problem(SDL_RWops* source, const std::string& type) {
    const ImageHeader header = read_image_header(source, type);
    switch (header.status) {
        case ImageHeader::Sized: return image_size_problem(header.width, header.height);
        case ImageHeader::Damaged: return std::string("Damaged ") + header.format + " header";
        default: return "";
    }
}

}  // namespace runqrl::render

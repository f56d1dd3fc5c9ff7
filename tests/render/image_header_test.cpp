// Image sizes read from headers, and pictures beyond the size limits refused
// on every loading path: before decoding where the header tells the size,
// after it otherwise; everything within the limits still loads.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "render/commands.h"
#include "render/decoders.h"
#include "render/image.h"
#include "render/image_header.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/render/picture_bytes.h"

namespace runqrl::render {
namespace {

using test::Bytes;

// Builds header bytes field by field.
struct B {
    B() = default;
    // Starts from existing bytes, so a shared prefix such as `app0` or `gif_start()` can be
    // extended without changing the original.
    explicit B(Bytes bytes) : b(std::move(bytes)) {}
    Bytes b;
    // Appends the characters of `text` without any terminating zero. Each builder returns `*this`
    // so calls chain left to right in file order.
    B& s(const std::string& text) {
        b.insert(b.end(), text.begin(), text.end());
        return *this;
    }
    B& u8(unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    // Low byte first, so `le16(0x1234)` appends 0x34 then 0x12. Bits above 16 are lost in the
    // casts inside `u8`.
    B& le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    // Writes the low 16 bits first, then the high 16. `be16` and `be32` write the same bytes in
    // the opposite order, for example `be16(300)` appends 0x01, 0x2C.
    B& le32(unsigned long v) { return le16(v & 0xFFFF).le16(v >> 16); }
    B& be16(unsigned v) { return u8(v >> 8).u8(v & 0xFF); }
    B& be32(unsigned long v) { return be16(v >> 16).be16(v & 0xFFFF); }
    B& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // Only ever grows the buffer: with `n` at or below the current size, nothing is appended and
    // nothing is cut.
    B& pad_to(size_t n) { return zeros(n > b.size() ? n - b.size() : 0); }
    // Copies the bytes out, so a whole chain can stand where a `Bytes` is expected, as in the case
    // tables.
    operator Bytes() const { return b; }
};

// Deleter that closes the stream when an `RW` goes out of scope, including on an early `ASSERT`
// return.
struct RWFree {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RW = std::unique_ptr<SDL_RWops, RWFree>;
// Wraps the bytes as a read-only SDL stream over `b`'s own storage, so `b` must outlive the
// returned stream.
RW memory(const Bytes& b) { return RW(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()))); }

// A real w x h PNG of 1-bit grey zeros: tiny even for huge sizes.
Bytes png_file(int w, int h) {
    // A 1-bit row packs eight pixels per byte, rounded up: `w` = 32768 gives 4096 zero bytes, and
    // `w` = 5 gives 1.
    return test::make_png(w, h, PNG_COLOR_TYPE_GRAY, 1, Bytes(static_cast<size_t>(w + 7) / 8, 0));
}

// A 1 x 1 PNG whose header (checksum included) claims w x h.
Bytes png_claiming(unsigned long w, unsigned long h) {
    // In a PNG the 8-byte signature and the 4-byte IHDR length come first, then the type "IHDR" at
    // bytes 12..15, the width at 16..19 and the height at 20..23, both big-endian.
    Bytes p = png_file(1, 1);
    for (int k = 0; k < 4; ++k) {
        // Big-endian: `k` = 0 stores bits 24..31, `k` = 3 stores bits 0..7.
        p[16 + k] = static_cast<unsigned char>(w >> (24 - 8 * k));
        p[20 + k] = static_cast<unsigned char>(h >> (24 - 8 * k));
    }
    // The IHDR checksum covers the 4 type bytes plus 13 data bytes (17 bytes from offset 12) and
    // sits at 29..32. zlib's `crc32` is the PNG checksum, so decoders read the false size rather
    // than rejecting the chunk.
    const uLong crc = crc32(0, p.data() + 12, 17);
    for (int k = 0; k < 4; ++k) p[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    return p;
}

// A real BMP through SDL's own writer; top-down rows when `top_first`.
Bytes bmp_file(int w, int h, bool top_first = false) {
    // A 24-bit surface; its pixel values are never set, because only the size matters to these
    // tests.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
    // Room for `w * h` pixels at four bytes each plus 1024 for headers, more than 24-bit padded
    // rows need. For example, 32768 x 1 reserves 132096 bytes.
    Bytes out(static_cast<size_t>(w) * h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    SDL_SaveBMP_RW(s, rw, 0);
    // After saving, the stream position is the number of bytes written, so the buffer is cut to
    // exactly the file.
    out.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (top_first) {
        // The BMP height is the signed little-endian field at offset 22 (14-byte file header, then
        // 4 bytes of info size and 4 of width). A negative height marks rows stored top first, so
        // the low 32 bits of `-h` are written there.
        const auto neg = static_cast<unsigned long>(-h);
        for (int k = 0; k < 4; ++k) out[22 + k] = static_cast<unsigned char>(neg >> (8 * k));
    }
    return out;
}

// An XPM picture: a format without a header read here.
Bytes xpm_file(int w, int h) {
    // The first string holds width, height, one colour and one character per pixel. Every pixel is
    // 'a', which maps to red.
    std::string t = "/* XPM */\nstatic char *x[] = {\n\"" + std::to_string(w) + " " + std::to_string(h) +
                    " 1 1\",\n\"a c #FF0000\",\n";
    for (int y = 0; y < h; ++y) t += "\"" + std::string(static_cast<size_t>(w), 'a') + "\",\n";
    t += "};\n";
    return Bytes(t.begin(), t.end());
}

// "GIF89a", then a 10 x 10 logical screen and three zero bytes, the first being the packed field.
// With that field zero there is no global colour table, so an image descriptor ',' can follow at
// once.
Bytes gif_start() { return B().s("GIF89a").le16(10).le16(10).u8(0).u8(0).u8(0); }

TEST(ImageHeader, EachFormatTruncatedAndEmpty) {
    // `Sized` carries a width and height. `Damaged` means the format was recognised but its header
    // could not be read. `Unknown` means no format was matched.
    const auto Sized = ImageHeader::Sized, Damaged = ImageHeader::Damaged, Unknown = ImageHeader::Unknown;
    const Bytes ihdr = png_claiming(32768, 32768);
    // A JPEG start marker, then an APP0 segment whose length 16 counts its own two length bytes
    // plus "JFIF" and ten zeros: 2 + 4 + 10.
    const Bytes app0 = B().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).be16(16).s("JFIF").zeros(10);
    // PCX keeps inclusive corner coordinates: xmax 99 and ymax 49 from minimums 0 give 100 x 50.
    // The header is padded to its full 128 bytes.
    const Bytes pcx = B().u8(10).u8(5).u8(1).u8(8).le16(0).le16(0).le16(99).le16(49).pad_to(128);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* type;
        ImageHeader::Status status;
        long long w, h;
    };
    // JPEG frames store height before width, so the progressive frame written as 300 then 200
    // expects width 200 and height 300. WebP lossless packs width-1 and height-1 into 14-bit
    // fields: 99 | 49<<14 gives 100 x 50. WebP extended stores 24-bit width-1 and height-1: bytes
    // 0x6F 0x11 0x01 give 69999 + 1 = 70000, and 2 + 1 gives 3. A PNM width of thirty nines is
    // expected to read as 2^40.
    const Case cases[] = {
        {"png", ihdr, "", Sized, 32768, 32768},
        {"png cut in its header", Bytes(ihdr.begin(), ihdr.begin() + 20), "", Damaged, 0, 0},
        {"png without IHDR first", B().s("\x89PNG\r\n\x1a\n").be32(13).s("IDAT").be32(4).be32(4), "", Damaged, 0, 0},
        {"png of no width", png_claiming(0, 5), "", Damaged, 0, 0},
        {"jpeg after fill bytes and skipped bytes",
         B(app0).u8(0x77).u8(0xFF).u8(0xFF).u8(0xC2).be16(17).u8(8).be16(300).be16(200).zeros(10), "", Sized, 200, 300},
        // 0xFF 0x00 is no marker: its would-be length hides nothing.
        {"jpeg frame behind ff 00",
         B().u8(0xFF).u8(0xD8).u8(0xFF).u8(0).be16(9).u8(0xFF).u8(0xC0).be16(17).u8(8).be16(256).be16(512), "", Sized,
         512, 256},
        {"jpeg scan before frame", B(app0).u8(0xFF).u8(0xDA).be16(8).zeros(20), "", Damaged, 0, 0},
        {"jpeg cut before its frame", B(app0).u8(0xFF).u8(0xDB).be16(67).zeros(10), "", Damaged, 0, 0},
        {"jpeg frame of no height", B().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC0).be16(17).u8(8).be16(0).be16(9), "", Damaged,
         0, 0},
        {"gif after an extension",
         B(gif_start()).s("!").u8(0xF9).u8(4).zeros(4).u8(0).s(",").zeros(4).le16(40000).le16(2).u8(0).u8(8), "", Sized,
         40000, 2},
        // Only the first image is decoded: one it cannot start damages the file.
        {"gif first image with a local table",
         B(gif_start())
             .s(",")
             .zeros(4)
             .le16(3)
             .le16(5)
             .u8(0x80)
             .zeros(6)
             .u8(2)
             .s(",")
             .zeros(4)
             .le16(8)
             .le16(8)
             .u8(0)
             .u8(2),
         "", Sized, 3, 5},
        {"gif first image of a code size too big",
         B(gif_start()).s(",").zeros(4).le16(8).le16(8).u8(0).u8(9).s(",").zeros(4).le16(3).le16(5).u8(0).u8(2), "",
         Damaged, 0, 0},
        {"gif first image of no width",
         B(gif_start()).s(",").zeros(4).le16(0).le16(8).u8(0).u8(8).s(",").zeros(4).le16(3).le16(5).u8(0).u8(2), "",
         Damaged, 0, 0},
        {"gif without images", B(gif_start()).s(";"), "", Damaged, 0, 0},
        {"bmp stored top first", bmp_file(64, 32, true), "", Sized, 64, 32},
        {"bmp core header", B().s("BM").zeros(12).le32(12).le16(7).le16(9).le16(1).le16(24), "", Sized, 7, 9},
        {"bmp cut in its header", B().s("BM").zeros(12).le32(40).le16(7), "", Damaged, 0, 0},
        // Its offsets count from the start of the source, three bytes before the header here.
        {"ico takes the entry of most colours",
         B().le16(0)
             .le16(1)
             .le16(2)
             .u8(8)
             .u8(8)
             .u8(2)
             .zeros(9)
             .le32(41)
             .u8(32)
             .u8(32)
             .u8(0)
             .zeros(9)
             .le32(53)
             .le32(40)
             .le32(8)
             .le32(16)
             .le32(40)
             .le32(32)
             .le32(64),
         "", Sized, 32, 32},
        {"qoi", B().s("qoif").be32(20000).be32(20000).u8(4).u8(0), "", Sized, 20000, 20000},
        {"qoi cut", B().s("qoif").be32(20000), "", Damaged, 0, 0},
        {"xcf", B().s("gimp xcf file").u8(0).be32(70000).be32(3).be32(0), "", Sized, 70000, 3},
        {"xcf cut", B().s("gimp xcf v011").u8(0).be32(70000), "", Damaged, 0, 0},
        {"webp lossy",
         B().s("RIFF").le32(100).s("WEBPVP8 ").le32(80).zeros(3).u8(0x9D).u8(1).u8(0x2A).le16(640).le16(480), "", Sized,
         640, 480},
        {"webp lossless", B().s("RIFF").le32(100).s("WEBPVP8L").le32(80).u8(0x2F).le32(99 | (49UL << 14)).pad_to(30),
         "", Sized, 100, 50},
        {"webp extended",
         B().s("RIFF").le32(100).s("WEBPVP8X").le32(10).zeros(4).u8(0x6F).u8(0x11).u8(1).u8(2).u8(0).u8(0), "", Sized,
         70000, 3},
        {"webp cut", B().s("RIFF").le32(100).s("WEBPVP8X").le32(10), "", Damaged, 0, 0},
        {"pnm with a comment", B().s("P6 # made by hand\n 12\t7 255\n"), "", Sized, 12, 7},
        {"pnm cut after its width", B().s("P1\n3 2"), "", Damaged, 0, 0},
        {"pnm of a negative height", B().s("P5 7 -").s(std::string(30, '9')).s(" 255 "), "", Damaged, 0, 0},
        {"pnm of a huge width", B().s("P5 ").s(std::string(30, '9')).s(" 1 255 "), "", Sized, 1LL << 40, 1},
        {"pcx", pcx, "", Sized, 100, 50},
        {"pcx too short to be one", Bytes(pcx.begin(), pcx.begin() + 100), "", Unknown, 0, 0},
        // TGA has no magic: only the type makes it one, and then it wins.
        {"tga", B().zeros(2).u8(2).zeros(9).le16(300).le16(200).u8(24).u8(0), "TgA", Sized, 300, 200},
        {"tga untyped", B().zeros(2).u8(2).zeros(9).le16(300).le16(200).u8(24).u8(0), "", Unknown, 0, 0},
        {"png typed tga", ihdr, "tga", Sized, 0x4849, 0x5244},  // "IHDR" read as TGA sizes
        {"tga cut", B().zeros(12), "tga", Damaged, 0, 0},
        {"tiff", B().s("II*").u8(0).le32(8).zeros(20), "", Unknown, 0, 0},
        {"nothing", Bytes{}, "", Unknown, 0, 0},
    };
    for (const Case& c : cases) {
        // Read from the middle of a source: offsets count from there, and
        // the source is left where it was.
        Bytes data = B().s("xyz");
        // Three unrelated bytes come before the picture, so a reader that counted offsets from the
        // start of the stream would misread every field.
        data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        RW rw = memory(data);
        // The header read starts at offset 3, where the picture begins.
        SDL_RWseek(rw.get(), 3, RW_SEEK_SET);
        const ImageHeader h = read_image_header(rw.get(), c.type);
        // The reader must restore the position, because decoders are handed the same stream right
        // after it.
        EXPECT_EQ(SDL_RWtell(rw.get()), 3) << c.what;
        EXPECT_EQ(h.status, c.status) << c.what;
        // Width and height are compared only for `Sized` cases; damaged and unknown ones carry no
        // size worth checking.
        if (c.status == Sized) {
            EXPECT_EQ(h.width, c.w) << c.what;
            EXPECT_EQ(h.height, c.h) << c.what;
        }
    }
}

TEST(ImageHeader, SizesAgreeWithTheDecoder) {
    const Bytes files[] = {png_file(5, 3), test::make_jpeg(7, 4, true), bmp_file(6, 5), bmp_file(3, 9, true)};
    for (const Bytes& f : files) {
        RW rw = memory(f);
        // The decoder below reads from the same stream without a seek. This works only because
        // `read_image_header` leaves the position where it found it.
        const ImageHeader h = read_image_header(rw.get(), "");
        SDL_Surface* s = IMG_Load_RW(rw.get(), 0);
        ASSERT_NE(s, nullptr) << h.format << " " << IMG_GetError();
        EXPECT_EQ(h.status, ImageHeader::Sized) << h.format;
        // The header's size must be exactly what the real decoder produces, for each format in the
        // list.
        EXPECT_EQ(h.width, s->w) << h.format;
        EXPECT_EQ(h.height, s->h) << h.format;
        SDL_FreeSurface(s);
    }
}

// The message start shared by refused pictures, for cases where only the start matters.
const char* const kTooLarge = "Error: Image too large: ";

TEST(TextureDecode, PicturesBeyondTheLimitsAreRefusedOthersLoad) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* type;
        const char* error;  // start of the message; "" when it loads
    };
    const Bytes ihdr_1x1 = png_file(1, 1);
    // The limits in the first message are 16384 a side and 67108864 pixels in all. 16384 x 8192 =
    // 134217728 is refused although neither side exceeds 16384, while 16384 x 1 loads. For the PNG
    // ending inside a chunk, its first 33 bytes are the signature (8) and the IHDR chunk (4 + 4 +
    // 13 + 4). A chunk claiming 0x1000000 bytes of "tEXt" then follows with no data at all.
    const Case cases[] = {
        {"claims 32768 x 32768", png_claiming(32768, 32768), "png",
         "Error: Image too large: 32768x32768 pixels (at most 16384 a side and 67108864 in all)\n"},
        {"claims 10^6 x 10^6", png_claiming(1000000, 1000000), "png", kTooLarge},
        {"32768 x 1", png_file(32768, 1), "png", kTooLarge},
        {"16384 x 8192", png_file(16384, 8192), "png", kTooLarge},
        {"xpm 32768 x 1, judged once decoded", xpm_file(32768, 1), "xpm", kTooLarge},
        {"16384 x 1", png_file(16384, 1), "png", ""},
        {"xpm 2 x 2", xpm_file(2, 2), "xpm", ""},
        {"tga typed by name", B().zeros(2).u8(2).zeros(9).le16(2).le16(2).u8(24).u8(0).zeros(12), "tga", ""},
        {"tga untyped", B().zeros(2).u8(2).zeros(9).le16(2).le16(2).u8(24).u8(0).zeros(12), "", "Error: Unsupported"},
        {"damaged header", B().u8(0xFF).u8(0xD8).zeros(10), "jpg", "Error: Damaged JPEG header\n"},
        // Its reader must not take the missing part of a chunk for more chunks, for ever.
        {"png ending inside a huge chunk", B(Bytes(ihdr_1x1.begin(), ihdr_1x1.begin() + 33)).be32(0x1000000).s("tEXt"),
         "png", "Error: "},
        {"xcf ending early", B().s("gimp xcf PNG").u8(11).u8(9).u8(10).u8(11), "xcf", "Error: "},
        {"not power of two", png_file(3, 2), "png", "Error: Couldn't load image 'pic'. The image must"},
    };
    for (const Case& c : cases) {
        TexturePixels out;
        std::string error;
        // `release()` drops the `unique_ptr`'s hold, so nothing in this test closes the stream
        // after the call.
        const bool ok = decode_texture_pixels(memory(c.bytes).release(), "pic", c.type, out, error);
        // Success is expected exactly when the expected error text is empty.
        EXPECT_EQ(ok, *c.error == 0) << c.what << ": " << error;
        // `rfind(prefix, 0) == 0` checks that the error starts with the expected text. With "" it
        // always holds, so loading cases are checked by `ok` alone.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        if (ok) {
            // Four bytes per pixel: `rgba` must be exactly `w * h * 4` long.
            EXPECT_EQ(out.rgba.size(), static_cast<size_t>(out.w) * out.h * 4) << c.what;
        }
    }
}

TEST(TextureDecode, RowsComeBottomFirstAsRgba) {
    // The XPM's top row is red, its bottom row blue.
    const std::string t =
        "/* XPM */\nstatic char *x[] = {\n\"1 2 2 1\",\n\"r c #FF0000\",\n\"b c #0000FF\",\n"
        "\"r\",\n\"b\"};\n";
    TexturePixels out;
    std::string error;
    ASSERT_TRUE(decode_texture_pixels(memory(Bytes(t.begin(), t.end())).release(), "pic", "", out, error)) << error;
    // The first four bytes are blue, the picture's bottom row, and the next four are red, its top
    // row. Each pixel is R, G, B, A with full alpha.
    EXPECT_EQ(out.rgba, (Bytes{0, 0, 255, 255, 255, 0, 0, 255}));
}

TEST(IconLoader, OversizedPicturesAreRefused) {
    // Frees whatever surface came back (`SDL_FreeSurface` does nothing on null) and reports only
    // whether one was made.
    auto loads = [](const Bytes& b, const char* name) {
        SDL_Surface* s = load_icon_surface(ImageSource::from_memory(b.data(), b.size()), name);
        SDL_FreeSurface(s);
        return s != nullptr;
    };
    // Each picture exceeds the limits by a different route. The BMP and XPM really are 32768 wide.
    // The PNG and GIF only claim their sizes in a header, the GIF's image descriptor giving 60000
    // x 60000.
    const std::pair<const char*, Bytes> refused[] = {
        {"big.bmp", bmp_file(32768, 1)},
        {"big.png", png_claiming(32768, 32768)},
        {"big.xpm", xpm_file(32768, 1)},
        {"claims.gif", B(gif_start()).s(",").zeros(4).le16(60000).le16(60000).u8(0).u8(8)},
    };
    for (const auto& [name, bytes] : refused) EXPECT_FALSE(loads(bytes, name)) << name;
    // Small pictures of the same formats must still load, so the refusals above are not a blanket
    // failure.
    EXPECT_TRUE(loads(bmp_file(16, 16), "icon.bmp"));
    EXPECT_TRUE(loads(xpm_file(16, 16), "icon.xpm"));
}

TEST(LoadImg, OversizedPictureIsARecoverableLoadError) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent test runs from sharing or deleting each other's files.
    const fs::path dir = fs::temp_directory_path() / ("qrl_oversized_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // `huge` is a 1 x 1 PNG that only claims 32768 x 32768. `fine` is really 16384 x 1, within
    // both limits.
    const Bytes huge = png_claiming(32768, 32768), fine = png_file(16384, 1);
    std::ofstream(dir / "huge.png", std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), huge.size());
    std::ofstream(dir / "fine.png", std::ios::binary).write(reinterpret_cast<const char*>(fine.data()), fine.size());
    const std::string huge_name = (dir / "huge.png").string(), fine_name = (dir / "fine.png").string();
    const std::string message = "Error: Image too large: 32768x32768 pixels";
    struct Case {
        std::string script;
        int status;
        std::string out;  // or, with status 1, the start of the error
        int img_error;
    };
    // In the first case a later successful load clears `qrl_img_error` back to 0. In the second
    // the failed load leaves it at 1. In the third, without error catching, the script stops with
    // status 1 before printing. Its error output must still start with the same message.
    const Case cases[] = {
        {"<ENABLE_ERROR_CATCHING><LOAD_IMG pic, \"" + fine_name + "\"><LOAD_IMG pic, \"" + huge_name +
             "\"><GET_ERROR_MESSAGE s><C_PRINT_TEXT $s><LOAD_IMG pic, \"" + fine_name + "\"><C_PRINT_TEXT done>",
         0, message, 0},
        {"<ENABLE_ERROR_CATCHING><LOAD_IMG pic, \"" + huge_name + "\"><GET_ERROR_MESSAGE s><C_PRINT_TEXT $s>", 0,
         message, 1},
        {"<LOAD_IMG pic, \"" + huge_name + "\"><C_PRINT_TEXT \"not reached\">", 1, message, 1},
    };
    // The offscreen driver lets SET_DISPLAY open a window without any display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh runtime per case keeps error flags and loaded images from carrying into the next
        // script.
        auto rt = std::make_unique<interp::Runtime>();
        register_commands(*rt);
        init_nongl_variables(state(*rt));
        QRL_FPSInit(state(*rt).pacing);
        const auto r =
            interp::test::run_text(*rt, "<SET_DISPLAY 32, 32, WINDOW><IMG pic><STRING s>" + c.script + "<EXIT>");
        EXPECT_EQ(r.status, c.status) << r.err;
        // With status 0 the message was printed by the script itself. With status 1 it appears on
        // the error stream instead.
        if (c.status == 0) EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        else EXPECT_EQ(r.err.rfind(c.out, 0), 0u) << r.err;
        EXPECT_EQ(rt->errors.qrl_img_error, c.img_error);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace runqrl::render

// The PNG and JPEG decoders on pictures built here: layouts and colours,
// texture buffers, and damaged, cut-off and oversized data that must fail
// cleanly (or, for a cut-off JPEG, still decode).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "render/decoders.h"
#include "tests/render/picture_bytes.h"

namespace runqrl::render {
namespace {

using test::Bytes;
using test::make_jpeg;
using test::make_png;
using test::Surface;

const unsigned char* pixel(const SDL_Surface* s, int x, int y) {
    // Rows lie pitch bytes apart and pixels BytesPerPixel bytes apart.
    return static_cast<const unsigned char*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

Surface png_surface(const Bytes& b) { return Surface(LoadPngInSurface(ImageSource::from_memory(b.data(), b.size()))); }
Surface jpeg_surface(const Bytes& b) {
    return Surface(LoadJpegInSurface(ImageSource::from_memory(b.data(), b.size())));
}

std::filesystem::path temp_file(const char* name, const Bytes& b) {
    // Prefixed by the process id so parallel test processes do not clash. Callers remove the file
    // themselves.
    auto p = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    return p;
}

// Worked cases. The 16-bit RGB sample 0xAB00 keeps its high byte 0xAB. A 1-bit grey 0x80 makes the
// first pixel white (255). A 1-bit palette byte 0x80 unpacks to index 1. A palette with one fully
// clear entry stays 8-bit with colour key 0, while alpha 128 forces RGBA (200, 100, 50, 128).
TEST(PngDecoder, LayoutsAndColours) {
    const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
    struct Case {
        const char* what;
        Bytes png;
        int bits;                // bits per pixel of the surface
        unsigned char first[4];  // bytes of pixel (0, 0) as stored
        int colour_key;          // -1: none
    };
    const Case cases[] = {
        {"rgb", make_png(3, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 24, {1, 2, 3, 0}, -1},
        {"rgba", make_png(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}), 32, {1, 2, 3, 4}, -1},
        {"rgb 16 bits stripped",
         make_png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xAB, 0, 0x12, 0, 0xFF, 0xFF}),
         24,
         {0xAB, 0x12, 0xFF, 0},
         -1},
        {"grey keeps a ramp", make_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {77, 9}), 8, {77, 0, 0, 0}, -1},
        {"grey 1 bit expanded", make_png(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), 8, {255, 0, 0, 0}, -1},
        {"grey alpha to rgba", make_png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {60, 128}), 32, {60, 60, 60, 128}, -1},
        {"palette 1 bit unpacked", make_png(8, 1, PNG_COLOR_TYPE_PALETTE, 1, {0x80}, palette), 8, {1, 0, 0, 0}, -1},
        {"one clear entry is a key",
         make_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette, {0, 255}),
         8,
         {1, 0, 0, 0},
         0},
        {"partial alpha expands",
         make_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, palette, {255, 128}),
         32,
         {200, 100, 50, 128},
         -1},
    };
    for (const Case& c : cases) {
        Surface s = png_surface(c.png);
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->format->BitsPerPixel, c.bits) << c.what;
        const unsigned char* p = pixel(s.get(), 0, 0);
        // Only the surface's own bytes per pixel are compared, so the padding in first is ignored
        // for narrower formats.
        for (int k = 0; k < s->format->BytesPerPixel; ++k) EXPECT_EQ(p[k], c.first[k]) << c.what << " byte " << k;
        Uint32 key = 0;
        // SDL_GetColorKey returns 0 when a key is set. The result is folded into one int, with -1
        // meaning none.
        EXPECT_EQ(SDL_GetColorKey(s.get(), &key) == 0 ? static_cast<int>(key) : -1, c.colour_key) << c.what;
        // On 8-bit surfaces the palette is checked too: grey pictures get a ramp whose entry i has
        // red i. The palette cases use index 1, whose red is 200.
        if (c.bits == 8) {
            SDL_Color entry = s->format->palette->colors[p[0]];
            if (std::string(c.what).starts_with("grey")) EXPECT_EQ(entry.r, p[0]) << c.what;
            else EXPECT_EQ(entry.r, 200) << c.what;
        }
    }
}

TEST(PngDecoder, DamagedDataFailsCleanly) {
    const Bytes good = make_png(16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(48, 7));
    ASSERT_TRUE(png_surface(good));
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0xFF;  // inside the image data: its checksum no longer matches
    // A header claiming 100000 x 100000 pixels, with a valid checksum.
    Bytes huge = good;
    // IHDR width and height are big-endian at offsets 16 to 23, after the 8-byte signature and the
    // chunk length and type. 0x000186A0 is 100000.
    for (int k = 0; k < 2; ++k) {
        huge[16 + 4 * k] = 0;
        huge[17 + 4 * k] = 0x01;
        huge[18 + 4 * k] = 0x86;
        huge[19 + 4 * k] = 0xA0;
    }
    // The chunk CRC covers the 4 type bytes and 13 data bytes from offset 12. It is rewritten
    // big-endian at offset 29 so that only the size is wrong.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    // Each case must yield no surface: half a file, a flipped data byte, an oversized header,
    // nothing, eight signature-like bytes, and a JPEG.
    const Bytes cases[] = {truncated, corrupt, huge, Bytes{}, Bytes(8, 0x89), make_jpeg(8, 8, false)};
    for (const Bytes& b : cases) EXPECT_FALSE(png_surface(b)) << b.size() << " bytes";
    // The same cut-off data read from a file.
    auto path = temp_file("cut.png", truncated);
    // Reading the cut data from a path fails the same way, and a missing path returns null.
    EXPECT_EQ(LoadPngInSurface(ImageSource::from_path(path.string())), nullptr);
    EXPECT_EQ(LoadPngInSurface(ImageSource::from_path("/nonexistent/x.png")), nullptr);
    std::filesystem::remove(path);
}

TEST(JpegDecoder, ColourAndGreyComeOutAsRgb) {
    for (bool grey : {false, true}) {
        Surface s = jpeg_surface(make_jpeg(16, 16, grey));
        // The tolerances absorb JPEG's lossy coding. A grey source must come out with three equal
        // channels.
        ASSERT_TRUE(s) << grey;
        EXPECT_EQ(s->format->BitsPerPixel, 24);
        EXPECT_EQ(s->w, 16);
        const unsigned char* top = pixel(s.get(), 4, 2);
        const unsigned char* bottom = pixel(s.get(), 4, 13);
        if (grey) {
            EXPECT_NEAR(top[0], 200, 6);
            EXPECT_EQ(top[0], top[1]);
            EXPECT_EQ(top[1], top[2]);
            EXPECT_NEAR(bottom[2], 40, 6);
        } else {
            EXPECT_NEAR(top[0], 250, 8);
            EXPECT_NEAR(top[2], 0, 8);
            EXPECT_NEAR(bottom[2], 250, 8);
        }
    }
}

TEST(JpegDecoder, CutOffFileStillDecodes) {
    const Bytes whole = make_jpeg(64, 64, false);
    // Cut halfway through the compressed picture that follows the scan header (FF DA).
    size_t scan = 0;
    while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA)) ++scan;
    ASSERT_LT(scan + 1, whole.size());
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(scan + (whole.size() - scan) / 2));
    auto path = temp_file("cut.jpg", cut);
    Surface from_file(LoadJpegInSurface(ImageSource::from_path(path.string())));
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->w, 64);
    EXPECT_EQ(from_file->h, 64);
    // Pixel (10, 2) lies in the top rows, which come from the part that was kept.
    EXPECT_NEAR(pixel(from_file.get(), 10, 2)[0], 250, 8);  // the part that arrived
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // The same cut data also decodes from an open FILE and from memory. The FILE is closed by the
    // test, after decoding.
    Surface from_open(LoadJpegInSurface(ImageSource::from_file(f)));
    std::fclose(f);
    EXPECT_TRUE(from_open);
    EXPECT_TRUE(jpeg_surface(cut));
    std::filesystem::remove(path);
}

TEST(JpegDecoder, DamagedDataFailsWithoutEndingTheProcess) {
    Bytes huge = make_jpeg(8, 8, false);
    // The frame header (FF C0): height and width 60000.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // After FF C0 come a 2-byte length and a precision byte, then big-endian height and
            // width. 0xEA60 is 60000.
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    }
    Bytes garbage(300);
    // A repeating byte pattern (i × 37 mod 256) that forms no valid JPEG.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 37);
    Bytes header_only = make_jpeg(8, 8, false);
    header_only.resize(20);
    const Bytes png = make_png(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(6, 1));
    // Each input must return null rather than end the process: an oversized frame, garbage, a
    // 20-byte header, a PNG, and nothing.
    for (const Bytes& b : {huge, garbage, header_only, png, Bytes{}}) EXPECT_FALSE(jpeg_surface(b)) << b.size();
    EXPECT_EQ(LoadJpegInSurface(ImageSource::from_path("/nonexistent/x.jpg")), nullptr);
}

TEST(TextureBuffer, SizesFollowThePicture) {
    // A 3 x 5 blue picture.
    auto p = make_png(3, 5, PNG_COLOR_TYPE_RGB, 8, {0, 0, 255, 0, 0, 255, 0, 0, 255});
    int fw = -1, fh = -1, tw = -1, th = -1;
    std::vector<unsigned char> buffer;
    ASSERT_TRUE(LoadPngInTextureBuffer(ImageSource::from_memory(p.data(), p.size()), fw, fh, buffer, tw, th));
    EXPECT_EQ(fw, 3);
    EXPECT_EQ(fh, 5);
    // Texture sizes round up to powers of two: 3 → 4 and 5 → 8. Each texel takes 4 bytes.
    EXPECT_EQ(tw, 4);
    EXPECT_EQ(th, 8);
    ASSERT_EQ(buffer.size(), 4u * 8 * 4);
    // The picture's top row is the buffer's last row; the rest stays zero.
    const unsigned char* top = &buffer[(7 * 4 + 0) * 4];
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(buffer[(7 * 4 + 3) * 4 + 3], 0);  // column 3 lies outside the frame
    EXPECT_EQ(buffer[(2 * 4 + 0) * 4 + 3], 0);  // row 2 lies below the frame

    // Another size replaces the frame and the texture sizes.
    auto j = make_jpeg(20, 9, true);
    ASSERT_TRUE(LoadJpegInTextureBuffer(ImageSource::from_memory(j.data(), j.size()), fw, fh, buffer, tw, th));
    EXPECT_EQ(fw, 20);
    EXPECT_EQ(fh, 9);
    // 20 rounds up to 32 and 9 to 16. The grey picture's top-left pixel lands in row 15.
    EXPECT_EQ(tw, 32);
    EXPECT_EQ(th, 16);
    EXPECT_EQ(buffer.size(), 32u * 16 * 4);
    EXPECT_NEAR(buffer[(15 * 32) * 4], 200, 6);
    EXPECT_EQ(buffer[(15 * 32) * 4 + 3], 255);

    // The JPEG loader given PNG bytes reports failure.
    EXPECT_FALSE(LoadJpegInTextureBuffer(ImageSource::from_memory(p.data(), p.size()), fw, fh, buffer, tw, th));
}

TEST(IconLoader, ExtensionChoosesTheDecoder) {
    const Bytes png = make_png(4, 4, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 9));
    const auto src = ImageSource::from_memory(png.data(), png.size());
    // .bmp is looked for first, then .png, then .jpeg and .jpg, anywhere in
    // the name and in any case; other names go to the generic loader.
    const std::pair<const char*, bool> cases[] = {
        {"ICON.PNG", true}, {"icon.png.jpg", true}, {"icon", true}, {"icon.JPG", false}, {"icon.bmp.png", false}};
    // "icon.png.jpg" finds .png first, so the PNG decoder reads the data. "icon" goes to the
    // generic loader, which loads it too. "icon.JPG" sends the PNG data to the JPEG decoder, and
    // "icon.bmp.png" sends it to the BMP loader, so both fail.
    for (auto [name, loads] : cases) EXPECT_EQ(static_cast<bool>(Surface(load_icon_surface(src, name))), loads) << name;
}

}  // namespace
}  // namespace runqrl::render

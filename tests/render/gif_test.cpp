// The GIF decoder on files built here: pictures, palettes, transparency and
// interlacing as SDL_image's loader shows them, damaged headers refused, data
// cut short decoded as far as it goes, and hostile files through LOAD_IMG.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/runtime.h"
#include "render/commands.h"
#include "render/decoders.h"
#include "render/gif.h"
#include "render/image.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/render/picture_bytes.h"

namespace runqrl::render {
namespace {

using test::Bytes;
using test::Surface;

// The chained appenders build a file byte by byte. le16 writes the low byte first, as GIF stores
// its 16-bit fields, so le16(300) gives 0x2C, 0x01.
struct B {
    Bytes b;
    B& s(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    B& u8(unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    B& le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    B& add(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // The conversion lets a builder chain be passed straight where Bytes is expected.
    operator Bytes() const { return b; }
};

enum class Lzw { Literal, Compress, NoClearWhenFull };

// A GIF encoder's LZW stream (code size byte, sub-blocks, terminator). Literal
// codes only, with a clear code before the table would widen them, or real
// compression, clearing a full table or keeping it to the end.
Bytes lzw(const Bytes& indices, int code_size, Lzw mode) {
    // The clear code is 1 << code_size, the end code is clear + 1, and new entries start at clear
    // + 2, with codes code_size + 1 bits wide. With code size 2 that gives clear 4, end 5, next 6
    // and width 3.
    const int clear = 1 << code_size;
    int width = code_size + 1, next = clear + 2;
    std::vector<std::pair<int, int>> codes;  // code, width
    auto emit = [&](int c) { codes.push_back({c, width}); };
    emit(clear);
    if (mode == Lzw::Literal) {
        int run = 0;
        for (unsigned char p : indices) {
            // A clear comes after every clear - 2 literals, so the decoder's table never grows far
            // enough to widen codes, and every code keeps code_size + 1 bits.
            if (run == clear - 2) {
                emit(clear);
                run = 0;
            }
            emit(p);
            ++run;
        }
    } else {
        // This is plain LZW. The table maps a (prefix code, next index) pair to its code, and
        // current holds the code of the longest string matched so far.
        std::map<std::pair<int, int>, int> table;
        int current = -1;
        for (unsigned char p : indices) {
            if (current < 0) {
                current = p;
                continue;
            }
            if (const auto it = table.find({current, p}); it != table.end()) {
                current = it->second;
                continue;
            }
            emit(current);
            if (next < 4096) {
                table[{current, p}] = next++;
                // The width grows once the newest code no longer fits. With width 3, assigning
                // code 8 makes next 9, and 9 > 8 moves codes to 4 bits, up to the 12-bit limit.
                if (next > (1 << width) && width < 12) ++width;
            } else if (mode == Lzw::Compress) {
                emit(clear);
                table.clear();
                width = code_size + 1;
                next = clear + 2;
            }
            current = p;
        }
        // This flushes the last matched string. An empty picture yields only the clear and end
        // codes.
        if (current >= 0) emit(current);
    }
    emit(clear + 1);
    Bytes packed;
    unsigned long bits = 0;
    int count = 0;
    // Codes are packed least significant bit first. Each code is ORed in above the pending bits
    // and whole bytes leave from the low end. For example, clear 4 then index 1 at 3 bits gives
    // bits 12 with count 6, and no byte yet.
    for (const auto& [code, w] : codes) {
        bits |= static_cast<unsigned long>(code) << count;
        for (count += w; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<unsigned char>(bits));
    }
    if (count > 0) packed.push_back(static_cast<unsigned char>(bits));
    // The stream is the code size byte, then sub-blocks of at most 255 bytes each preceded by its
    // length, then a zero-length terminator. For example, 600 packed bytes go out as blocks of
    // 255, 255 and 90.
    Bytes out{static_cast<unsigned char>(code_size)};
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

// The formula makes n RGB triples. Different seeds (1 for global, 100 for local) make the two
// tables differ, so reading the wrong one changes the RGBA comparison.
Bytes colours(int n, int seed) {
    Bytes t;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) t.push_back(static_cast<unsigned char>(i * 37 + k * 91 + seed));
    return t;
}

// Rows top first as the file stores them: interlaced images in pass order.
Bytes stored_order(const Bytes& picture, int w, int h, bool interlaced) {
    // Interlaced files store rows 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd rows. For
    // example, height 5 is stored as rows 0, 4, 2, 1, 3.
    if (!interlaced) return picture;
    Bytes out;
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < h; y += step[pass])
            out.insert(out.end(), picture.begin() + y * w, picture.begin() + (y + 1) * w);
    return out;
}

// The defaults describe a 4x4 GIF89a with a global table. In the flags the top bit means a table
// is present and the low three bits give its size as 2 << bits, so 0x81 means 4 colours.
struct Gif {
    int w = 4, h = 4;
    Bytes picture;            // w x h indices, top row first
    int global_flags = 0x81;  // 4 colours
    int local_flags = 0;      // 0x80 | size bits for a local table
    int transparent = -1;
    int code_size = 2;
    Lzw mode = Lzw::Literal;
    Bytes before_image;  // extensions and stray bytes
    int left = 0, top = 0, screen_w = -1, screen_h = -1;
    const char* version = "GIF89a";

    Bytes bytes() const {
        B f;
        // The logical screen size falls back to the image size when left negative. The two zero
        // bytes are the background index and the aspect byte.
        f.s(version).le16(screen_w < 0 ? w : screen_w).le16(screen_h < 0 ? h : screen_h).u8(global_flags).u8(0).u8(0);
        if (global_flags & 0x80) f.add(colours(2 << (global_flags & 7), 1));
        // This is a graphic control extension: block size 4, flags 1 (transparency on), delay 0,
        // the index, then the block terminator.
        if (transparent >= 0) f.s("!").u8(0xF9).u8(4).u8(1).le16(0).u8(transparent).u8(0);
        f.add(before_image);
        const bool interlaced = (local_flags & 0x40) != 0;
        // Bit 0x40 of the descriptor flags marks interlacing, and bit 0x80 a local table sized
        // like the global one.
        f.s(",").le16(left).le16(top).le16(w).le16(h).u8(local_flags);
        if (local_flags & 0x80) f.add(colours(2 << (local_flags & 7), 100));
        f.add(lzw(stored_order(picture, w, h, interlaced), code_size, mode)).s(";");
        return f;
    }
};

Bytes pattern(int n, int modulo) {
    Bytes p;
    // The indices are repeatable and all below modulo, so they fit the table and code size chosen.
    for (int i = 0; i < n; ++i) p.push_back(static_cast<unsigned char>((i * 7 + i / 5) % modulo));
    return p;
}

// Noise that fills a 4096-entry table many times over, or, with few colours,
// fills it once and then uses its later entries.
Bytes noise(int n, int modulo) {
    Bytes p;
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        // This is a linear congruential step. The higher bits are taken because its low bits
        // repeat with a short period.
        x = x * 1103515245 + 12345;
        p.push_back(static_cast<unsigned char>((x >> 16) % modulo));
    }
    return p;
}

Surface ours(const Bytes& file, std::string& problem) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    Surface s(LoadGifInSurface(rw, problem));  // no source at all for no bytes
    if (rw != nullptr) SDL_RWclose(rw);
    return s;
}

// Each row is read through pitch, so row padding is dropped. This only reads 8-bit index surfaces
// correctly.
Bytes indices(const SDL_Surface* s) {
    Bytes out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(s->pixels) + y * s->pitch;
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

// Converting to RGBA32 compares the colours the palettes give, with the colour key as alpha,
// whatever palettes the two loaders built.
Bytes rgba(SDL_Surface* s) {
    Surface c(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
    Bytes out;
    for (int y = 0; y < c->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(c->pixels) + y * c->pitch;
        out.insert(out.end(), row, row + c->w * 4);
    }
    return out;
}

TEST(GifDecoder, PicturesComeOutAsSdlImageShowsThem) {
    auto with = [](auto change) {
        Gif g;
        g.picture = pattern(g.w * g.h, 4);
        change(g);
        return g;
    };
    struct Case {
        const char* what;
        Gif gif;
    };
    const Case cases[] = {
        {"global table", with([](Gif&) {})},
        {"gif87a", with([](Gif& g) { g.version = "GIF87a"; })},
        {"transparent index", with([](Gif& g) { g.transparent = 2; })},
        // A later block that marks nothing leaves the earlier index.
        {"second control block without transparency", with([](Gif& g) {
             g.transparent = 3;
             // The first control block marks index 3 as transparent. This second one names index 1
             // with its transparency flag clear.
             g.before_image = B().s("!").u8(0xF9).u8(4).u8(0).le16(0).u8(1).u8(0);
         })},
        {"transparent index past the table", with([](Gif& g) { g.transparent = 9; })},
        {"local table over the global one", with([](Gif& g) {
             // 0x82 gives a local table of 2 << 2 = 8 colours, and code size 3 carries indices up
             // to 7.
             g.local_flags = 0x82;
             g.code_size = 3;
             g.picture = pattern(16, 8);
         })},
        {"indices past the table show white", with([](Gif& g) {
             // The global table has 256 colours, but the local flag 0x80 selects a 2-colour table,
             // so indices 2 and 3 fall past it.
             g.global_flags = 0x87;
             g.local_flags = 0x80;
             g.picture = pattern(16, 4);
         })},
        {"no colour table", with([](Gif& g) { g.global_flags = 0x01; })},
        {"frame outside the logical screen", with([](Gif& g) {
             g.left = 100;
             g.top = 7;
             g.screen_w = g.screen_h = 2;
         })},
        {"extensions and stray bytes before the image", with([](Gif& g) {
             // This adds a comment extension (0xFE) holding the sub-block "hey", then a control
             // extension with an empty block, then a stray "x" before the descriptor.
             g.before_image = B().s("!").u8(0xFE).u8(3).s("hey").u8(0).s("!").u8(0xF9).u8(0).u8(0).s("x");
         })},
        {"compressed", with([](Gif& g) {
             g.w = 40;
             g.h = 30;
             g.picture = pattern(40 * 30, 4);
             g.mode = Lzw::Compress;
         })},
        {"full tables cleared", with([](Gif& g) {
             g.w = g.h = 128;
             // 256 colours of noise at code size 8 fill the 4096-entry table repeatedly, so the
             // encoder clears it many times.
             g.global_flags = 0x87;
             g.code_size = 8;
             g.picture = noise(128 * 128, 256);
             g.mode = Lzw::Compress;
         })},
        // Big enough for the last entry of the table to be used.
        {"full table kept", with([](Gif& g) {
             g.w = g.h = 256;
             g.picture = noise(256 * 256, 4);
             g.mode = Lzw::NoClearWhenFull;
         })},
    };
    for (const Case& c : cases) {
        const Bytes file = c.gif.bytes();
        std::string problem;
        const Surface mine = ours(file, problem);
        ASSERT_TRUE(mine) << c.what << ": " << problem;
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        const Surface theirs(IMG_LoadGIF_RW(rw));
        SDL_RWclose(rw);
        ASSERT_TRUE(theirs) << c.what << ": " << IMG_GetError();
        EXPECT_EQ(mine->format->format, Uint32{SDL_PIXELFORMAT_INDEX8}) << c.what;
        EXPECT_EQ(mine->w, c.gif.w) << c.what;
        EXPECT_EQ(mine->h, c.gif.h) << c.what;
        EXPECT_EQ(indices(mine.get()), c.gif.picture) << c.what;
        EXPECT_EQ(indices(mine.get()), indices(theirs.get())) << c.what;
        Uint32 key_mine = 0, key_theirs = 0;
        // SDL_GetColorKey returns 0 only when a key is set. Comparing the return codes checks that
        // both loaders agree on whether there is a key, and the next line checks its value.
        EXPECT_EQ(SDL_GetColorKey(mine.get(), &key_mine), SDL_GetColorKey(theirs.get(), &key_theirs)) << c.what;
        EXPECT_EQ(key_mine, key_theirs) << c.what;
        EXPECT_EQ(rgba(mine.get()), rgba(theirs.get())) << c.what;
    }
}

TEST(GifDecoder, InterlacedRowsLandInPlace) {
    // Heights that leave some of the four passes empty.
    for (int h : {1, 2, 3, 5, 8, 13}) {
        Gif g;
        g.w = 3;
        g.h = h;
        g.local_flags = 0x40;
        g.picture.clear();
        // Each row holds y % 4, so a row placed by the wrong pass shows up as a mismatch.
        for (int y = 0; y < h; ++y) g.picture.insert(g.picture.end(), 3, static_cast<unsigned char>(y % 4));
        std::string problem;
        const Surface s = ours(g.bytes(), problem);
        ASSERT_TRUE(s) << h << ": " << problem;
        EXPECT_EQ(indices(s.get()), g.picture) << "height " << h;
    }
}

TEST(GifDecoder, DamagedHeadersAreRefused) {
    Gif good;
    good.picture = pattern(16, 4);
    const Bytes file = good.bytes();
    auto with = [&](auto change) {
        Gif g = good;
        change(g);
        return g.bytes();
    };
    auto code_size = [&](unsigned char size) {
        Bytes f = file;
        // The 13-byte header (6 version bytes plus the 7-byte screen descriptor), 12 table bytes
        // and the 10-byte descriptor put the code size at byte 35. The cases refuse 0, 1, 9 and
        // 12.
        f[13 + 12 + 10] = size;  // after the screen, the 4-colour table and the descriptor
        return f;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"code size 0", code_size(0)},
        {"code size 1", code_size(1)},
        {"code size 9", code_size(9)},
        {"code size 12", code_size(12)},
        {"no width", with([](Gif& g) { g.w = 0; })},
        {"no height", with([](Gif& g) { g.h = 0; })},
        {"no image", B().add(Bytes(file.begin(), file.begin() + 25)).s(";")},
        {"cut in the global table", Bytes(file.begin(), file.begin() + 20)},
        {"cut in the descriptor", Bytes(file.begin(), file.begin() + 30)},
        {"cut before the code size", Bytes(file.begin(), file.begin() + 35)},
        {"cut in an extension", B().add(Bytes(file.begin(), file.begin() + 25)).s("!").u8(0xF9).u8(4).u8(1)},
        {"not a gif", B().s("GIF90a").add(Bytes(file.begin() + 6, file.end()))},
        {"empty", Bytes{}},
    };
    for (const auto& [what, bytes] : cases) {
        std::string problem;
        EXPECT_FALSE(ours(bytes, problem)) << what;
        EXPECT_EQ(problem, "Damaged GIF header") << what;
    }
    std::string problem;
    // A 60000x60000 image is refused for its size, with the dimensions in the message.
    EXPECT_FALSE(ours(with([](Gif& g) { g.w = g.h = 60000; }), problem));
    EXPECT_EQ(problem.rfind("Image too large: 60000x60000 pixels", 0), 0u) << problem;
}

// Every cut inside the image data keeps a prefix of the picture, longer the
// later the cut, and leaves the rest at index 0; so does a sub-block that ends
// the data early. (SDL_image gives all zeros for a cut file, and makes up a
// last code from bits past the end of an early one.)
TEST(GifDecoder, DataCutShortDecodesAsFarAsItGoes) {
    Gif g;
    g.w = g.h = 16;
    g.picture = pattern(256, 3);
    // With no zeros in the picture, the first zero in the output marks where decoding stopped.
    for (auto& p : g.picture) ++p;  // no zeros, so the decoded part shows
    g.mode = Lzw::Compress;
    const Bytes file = g.bytes();
    // How many pixels came out, once they are checked to be a prefix.
    auto decoded = [&g](const Bytes& f, const std::string& what) -> size_t {
        std::string problem;
        const Surface s = ours(f, problem);
        if (!s) {
            ADD_FAILURE() << what << ": " << problem;
            return 0;
        }
        const Bytes got = indices(s.get());
        const auto end = std::find(got.begin(), got.end(), 0);
        EXPECT_TRUE(std::equal(got.begin(), end, g.picture.begin())) << what;
        EXPECT_TRUE(std::all_of(end, got.end(), [](int v) { return v == 0; })) << what;
        return static_cast<size_t>(end - got.begin());
    };
    // Byte 36 is the length of the first sub-block, right after the code size byte at 35.
    const size_t data_start = 13 + 12 + 10 + 1;
    size_t last = 0;
    // Each prefix from the start of the data up to the trailer is tried. The decoded count must
    // never shrink, and the last cut, which drops only the trailer, must give the whole picture.
    for (size_t cut = data_start; cut < file.size(); ++cut) {
        const size_t n = decoded(Bytes(file.begin(), file.begin() + static_cast<long>(cut)), std::to_string(cut));
        EXPECT_GE(n, last) << cut;
        last = n;
    }
    EXPECT_EQ(last, g.picture.size());

    Bytes early = file;
    // Byte 47, right after the shortened first block's ten bytes, is set to zero so it reads as
    // the terminator.
    early[data_start] = 10;  // the first sub-block now ends after ten bytes, then a terminator
    early[data_start + 11] = 0;
    const size_t n = decoded(early, "early terminator");
    EXPECT_GT(n, 10u);
    EXPECT_LT(n, g.picture.size());
}

std::string seed_file(const char* name) { return std::string(IMAGE_SEEDS_DIR) + "/" + name; }

TEST(GifDecoder, LoadImgAndTheIconLoaderUseIt) {
    Gif g;
    g.picture = pattern(16, 4);
    g.transparent = 1;
    const Bytes good = g.bytes();
    // The icon loader reads the GIF from memory and must give the same indices.
    Surface icon(load_icon_surface(ImageSource::from_memory(good.data(), good.size()), "icon.gif"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(indices(icon.get()), g.picture);
    // SDL_image's own reader frees memory it never allocated on this one.
    const std::string crash = seed_file("gif_first_image_empty.gif");
    EXPECT_FALSE(Surface(load_icon_surface(ImageSource::from_path(crash), "icon.gif")));

    struct Case {
        std::string file;
        std::string out;
        int img_error;
    };
    const Case cases[] = {
        {crash, "Error: Damaged GIF header|done", 1},
        {seed_file("tiny.gif"), "NO ERROR|done", 0},
    };
    // SET_DISPLAY in the script needs the video subsystem, on the off-screen driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const Case& c : cases) {
        auto rt = std::make_unique<interp::Runtime>();
        register_commands(*rt);
        init_nongl_variables(state(*rt));
        QRL_FPSInit(state(*rt).pacing);
        // With error catching on, a failed LOAD_IMG does not stop the run. The message is printed
        // before "|done", and qrl_img_error records whether the load failed.
        const auto r = interp::test::run_text(
            *rt, "<SET_DISPLAY 32, 32, WINDOW><IMG pic><STRING s><ENABLE_ERROR_CATCHING><LOAD_IMG pic, \"" + c.file +
                     "\"><GET_ERROR_MESSAGE s><C_PRINT_TEXT $s><C_PRINT_TEXT |done><EXIT>");
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.file;
        EXPECT_EQ(rt->errors.qrl_img_error, c.img_error) << c.file;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace runqrl::render

// Render tests' helper: runs a script headless through the runtime, reads
// the screenshot it saved and checks pixels with a tolerance.
#pragma once
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/process.h"

namespace runqrl::test {

// Channels are plain ints, so the differences taken in near() can go negative without wrapping.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Each channel within `tolerance` levels: software rendering rounds blends.
inline bool near(Rgb got, Rgb want, int tolerance = 4) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

class Picture {
public:
    // Returns false if the file cannot be opened or libpng reports an error. On success, pixels
    // holds width * height packed RGB triples, top row first.
    bool load(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return false;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng long-jumps back here on any later read error, so this branch frees both structs
        // and closes the file.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        // The transform must be requested before png_read_update_info, so that libpng delivers
        // rows of three bytes a pixel to match the buffer.
        png_set_strip_alpha(png);
        png_read_update_info(png, info);
        pixels.assign(static_cast<size_t>(width) * height * 3, 0);
        std::vector<png_bytep> rows(static_cast<size_t>(height));
        // Row pointers aim into the one flat buffer, so png_read_image fills pixels in place; at
        // width 160, row y starts at byte y * 480.
        for (int y = 0; y < height; ++y) rows[y] = &pixels[static_cast<size_t>(y) * width * 3];
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return true;
    }
    // (x, y) from the top-left corner.
    Rgb at(int x, int y) const {
        // x must lie in [0, width) and y in [0, height); for example (2, 1) at width 160 reads
        // bytes 486 to 488.
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
    bool near(int x, int y, Rgb want, int tolerance = 4) const { return test::near(at(x, y), want, tolerance); }
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

inline std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}
// gtest finds this overload and uses it to print Rgb values in failure messages.
inline void PrintTo(Rgb c, std::ostream* os) { *os << describe(c); }

// Runs `script` headless in a fresh folder; the script saves "shot.png".
struct RenderRun {
    Result result;
    Picture picture;
    bool has_picture = false;
};

inline RenderRun render_script(const std::string& script) {
    namespace fs = std::filesystem;
    // Process id plus counter gives each call its own folder, even when test processes run side by
    // side.
    static int counter = 0;
    fs::path dir =
        fs::temp_directory_path() / ("qrl_render_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir);
    std::ofstream(dir / "test.qrl") << script;
    RenderRun run_result;
    // The working folder is dir, so "test.qrl" and the script's "shot.png" both resolve inside it.
    run_result.result = run({RUNQRL_BINARY, "--headless", "--console", "test.qrl"}, dir);
    run_result.has_picture = run_result.picture.load((dir / "shot.png").string());
    fs::remove_all(dir);
    return run_result;
}

}  // namespace runqrl::test

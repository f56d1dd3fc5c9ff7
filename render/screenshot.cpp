// Saving the last rendered frame's global viewport as a PNG file.
#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "render/display.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string save_screenshot(const State& s, const std::string& path) {
    const DisplayState& d = s.display;
    if (d.qrlopenglinit != 1) return "Error: Can't save screenshot " + path + "\n";
    const int w = d.qrlglobalviewportw, h = d.qrlglobalviewporth;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // The back buffer still holds the frame just shown: swaps copy it out
    // (Mesa, off screen and on X11) and the front buffer of an X11 window
    // cannot be read back reliably.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(d.qrlglobalviewportx, d.qrlwindowheight - h - d.qrlglobalviewporty, w, h, GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "Error: Can't save screenshot " + path + "\n";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "Error: Can't save screenshot " + path + "\n";
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    // OpenGL rows run bottom-up; PNG rows top-down.
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = &pixels[static_cast<size_t>(h - 1 - y) * w * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "Error: Can't save screenshot " + path + "\n";
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool failed = std::ferror(file.get()) != 0;
    failed = std::fclose(file.release()) != 0 || failed;
    if (failed) return "Error: Can't save screenshot " + path + "\n";
    return "";
}

}  // namespace runqrl::render

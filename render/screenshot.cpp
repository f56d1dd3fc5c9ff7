// Saving the global viewport of the frame last shown as a PNG file.
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "render/display.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The global viewport's part of the kept frame, rows bottom-up; what lies
// outside the window stays black.
std::vector<unsigned char> viewport_of_kept_frame(const DisplayState& d) {
    const int fw = d.shown_frame_w, fh = d.shown_frame_h;
    std::vector<unsigned char> frame(static_cast<size_t>(fw) * static_cast<size_t>(fh) * 3);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, d.shown_frame_tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));

    const int w = d.qrlglobalviewportw, h = d.qrlglobalviewporth;
    const int left = d.qrlglobalviewportx, bottom = fh - h - d.qrlglobalviewporty;
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    const int x0 = std::max(0, -left), x1 = std::min(w, fw - left);
    if (x1 <= x0) return out;
    for (int y = std::max(0, -bottom); y < std::min(h, fh - bottom); ++y)
        std::memcpy(&out[(static_cast<size_t>(y) * w + x0) * 3],
                    &frame[(static_cast<size_t>(y + bottom) * fw + left + x0) * 3], static_cast<size_t>(x1 - x0) * 3);
    return out;
}

}  // namespace

std::string save_screenshot(State& s, const std::string& path) {
    const DisplayState& d = s.display;
    if (d.qrlopenglinit != 1) return "Error: Can't save screenshot " + path + "\n";
    flush_sprites(s);
    const int w = d.qrlglobalviewportw, h = d.qrlglobalviewporth;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> pixels;
    if (d.shown_frame_w > 0) {
        pixels = viewport_of_kept_frame(d);
    } else {
        // No frame kept yet: before the first RENDER this is the drawing
        // under way; after one, Mesa's swaps (off screen and on X11) leave
        // the shown frame in the back buffer until something is drawn. The
        // front buffer of an X11 window cannot be read back reliably.
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        glReadBuffer(GL_BACK);
        glReadPixels(d.qrlglobalviewportx, d.qrlwindowheight - h - d.qrlglobalviewporty, w, h, GL_RGB, GL_UNSIGNED_BYTE,
                     pixels.data());
    }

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

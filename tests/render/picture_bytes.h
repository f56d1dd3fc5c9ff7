// Pictures built in memory for the decoder tests: PNG and JPEG files made
// with libpng and libjpeg, and an owning pointer for SDL surfaces.
#pragma once
#include <SDL.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace runqrl::render::test {

using Bytes = std::vector<unsigned char>;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

inline void append_png_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A w x h PNG of the given type whose sample bytes are `row` repeated on every row.
inline Bytes make_png(int w, int h, int type, int depth, const Bytes& row, const std::vector<png_color>& palette = {},
                      const Bytes& trans = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trans.empty()) png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A w x h JPEG, top half one colour and bottom half another, so that a
// cut-off file shows a difference.
inline Bytes make_jpeg(int w, int h, bool grey) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    Bytes row(static_cast<size_t>(w) * static_cast<size_t>(c.input_components));
    while (c.next_scanline < c.image_height) {
        const bool top = c.next_scanline < c.image_height / 2;
        for (int x = 0; x < w; ++x) {
            if (grey) {
                row[static_cast<size_t>(x)] = top ? 200 : 40;
            } else {
                row[static_cast<size_t>(x) * 3] = top ? 250 : 0;
                row[static_cast<size_t>(x) * 3 + 1] = 0;
                row[static_cast<size_t>(x) * 3 + 2] = top ? 0 : 250;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace runqrl::render::test

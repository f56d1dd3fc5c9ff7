// The program's own PNG and JPEG decoders (libpng, libjpeg): into SDL
// surfaces for the window icon, and into reusable RGBA buffers for movies.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace runqrl::render {

// Where the bytes come from: a file name (kind 0), a file already open
// (kind 1, read from its current position, left open) or memory (kind 2, a
// pack lump's bytes from its position on).
struct ImageSource {
    enum Kind { FileName = 0, OpenFile = 1, Memory = 2 };
    Kind kind = FileName;
    std::string path;
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;

    static ImageSource from_path(std::string p) {
        ImageSource s;
        s.kind = FileName;
        s.path = std::move(p);
        return s;
    }
    static ImageSource from_file(std::FILE* f) {
        ImageSource s;
        s.kind = OpenFile;
        s.file = f;
        return s;
    }
    static ImageSource from_memory(const void* bytes, size_t n) {
        ImageSource s;
        s.kind = Memory;
        s.data = static_cast<const unsigned char*>(bytes);
        s.size = n;
        return s;
    }
};

// Images larger than this on either side, or with more pixels than
// kMaxImagePixels, are refused before anything is allocated for them.
constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 1LL << 26;
inline bool image_size_allowed(long long w, long long h) {
    return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

// A new surface (free it with SDL_FreeSurface), or null when the data is not
// a PNG, is damaged or too large. 8-bit palette images keep their palette
// (grey images get a grey ramp); a palette whose transparency is one fully
// clear entry becomes the colour key, other transparency becomes alpha;
// RGB gives 24 bits and RGBA 32 bits, bytes in the order R, G, B (, A).
SDL_Surface* LoadPngInSurface(const ImageSource& source);
// A new 24-bit surface, bytes R, G, B; greyscale pictures come out as RGB.
// A file that ends early decodes as far as it goes. Null on failure.
SDL_Surface* LoadJpegInSurface(const ImageSource& source);

// Decode into `buffer`, a texture of texture_w x texture_h RGBA texels whose
// rows are stored bottom first: the picture's top row goes to the buffer's
// last row, so the frame fills the top-left corner of the texture as the
// movie sprite samples it (s from 0 to frame/texture width, t from 0 down to
// -frame/texture height). A frame size of -1 is taken from the picture; a
// picture of another size than the frame size replaces the frame size and
// drops the texture size and the buffer; a texture size of -1 becomes the
// powers of two holding the picture; an empty buffer is made zero-filled.
// False when the picture cannot be decoded (the buffer may have been reset).
bool LoadPngInTextureBuffer(const ImageSource& source, int& frame_w, int& frame_h, std::vector<unsigned char>& buffer,
                            int& texture_w, int& texture_h);
bool LoadJpegInTextureBuffer(const ImageSource& source, int& frame_w, int& frame_h, std::vector<unsigned char>& buffer,
                             int& texture_w, int& texture_h);

// The window icon's loader choice: PNG and JPEG names go to the decoders
// above, BMP to SDL's reader, GIF data to our GIF decoder, anything else to
// SDL_image. Null on failure.
SDL_Surface* load_icon_surface(const ImageSource& source, const std::string& name);

}  // namespace runqrl::render

// Textures from image files and surfaces, and the table of loaded images.
#include "render/image.h"

#include <GL/gl.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>
#include <utility>

#include "render/gif.h"
#include "render/image_header.h"

namespace runqrl::render {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

bool is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

unsigned upload(int w, int h, int components, GLenum format, const void* pixels) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, components, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return tex;
}

// Rows of a surface copied without the pitch's padding, optionally bottom first.
std::vector<unsigned char> tight_rows(const SDL_Surface* s, int bytes_per_pixel, bool bottom_first) {
    const size_t stride = static_cast<size_t>(s->w) * static_cast<size_t>(bytes_per_pixel);
    std::vector<unsigned char> out(stride * static_cast<size_t>(s->h));
    for (int y = 0; y < s->h; ++y) {
        const int from = bottom_first ? s->h - 1 - y : y;
        std::memcpy(
            out.data() + stride * static_cast<size_t>(y),
            static_cast<const unsigned char*>(s->pixels) + static_cast<size_t>(from) * static_cast<size_t>(s->pitch),
            stride);
    }
    return out;
}

// SDL_image's PNG reader ignores short reads: past the end of the data it
// reads its last chunk header again and again, for ever. Bytes past the end
// read as 0xFF here, a chunk length libpng refuses, so it stops there.
SDL_RWops* ending_in_ff(SDL_RWops* inner) {
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) {
        SDL_RWclose(inner);
        return nullptr;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = inner;
    rw->size = [](SDL_RWops* c) -> Sint64 { return SDL_RWsize(static_cast<SDL_RWops*>(c->hidden.unknown.data1)); };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        return SDL_RWseek(static_cast<SDL_RWops*>(c->hidden.unknown.data1), offset, whence);
    };
    rw->read = [](SDL_RWops* c, void* out, size_t size, size_t count) -> size_t {
        const size_t got = SDL_RWread(static_cast<SDL_RWops*>(c->hidden.unknown.data1), out, size, count);
        if (got < count) std::memset(static_cast<unsigned char*>(out) + got * size, 0xFF, (count - got) * size);
        return got;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* c) -> int {
        const int result = SDL_RWclose(static_cast<SDL_RWops*>(c->hidden.unknown.data1));
        SDL_FreeRW(c);
        return result;
    };
    return rw;
}

}  // namespace

bool frame_shown(const MovieFrame& frame) {
    const int st = frame.status;
    return frame.texture != -1 && st >= 1 && st <= 6 && st != 5;
}

bool showing_frame(const ImageState& img, int handle, MovieFrame& frame) {
    return img.movie_frame && img.movie_frame(handle, frame) && frame_shown(frame);
}

int power_of_two(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

bool decode_texture_pixels(SDL_RWops* source, const std::string& name, const std::string& type, TexturePixels& out,
                           std::string& error) {
    if (source == nullptr) {
        error = std::string("Error: ") + SDL_GetError() + "\n";
        return false;
    }
    if (const std::string problem = image_header_problem(source, type); !problem.empty()) {
        SDL_RWclose(source);
        error = "Error: " + problem + "\n";
        return false;
    }
    const char* format = read_image_header(source, type).format;
    SurfacePtr image;
    if (std::strcmp(format, "GIF") == 0) {
        // SDL_image's GIF reader cannot be trusted with hostile data.
        std::string problem;
        image.reset(LoadGifInSurface(source, problem));
        SDL_RWclose(source);
        if (!image) {
            error = "Error: " + problem + "\n";
            return false;
        }
    } else {
        // Other readers rely on reads past the end giving zeros.
        if (std::strcmp(format, "PNG") == 0) source = ending_in_ff(source);
        image.reset(IMG_LoadTyped_RW(source, 1, type.empty() ? nullptr : type.c_str()));
        if (!image) {
            error = std::string("Error: ") + IMG_GetError() + "\n";
            return false;
        }
    }
    // Formats whose size the header did not tell are judged once decoded.
    if (const std::string problem = image_size_problem(image->w, image->h); !problem.empty()) {
        error = "Error: " + problem + "\n";
        return false;
    }
    if (!is_power_of_two(image->w) || !is_power_of_two(image->h)) {
        error = "Error: Couldn't load image '" + name +
                "'. The image must have power of two dimensions, like 512x256, 128x128 etc.\n";
        return false;
    }
    // Bytes red, green, blue, alpha in memory order whatever the machine's
    // byte order; a colour key becomes clear alpha in the conversion.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(image.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        error = "Error: Out of memory\n";
        return false;
    }
    image.reset();
    try {
        // Bottom row first, as OpenGL counts texture rows.
        SDL_LockSurface(rgba.get());
        out.rgba = tight_rows(rgba.get(), 4, true);
        SDL_UnlockSurface(rgba.get());
    } catch (const std::bad_alloc&) {
        SDL_UnlockSurface(rgba.get());
        error = "Error: Out of memory\n";
        return false;
    }
    out.w = rgba->w;
    out.h = rgba->h;
    return true;
}

unsigned load_texture(const std::string& name, SDL_RWops* source, std::string& error) {
    // Typed by the name as SDL_image's loading by name would, wherever the
    // bytes come from (TGA has no signature to tell it by).
    if (source == nullptr) source = SDL_RWFromFile(name.c_str(), "rb");
    TexturePixels pixels;
    if (!decode_texture_pixels(source, name, image_type(name), pixels, error)) return 0;
    return upload(pixels.w, pixels.h, 4, GL_RGBA, pixels.rgba.data());
}

unsigned create_texture_name() {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    return tex;
}

void delete_texture_name(unsigned texture) {
    const GLuint tex = texture;
    if (tex != 0) glDeleteTextures(1, &tex);
}

namespace {

void define_texture(int tex_w, int tex_h, GLint components, GLenum format, const void* pixels) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, components, tex_w, tex_h, 0, format, GL_UNSIGNED_BYTE, pixels);
}

}  // namespace

void BlitBuffer24ToTexture(unsigned texture, const unsigned char* rgb, int w, int h, int tex_w, int tex_h, bool define,
                           std::vector<unsigned char>& conversion) {
    if (w <= 0 || h <= 0 || w > tex_w || h > tex_h) return;
    const size_t row = static_cast<size_t>(w) * 3;
    conversion.resize(row * static_cast<size_t>(h));
    // GL counts rows from the bottom.
    for (int y = 0; y < h; ++y)
        std::memcpy(&conversion[row * static_cast<size_t>(h - 1 - y)], rgb + row * static_cast<size_t>(y), row);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (define) {
        // Black outside the frame, so that a sampler reaching past it shows nothing stray.
        const std::vector<unsigned char> black(static_cast<size_t>(tex_w) * static_cast<size_t>(tex_h) * 3, 0);
        define_texture(tex_w, tex_h, 3, GL_RGB, black.data());
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, tex_h - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, conversion.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void BlitRgbaBufferToTexture(unsigned texture, const unsigned char* rgba, int tex_w, int tex_h, bool define) {
    glBindTexture(GL_TEXTURE_2D, texture);
    if (define) define_texture(tex_w, tex_h, 4, GL_RGBA, rgba);
    else glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex_w, tex_h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void BlitBuffer24ToSurface(SDL_Surface* target, int x, int y, const unsigned char* rgb, int w, int h) {
    if (target == nullptr || w <= 0 || h <= 0) return;
    SurfacePtr frame(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgb), w, h, 24, w * 3, SDL_PIXELFORMAT_RGB24));
    if (!frame) return;
    SDL_Rect at{x, y, w, h};
    SDL_BlitSurface(frame.get(), nullptr, target, &at);
}

void set_image_texture(ImageState& img, int handle, unsigned texture) {
    if (handle < 0) return;
    if (img.TEXTURE_IMG.size() <= static_cast<size_t>(handle))
        img.TEXTURE_IMG.resize(static_cast<size_t>(handle) + 1, 0);
    img.TEXTURE_IMG[static_cast<size_t>(handle)] = texture;
}

void delete_image_texture(ImageState& img, int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= img.TEXTURE_IMG.size()) return;
    GLuint& tex = img.TEXTURE_IMG[static_cast<size_t>(handle)];
    if (tex != 0) glDeleteTextures(1, &tex);
    tex = 0;
}

}  // namespace runqrl::render

// Images: the textures of loaded IMG variables, making textures from image
// files and surfaces, and the movie frame that sprites of MOVIE variables show.
#pragma once
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

namespace runqrl::render {

// What a sprite needs from a movie's status record: its texture (-1 for
// none), the texture's power-of-two size (0 when unknown), the play status
// and the size of the frame inside the texture.
struct MovieFrame {
    int texture = -1;
    int texture_w = 0, texture_h = 0;
    int status = 0;
    int frame_w = 0, frame_h = 0;
};

struct ImageState {
    // Texture names of loaded images, by handle; filled by image loading.
    std::vector<unsigned> TEXTURE_IMG;
    // The movie subsystem installs this: the current frame of the movie
    // under a handle, false when it has none. Until it does, no movie shows.
    std::function<bool(int handle, MovieFrame&)> movie_frame;
    // Point size and line width of the 2D shapes (SET_POINT_SIZE).
    float qrlpointsize = 1;
};

// A movie frame is shown only while it names a texture and the movie plays
// (status 1 to 4, or 6).
bool frame_shown(const MovieFrame& frame);
// The frame the movie under `handle` shows now; false when it shows none
// (or no movie player is installed).
bool showing_frame(const ImageState& img, int handle, MovieFrame& frame);

// The smallest power of two >= n (1 for n <= 1), at most 2^30.
int power_of_two(int n);

// An image decoded for a texture: RGBA bytes, bottom row first.
struct TexturePixels {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

// The GL-free part of load_texture: decodes `source` (closed here) with
// SDL_image as the given type (see image_type), GIF data with our own
// decoder instead, refusing pictures beyond the size limits before anything
// is decoded when the header tells the size, after decoding otherwise. False
// with the error message (for `name`) in `error`: damaged, too large, not
// power-of-two sized, or out of memory.
bool decode_texture_pixels(SDL_RWops* source, const std::string& name, const std::string& type, TexturePixels& out,
                           std::string& error);

// A texture made from an image file: `name` opened, or `source` when given
// (which is closed; a pack's entry, typed by the entry's name). Returns the
// texture name, or 0 with the error message in `error`. Needs a GL context.
unsigned load_texture(const std::string& name, SDL_RWops* source, std::string& error);

// Movie frames: a texture name made before its first picture, and the copies
// of a frame into it. The texture's first copy defines it at tex_w x tex_h
// (`define`); later copies only replace texels. Either way the frame lands in
// the texture's top-left corner as the movie sprite samples it.
unsigned create_texture_name();
void delete_texture_name(unsigned texture);
// A w x h frame of RGB bytes, rows top first; `conversion` is kept between
// calls so that playing allocates nothing.
void BlitBuffer24ToTexture(unsigned texture, const unsigned char* rgb, int w, int h, int tex_w, int tex_h, bool define,
                           std::vector<unsigned char>& conversion);
// A whole tex_w x tex_h RGBA texture buffer, rows bottom first (as the
// decoders' texture buffers are).
void BlitRgbaBufferToTexture(unsigned texture, const unsigned char* rgba, int tex_w, int tex_h, bool define);
// A w x h frame of RGB bytes, rows top first, onto a surface at (x, y), clipped.
void BlitBuffer24ToSurface(SDL_Surface* target, int x, int y, const unsigned char* rgb, int w, int h);

// Stores a loaded image's texture under its handle, replacing nothing.
void set_image_texture(ImageState& img, int handle, unsigned texture);
// Deletes the texture under a handle, if any; the handle then holds none.
void delete_image_texture(ImageState& img, int handle);

}  // namespace runqrl::render

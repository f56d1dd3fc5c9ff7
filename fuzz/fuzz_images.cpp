// The PNG and JPEG decoders on arbitrary bytes, each into a surface and into
// the texture buffer that movies reuse; the GIF decoder; then the header reader
// and LOAD_IMG's decoding up to the texture upload, with and without the TGA type.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/decoders.h"
#include "render/gif.h"
#include "render/image.h"
#include "render/image_header.h"

using namespace runqrl::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ImageSource source = ImageSource::from_memory(data, size);
    for (auto* decode : {LoadPngInSurface, LoadJpegInSurface}) {
        if (SDL_Surface* s = decode(source)) SDL_FreeSurface(s);
    }
    for (auto* decode : {LoadPngInTextureBuffer, LoadJpegInTextureBuffer}) {
        int frame_w = -1, frame_h = -1, texture_w = -1, texture_h = -1;
        std::vector<unsigned char> buffer;
        decode(source, frame_w, frame_h, buffer, texture_w, texture_h);
    }
    if (SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size))) {
        std::string problem;
        if (SDL_Surface* s = LoadGifInSurface(rw, problem)) SDL_FreeSurface(s);
        SDL_RWclose(rw);
    }
    for (const char* type : {"", "tga"}) {
        // No source for no bytes: the decode step reports that itself.
        if (SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size))) {
            read_image_header(rw, type);
            SDL_RWclose(rw);
        }
        TexturePixels pixels;
        std::string error;
        decode_texture_pixels(SDL_RWFromConstMem(data, static_cast<int>(size)), "fuzz", type, pixels, error);
    }
    return 0;
}

// The PNG and JPEG decoders on arbitrary bytes, each into a surface and into
// the texture buffer that movies reuse.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/decoders.h"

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
    return 0;
}

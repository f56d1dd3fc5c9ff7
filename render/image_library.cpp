// The image library's functions, forwarded to the library opened on the
// first image load (see shared_library.h). A call the library cannot serve
// fails as the library's own failures do, with the reason as SDL's error.
#include <SDL_image.h>

#include "render/shared_library.h"

namespace {

runqrl::render::SharedLibrary& library() {
    static runqrl::render::SharedLibrary lib("libSDL2_image-2.0.so.0");
    return lib;
}

// Ownership of a stream handed over with freesrc is kept when nothing reads it.
SDL_Surface* closing(SDL_RWops* src, int freesrc) {
    if (src != nullptr && freesrc != 0) SDL_RWclose(src);
    return nullptr;
}

}  // namespace

#define IMAGE_FUNCTION(name) static auto* const f = library().function<decltype(name)>(#name)

SDL_Surface* IMG_Load_RW(SDL_RWops* src, int freesrc) {
    IMAGE_FUNCTION(IMG_Load_RW);
    return f != nullptr ? f(src, freesrc) : closing(src, freesrc);
}

SDL_Surface* IMG_LoadTyped_RW(SDL_RWops* src, int freesrc, const char* type) {
    IMAGE_FUNCTION(IMG_LoadTyped_RW);
    return f != nullptr ? f(src, freesrc, type) : closing(src, freesrc);
}

SDL_Surface* IMG_LoadGIF_RW(SDL_RWops* src) {
    IMAGE_FUNCTION(IMG_LoadGIF_RW);
    return f != nullptr ? f(src) : nullptr;
}

int IMG_SavePNG(SDL_Surface* surface, const char* file) {
    IMAGE_FUNCTION(IMG_SavePNG);
    return f != nullptr ? f(surface, file) : -1;
}

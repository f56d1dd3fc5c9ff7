// The program's own GIF decoder, so that no GIF bytes reach SDL_image's: the
// first image of a GIF87a or GIF89a file as an 8-bit palette surface.
#pragma once
#include <SDL.h>

#include <string>

namespace runqrl::render {

// The size of the file's first image, read from the source's position on (the
// position is left wherever reading stopped). False when the file ends before
// that image's data, or the image has no size or an LZW code size outside 2..8.
bool gif_first_image_size(SDL_RWops* source, long long& width, long long& height);

// A new 8-bit surface of the first image's size (its place on the logical
// screen is ignored) holding its palette indices: the local colour table, else
// the global one, else as many black entries as the screen descriptor names;
// later entries stay white. The last graphic control block that marks an index
// transparent makes it the colour key. Data that ends early decodes as far as
// it goes and leaves the rest at index 0. Null when the file is damaged or too
// large, with the reason (no "Error: " prefix) in `problem`. The source is read
// from its position on and not closed.
SDL_Surface* LoadGifInSurface(SDL_RWops* source, std::string& problem);

}  // namespace runqrl::render

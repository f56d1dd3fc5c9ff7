// The size an image file claims, read from its header before any decoder
// allocates for it, for the formats whose headers say it simply.
#pragma once
#include <SDL.h>

#include <string>

namespace runqrl::render {

struct ImageHeader {
    // Unknown: not a format sized here (decode, then check the result).
    // Sized: width and height are what the decoder will allocate for.
    // Damaged: a sized format whose header ends early or gives no usable size.
    enum Status { Unknown, Sized, Damaged };
    Status status = Unknown;
    const char* format = "";
    long long width = 0, height = 0;
};

// The type SDL_image's loading by name gives a file: the name after its last
// dot, "" when there is none.
std::string image_type(const std::string& name);

// Reads the header at the source's position and seeks back there. The format
// is told the way SDL_image tells it for the same type: by content, except
// TGA, which has no magic, goes by the type alone and then wins over content.
ImageHeader read_image_header(SDL_RWops* source, const std::string& type);

// Why a picture may not be decoded, as an error text without the "Error: "
// prefix; empty when it may. The header form reads and rewinds `source`.
std::string image_header_problem(SDL_RWops* source, const std::string& type);
std::string image_size_problem(long long width, long long height);

}  // namespace runqrl::render

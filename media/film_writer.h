// Making films: the packed form (pictures and music in one file) or the text
// form (a list of picture files), from PNG and JPEG pictures of one size.
#pragma once
#include <string>
#include <vector>

namespace runqrl::media {

struct FilmRecipe {
    std::vector<std::string> frames;  // picture files, in playing order
    int fps = 30;
    std::string music;  // a music file; empty for none
    bool text = false;  // the text form instead of the packed one
};

// The pictures the arguments name: a file as it is, a folder's PNG and JPEG
// pictures in name order. "" on success, else the message.
std::string collect_frames(const std::vector<std::string>& arguments, std::vector<std::string>& frames);

// Writes the film to `output`: "" on success, else the message (a picture
// that cannot be read, one whose size differs from the first, a music file
// that cannot be read, a film too large for the format, a write failure).
std::string write_film(const FilmRecipe& recipe, const std::string& output);

}  // namespace runqrl::media

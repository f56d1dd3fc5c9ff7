// runqrl-film: makes a FILM movie from PNG or JPEG pictures, with an
// optional music track.
//   runqrl-film [--fps N] [--music FILE] [--text] OUTPUT FRAME...
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "media/film_writer.h"

namespace {

// Also appended to messages for a missing value, an unknown option or too few files.
const char* const kUsage =
    "Usage: runqrl-film [--fps N] [--music FILE] [--text] OUTPUT FRAME...\n"
    "Writes a packed film (or, with --text, a text film naming the pictures)\n"
    "from PNG and JPEG pictures of one size, in the order given; a folder\n"
    "gives its pictures in name order.\n"
    "  --fps N       frames per second (default 30)\n"
    "  --music FILE  a music file played with the film\n"
    "  --text        write the text form\n";

// Returns 1 so callers can write return fail(...) as their exit.
int fail(const std::string& message) {
    std::cerr << "runqrl-film: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    runqrl::media::FilmRecipe recipe;
    std::vector<std::string> words(argv + 1, argv + argc);
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Help wins wherever it appears before an error, and exits 0 even after other options.
        if (w == "-h" || w == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (w == "--text") {
            recipe.text = true;
        } else if (w == "--fps" || w == "--music") {
            if (i + 1 >= words.size()) return fail(w + " needs a value\n" + kUsage);
            const std::string& value = words[++i];
            if (w == "--music") {
                recipe.music = value;
                // The music file is taken as given, skipping the number parsing below.
                continue;
            }
            char* end = nullptr;
            const long fps = std::strtol(value.c_str(), &end, 10);
            // Rejects an empty value, trailing text such as "30fps" and anything outside 1..1000,
            // so "0" fails and "60" sets 60 frames per second.
            if (end == value.c_str() || *end != 0 || fps < 1 || fps > 1000)
                return fail("--fps takes a whole number from 1 to 1000, not '" + value + "'");
            recipe.fps = static_cast<int>(fps);
        } else if (w.size() > 1 && w[0] == '-' && rest.empty()) {
            return fail("unknown option " + w + "\n" + kUsage);
        } else {
            rest.push_back(w);
        }
    }
    // The first file name is the output, so at least two are needed.
    if (rest.size() < 2) return fail(std::string("an output file and at least one frame are needed\n") + kUsage);
    const std::string output = rest[0];
    rest.erase(rest.begin());
    // An empty string means success; any other text is the error, and no film gets written.
    if (std::string e = runqrl::media::collect_frames(rest, recipe.frames); !e.empty()) return fail(e);
    if (std::string e = runqrl::media::write_film(recipe, output); !e.empty()) return fail(e);
    return 0;
}

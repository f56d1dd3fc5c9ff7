// Parameter fetches shared by the engine's command handlers: plain values,
// and the texture an IMG or MOVIE variable lends.
#pragma once
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/font.h"
#include "render/image.h"

namespace runqrl::render {

// The fetched parameters, indexed from 1 like mparam: as floats, as doubles
// with d(), or truncated toward zero with i() (out-of-range values as
// interp::to_int32 gives them).
struct Values {
    interp::Runtime& rt;
    float operator[](int k) const { return static_cast<float>(rt.scan.mparam[k]); }
    double d(int k) const { return rt.scan.mparam[k]; }
    int i(int k) const { return interp::to_int32(rt.scan.mparam[k]); }
};

// Checks the count and fetches n value parameters.
inline Values values(interp::Runtime& rt, int n) {
    interp::too_few_too_many(rt, n);
    interp::get_parameters(rt, n);
    return Values{rt};
}

// Checks the count and fetches n parameters of which the first m are output
// variables (read back with interp::store_target).
inline Values outputs_then_values(interp::Runtime& rt, int n, int m) {
    interp::too_few_too_many(rt, n);
    interp::get_different_parameters(rt, n, m);
    return Values{rt};
}

// What an IMG or MOVIE variable lends a command as its texture.
struct TextureSource {
    bool is_movie = false;
    // False for a loaded movie with no picture to show now: the command then
    // leaves everything as it was.
    bool shows = false;
    unsigned texture = 0;
    MovieFrame frame;  // a movie's frame, when it shows one
};

// The texture variable named by the next parameter. An IMG must hold a
// texture, a MOVIE must be loaded; otherwise the error is fatal, the MOVIE
// one spelling the kind as `movie_word` does ("movie" or "MOVIE"). A movie's
// picture comes from the movie player, so without one no movie shows anything.
TextureSource fetch_texture(interp::Runtime& rt, const char* movie_word = "movie");

// The font of the FONT variable named by the next parameter; fatal when the
// variable holds none.
const Font& fetch_font(interp::Runtime& rt);

}  // namespace runqrl::render

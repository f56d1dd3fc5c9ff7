// TrueType fonts pre-rendered into one texture per character, and text drawn
// with them: in 2D at a height in working units, or as a strip in the scene.
#pragma once
#include <SDL.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::render {

struct State;

// One character of a loaded font: its texture (0 when the font could not
// render it, and then it draws nothing and has no width), the glyph's
// rectangle in that texture, from = top left, and its width over its height.
struct Glyph {
    unsigned qrltexttex = 0;
    float fromx = 0, fromy = 0, tox = 0, toy = 0;
    float qrltexttex_p = 0;
};

// Indexed by the character's unsigned byte value.
using Font = std::array<Glyph, 256>;

constexpr int kDefaultFontDpi = 32;
// Point sizes are kept within this range: every font is 256 textures, and at
// 128 points those already take tens of megabytes.
constexpr int kMinFontDpi = 1, kMaxFontDpi = 128;

struct FontState {
    // Loaded fonts by handle; null where none is loaded.
    std::vector<std::unique_ptr<Font>> fonts;
    int qrlttfdpi = kDefaultFontDpi;  // point size fonts are rendered at when loaded
    // -1 left / top, 0 centre, 1 right / bottom; both become -1 when the display opens.
    int qrltexthorizalignstyle = 0, qrltextvertalignstyle = 0;
};

// Loads a font file (or `source`, which is then closed) at the current point
// size under `handle`, replacing nothing. "" on success, else the message.
// Needs a GL context.
std::string load_font(FontState& f, int handle, const std::string& path, SDL_RWops* source);
// Deletes the font under `handle`, if any.
void free_font(FontState& f, int handle);
// The font under `handle`, or null.
const Font* font_at(const FontState& f, int handle);

// The sum of height x width ratio over the characters.
double get_text_width(const Font& font, std::string_view text, double height);

// 2D text at (x, y) in working units, `height` high, placed by the alignment
// styles; nothing for an empty text or a height that is not positive and finite.
void draw_text(State& s, const Font& font, double x, double y, double height, std::string_view text);
// Text as a flat strip in the object's XY plane under the pending transform,
// hanging down from y = 0; nothing while the frame is skipped.
void text_plane(State& s, const Font& font, double height, std::string_view text);

// "LEFT", "CENTER", "RIGHT" / "TOP", "CENTER", "BOTTOM" in any case; false
// for another word, which changes nothing.
bool set_text_horizontal_alignment(FontState& f, std::string_view word);
bool set_text_vertical_alignment(FontState& f, std::string_view word);
// Truncated and kept within kMinFontDpi .. kMaxFontDpi.
void set_font_dpi(FontState& f, double n);

}  // namespace runqrl::render

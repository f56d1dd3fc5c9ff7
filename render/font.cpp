// Fonts as 256 glyph textures rendered with SDL_ttf, and the text drawn from
// them: a row of textured quads, one per character.
#include "render/font.h"

#include <GL/gl.h>
#include <SDL_ttf.h>

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/display.h"
#include "render/image.h"
#include "render/primitives.h"
#include "render/state.h"
#include "render/transform.h"

namespace runqrl::render {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct FontClose {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

bool file_exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// The glyph of byte `c`, or an empty glyph when the font cannot render it.
// The surface is copied into a power-of-two RGBA texture with a clear
// one-pixel border, so linear filtering never pulls in a neighbour's edge.
Glyph make_glyph(TTF_Font* font, unsigned char c) {
    // Byte 0 would be an empty text, which has no size; it renders as a space.
    const char text[2] = {c == 0 ? ' ' : static_cast<char>(c), '\0'};
    const SDL_Color white = {255, 255, 255, 255};
    SurfacePtr rendered(TTF_RenderText_Blended(font, text, white));
    if (!rendered || rendered->w <= 0 || rendered->h <= 0) return {};
    const int w = rendered->w, h = rendered->h;
    const int W = power_of_two(w + 2), H = power_of_two(h + 2);
    SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32));
    if (!canvas) {
        std::fprintf(stderr, "Couldn't create a memory surface for text '%s': %s\n", text, SDL_GetError());
        return {};
    }
    // A plain copy: blending onto the clear canvas would darken the edges.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(rendered.get(), &mode);
    SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_NONE);
    SDL_Rect at = {1, 1, w, h};
    const bool copied = SDL_BlitSurface(rendered.get(), nullptr, canvas.get(), &at) == 0;
    SDL_SetSurfaceBlendMode(rendered.get(), mode);
    if (!copied || SDL_LockSurface(canvas.get()) != 0) return {};

    Glyph g;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, canvas->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, canvas->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    SDL_UnlockSurface(canvas.get());
    g.qrltexttex = tex;
    // Rows go up top first, so the glyph's top is at the smaller t.
    g.fromx = 1.0f / static_cast<float>(W);
    g.fromy = 1.0f / static_cast<float>(H);
    g.tox = static_cast<float>(w + 1) / static_cast<float>(W);
    g.toy = static_cast<float>(h + 1) / static_cast<float>(H);
    g.qrltexttex_p = static_cast<float>(w) / static_cast<float>(h);
    return g;
}

// The quads of a text from the pen at x = 0, top edge at y = 0, `h` high,
// facing +z; `normal` is the z of the normal given to GL (0 for none).
void glyph_strip(const Font& font, std::string_view text, double h, float normal) {
    double px = 0;
    for (char ch : text) {
        const Glyph& g = font[static_cast<unsigned char>(ch)];
        const double w = h * g.qrltexttex_p;
        if (g.qrltexttex != 0) {
            glBindTexture(GL_TEXTURE_2D, g.qrltexttex);
            glBegin(GL_QUADS);
            if (normal != 0) glNormal3f(0, 0, normal);
            glTexCoord2f(g.fromx, g.toy);
            glVertex2d(px, -h);
            glTexCoord2f(g.tox, g.toy);
            glVertex2d(px + w, -h);
            glTexCoord2f(g.tox, g.fromy);
            glVertex2d(px + w, 0);
            glTexCoord2f(g.fromx, g.fromy);
            glVertex2d(px, 0);
            glEnd();
        }
        px += w;
    }
}

void push_identity_texture_matrix() {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void pop_texture_matrix() {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

bool usable_height(double h) { return h > 0 && std::isfinite(h); }

// A style outside -1 .. 1 places the text at the pen, unaligned.
bool known_styles(const FontState& f) {
    return f.qrltexthorizalignstyle >= -1 && f.qrltexthorizalignstyle <= 1 && f.qrltextvertalignstyle >= -1 &&
           f.qrltextvertalignstyle <= 1;
}

}  // namespace

std::string load_font(FontState& f, int handle, const std::string& path, SDL_RWops* source) {
    if (handle < 0) {
        if (source != nullptr) SDL_RWclose(source);
        return "Error: Couldn't load font: incorrect file format\n";
    }
    if (source == nullptr && !file_exists(path)) return "Error: Couldn't find the file '" + path + "'\n";
    std::unique_ptr<TTF_Font, FontClose> font(source != nullptr ? TTF_OpenFontRW(source, 1, f.qrlttfdpi)
                                                                : TTF_OpenFont(path.c_str(), f.qrlttfdpi));
    if (!font) return "Error: Couldn't load font: incorrect file format\n";
    auto glyphs = std::make_unique<Font>();
    for (size_t c = 0; c < glyphs->size(); ++c) (*glyphs)[c] = make_glyph(font.get(), static_cast<unsigned char>(c));
    if (static_cast<size_t>(handle) >= f.fonts.size()) f.fonts.resize(static_cast<size_t>(handle) + 1);
    free_font(f, handle);
    f.fonts[static_cast<size_t>(handle)] = std::move(glyphs);
    return "";
}

void free_font(FontState& f, int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= f.fonts.size()) return;
    std::unique_ptr<Font>& font = f.fonts[static_cast<size_t>(handle)];
    // Without a context the textures went with it.
    if (font && SDL_GL_GetCurrentContext() != nullptr)
        for (Glyph& g : *font)
            if (g.qrltexttex != 0) glDeleteTextures(1, &g.qrltexttex);
    font.reset();
}

const Font* font_at(const FontState& f, int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= f.fonts.size()) return nullptr;
    return f.fonts[static_cast<size_t>(handle)].get();
}

double get_text_width(const Font& font, std::string_view text, double height) {
    double w = 0;
    for (char ch : text) w += height * font[static_cast<unsigned char>(ch)].qrltexttex_p;
    return w;
}

void draw_text(State& s, const Font& font, double x, double y, double h, std::string_view text) {
    const DisplayState& d = s.display;
    if (d.qrlpixelsnapping == 1) {
        x = std::trunc(x);
        y = std::trunc(y);
        h = std::trunc(h);
    }
    if (s.pacing.qrl_can_draw == 0 || d.qrlopenglinit != 1) return;
    if (text.empty() || !usable_height(h) || !std::isfinite(x) || !std::isfinite(y)) return;
    enter_2d(s);
    flush_sprites(s);
    glEnable(GL_TEXTURE_2D);
    const ScopedMatrix matrix(s);
    const double W = get_text_width(font, text, h), H = d.qrlworkingheight;
    const FontState& f = s.font;
    if (known_styles(f)) {
        const double tx = x - W * (f.qrltexthorizalignstyle + 1) / 2;
        const double ty = H - y + h * (f.qrltextvertalignstyle + 1) / 2;
        glTranslated(tx, ty, 0);
    }
    push_identity_texture_matrix();
    glyph_strip(font, text, h, 0);
    glBindTexture(GL_TEXTURE_2D, s.material.qrlcurrenttexture);
    pop_texture_matrix();
}

void text_plane(State& s, const Font& font, double h, std::string_view text) {
    draw_object(s, [&] {
        if (text.empty() || !usable_height(h)) return;
        const FontState& f = s.font;
        const MaterialState& m = s.material;
        glEnable(GL_TEXTURE_2D);
        const ScopedMatrix local(s);
        if (known_styles(f))
            glTranslated(-get_text_width(font, text, h) * (f.qrltexthorizalignstyle + 1) / 2,
                         h * (f.qrltextvertalignstyle + 1) / 2, 0);
        push_identity_texture_matrix();
        // The quads wind counter-clockwise seen from +z: the back side is
        // the same strip with clockwise front faces.
        if (inside_pass(m)) {
            glFrontFace(GL_CW);
            glyph_strip(font, text, h, -1);
        }
        if (outside_pass(m)) {
            glFrontFace(GL_CCW);
            glyph_strip(font, text, h, 1);
        }
        glFrontFace(GL_CCW);
        pop_texture_matrix();
        if (s.display._qrlistex2d == 0) glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.qrlcurrenttexture);
    });
}

namespace {

bool set_style(int& style, std::string_view word, const char* before, const char* after) {
    const std::string w(word);
    if (strcasecmp(w.c_str(), before) == 0) style = -1;
    else if (strcasecmp(w.c_str(), "CENTER") == 0) style = 0;
    else if (strcasecmp(w.c_str(), after) == 0) style = 1;
    else return false;
    return true;
}

}  // namespace

bool set_text_horizontal_alignment(FontState& f, std::string_view word) {
    return set_style(f.qrltexthorizalignstyle, word, "LEFT", "RIGHT");
}

bool set_text_vertical_alignment(FontState& f, std::string_view word) {
    return set_style(f.qrltextvertalignstyle, word, "TOP", "BOTTOM");
}

void set_font_dpi(FontState& f, double n) {
    if (std::isnan(n)) return;
    f.qrlttfdpi = static_cast<int>(std::clamp(std::trunc(n), double{kMinFontDpi}, double{kMaxFontDpi}));
}

}  // namespace runqrl::render

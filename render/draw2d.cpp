// Sprites and 2D shapes on top of the 3D scene, in the 2D projection whose
// y axis points up: a working y becomes (working height - y).
#include "render/draw2d.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "render/display.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

// Snapping truncates toward zero, as INT conversion does.
void snap(const State& s, std::initializer_list<double*> values) {
    if (s.display.qrlpixelsnapping != 1) return;
    for (double* v : values) *v = std::trunc(*v);
}

double height(const State& s) { return s.display.qrlworkingheight; }

// The state every untextured shape draws in.
void shape_state(const State& s) {
    glDisable(GL_TEXTURE_2D);
    glPointSize(s.image.qrlpointsize);
    glLineWidth(s.image.qrlpointsize);
}

// The common start of every shape: 2D, no texture, the stored pen size.
bool begin_shape(State& s) {
    if (s.pacing.qrl_can_draw == 0 || s.display.qrlopenglinit != 1) return false;
    enter_2d(s);
    flush_2d_sprites(s);
    shape_state(s);
    return true;
}

// Whether 2D quads are queued now. A list being recorded must hold the
// drawing itself, so it gets each quad at once.
bool batching(const State& s) { return s.sprites.enabled && s.object.qrlbeginlist != 1; }

// The start of the filled shapes, which queue: the shape state then comes
// with the run they join.
bool begin_box(State& s) {
    if (s.pacing.qrl_can_draw == 0 || s.display.qrlopenglinit != 1) return false;
    enter_2d(s);
    if (!batching(s)) {
        flush_2d_sprites(s);
        shape_state(s);
    }
    return true;
}

void texture_matrix(float roll_s, float roll_t, float sx, float sy) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(roll_s, roll_t, 0);
    glScalef(sx, sy, 1);
    glMatrixMode(GL_MODELVIEW);
}

// A sprite at (x, y), w by h working units, turned by `angle`; s0..s1 and
// t0..t1 are the texture coordinates of its left/right and top/bottom edges,
// which its texture matrix (the roll, then the repeat sx, sy) takes further.
struct Quad {
    double x, y, w, h, angle;
    float s0, s1, t0, t1;
    float roll_s, roll_t, sx, sy;
};

// The batch that takes quads with this texture (untextured: none), after
// drawing one that holds others. A new run sets the GL state its quads
// share, as the first of them drawn on its own would.
SpriteBatch& batch_for(State& s, bool textured, unsigned texture) {
    SpriteBatch& b = s.sprites;
    if (!b.vertices.empty() && b.textured == textured && b.texture == texture) return b;
    flush_2d_sprites(s);
    b.textured = textured;
    b.texture = textured ? texture : 0;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &b.texture_w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &b.texture_h);
        b.texels_on_pixels = b.texture_w > 0 && b.texture_h > 0;
    } else {
        shape_state(s);
    }
    return b;
}

void push_vertex(std::vector<float>& v, float ts, float tt, double x, double y) {
    v.insert(v.end(), {ts, tt, static_cast<float>(x), static_cast<float>(y)});
}

// An untextured quad with corners (x0, y0) .. (x1, y1) in projection units.
void box(State& s, double x0, double y0, double x1, double y1) {
    if (batching(s)) {
        SpriteBatch& b = batch_for(s, false, 0);
        ++b.queued;
        std::vector<float>& v = b.vertices;
        push_vertex(v, 0, 0, x0, y0);
        push_vertex(v, 0, 0, x1, y0);
        push_vertex(v, 0, 0, x1, y1);
        push_vertex(v, 0, 0, x0, y1);
        return;
    }
    glBegin(GL_QUADS);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
}

// The sprite drawn at once: its texture matrix, its transform about its
// centre and one glBegin/glEnd.
void draw_quad(State& s, unsigned texture, const Quad& q) {
    texture_matrix(q.roll_s, q.roll_t, q.sx, q.sy);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushMatrix();
    glTranslated(q.x + q.w / 2, height(s) - q.y - q.h / 2, 0);
    glRotated(-q.angle, 0, 0, 1);
    glTranslated(-q.w / 2, q.h / 2, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(q.s0, q.t0);
    glVertex2d(0, 0);
    glTexCoord2f(q.s1, q.t0);
    glVertex2d(q.w, 0);
    glTexCoord2f(q.s1, q.t1);
    glVertex2d(q.w, -q.h);
    glTexCoord2f(q.s0, q.t1);
    glVertex2d(0, -q.h);
    glEnd();
    glPopMatrix();
}

// Whether a queued quad's edge from coordinate c0 to c1 across `pixels`
// whole window pixels (exact_when_queued) takes one texel of `texels` a
// pixel, with c0 on a texel's edge: each pixel's centre then samples a
// texel's centre. The products are exact in double.
bool texels_on_pixels(float c0, float c1, double pixels, int texels) {
    const double from = static_cast<double>(c0) * texels;
    const double span = std::fabs(static_cast<double>(c1) - c0) * texels;
    return span == pixels && std::trunc(from) == from;
}

// The same sprite, unturned, queued: texture coordinates through its
// texture matrix and corners placed here, so that the run needs neither.
void queue_quad(State& s, unsigned texture, const Quad& q) {
    SpriteBatch& b = batch_for(s, true, texture);
    ++b.queued;
    const double left = q.x, right = q.x + q.w, top = height(s) - q.y, bottom = top - q.h;
    const float s0 = q.sx * q.s0 + q.roll_s, s1 = q.sx * q.s1 + q.roll_s;
    const float t0 = q.sy * q.t0 + q.roll_t, t1 = q.sy * q.t1 + q.roll_t;
    b.texels_on_pixels = b.texels_on_pixels && texels_on_pixels(s0, s1, (right - left) * b.scale_x, b.texture_w) &&
                         texels_on_pixels(t0, t1, (top - bottom) * b.scale_y, b.texture_h);
    // The corners in the order draw_quad sends them.
    push_vertex(b.vertices, s0, t0, left, top);
    push_vertex(b.vertices, s1, t0, right, top);
    push_vertex(b.vertices, s1, t1, right, bottom);
    push_vertex(b.vertices, s0, t1, left, bottom);
    b.roll_s = q.roll_s;
    b.roll_t = q.roll_t;
    b.repeat_s = q.sx;
    b.repeat_t = q.sy;
    b.last_s = q.s0;
    b.last_t = q.t1;
}

// Whether a queued sprite is sure to cover the same pixels with the same
// texel weights as draw_quad's. GL composes the sprite's transform and its
// corners in single precision, in an order a queued corner cannot follow, so
// the two can land a rounding apart. That is harmless where the sprite has
// whole working coordinates and its corners lie on whole window pixels under
// the plain 2D view: every step is then exact or a rounding far from any
// step of the rasteriser or the texture sampler. A turned sprite, or one at a
// fraction of a unit or a pixel (snapping off, an uneven working scale), can
// differ by a level here and there, so it is drawn at once, and so is every
// sprite while the global viewport is not the window's size (an aspect
// ratio's bars, SET_GLOBAL_VIEWPORT): projection units are then not window
// pixels, and the roundings of the two ways part. The texture
// coordinates need the repeat times each edge's coordinate to be exact in
// single precision (as for an image's 0 and 1): the texture matrix may add
// the roll to it in one fused step.
bool exact_when_queued(const State& s, const Quad& q) {
    const SpriteBatch& b = s.sprites;
    const DisplayState& d = s.display;
    if (q.angle != 0 || !b.plain_view || d.qrlglobalviewportw != d.qrlwindowwidth ||
        d.qrlglobalviewporth != d.qrlwindowheight)
        return false;
    auto whole = [](double v) { return std::trunc(v) == v && std::fabs(v) < (1 << 22); };
    auto exact = [](float repeat, float c) {
        const double product = static_cast<double>(repeat) * c;
        return static_cast<double>(static_cast<float>(product)) == product;
    };
    const double top = height(s) - q.y, right = q.x + q.w, bottom = top - q.h;
    return whole(q.x) && whole(q.y) && whole(q.w) && whole(q.h) && whole(q.x * b.scale_x) && whole(right * b.scale_x) &&
           whole(top * b.scale_y) && whole(bottom * b.scale_y) && exact(q.sx, q.s0) && exact(q.sx, q.s1) &&
           exact(q.sy, q.t0) && exact(q.sy, q.t1);
}

void sprite(State& s, unsigned texture, const Quad& q) {
    enter_2d(s);
    if (batching(s) && exact_when_queued(s, q)) {
        queue_quad(s, texture, q);
        return;
    }
    flush_2d_sprites(s);
    draw_quad(s, texture, q);
}

void disc(State& s, double x, double y, double r, GLenum style) {
    snap(s, {&x, &y, &r});
    if (!std::isfinite(r) || !std::isfinite(x) || !std::isfinite(y)) return;
    if (!begin_shape(s)) return;
    // GLU needs a few slices; a vast radius must not cost millions of them.
    const int slices = static_cast<int>(std::clamp(std::trunc(r * 0.3 + 15), 3.0, 4096.0));
    GLUquadric* q = gluNewQuadric();
    if (q == nullptr) return;
    gluQuadricDrawStyle(q, style);
    glPushMatrix();
    glTranslated(x, height(s) - y, 0);
    gluDisk(q, 0, r, slices, 1);
    glPopMatrix();
    gluDeleteQuadric(q);
}

}  // namespace

void rotate_scaled_img(State& s, unsigned texture, double x, double y, double w, double h, double angle, int fx,
                       int fy) {
    snap(s, {&x, &y, &w, &h, &angle});
    if (s.pacing.qrl_can_draw == 0) return;
    const MaterialState& m = s.material;
    // Rows are stored bottom first and wrap: t from 0 down to -1 runs from
    // the image's top to its bottom.
    sprite(s, texture,
           {x, y, w, h, angle, 0, 1, 0, -1, m.qrltexrollx, -m.qrltexrolly,
            static_cast<float>(fx) * std::fabs(m.qrltexrepeatx), static_cast<float>(fy) * std::fabs(m.qrltexrepeaty)});
}

void rotate_scaled_movie(State& s, const MovieFrame& movie, double x, double y, double w, double h, double angle,
                         int fx, int fy) {
    snap(s, {&x, &y, &w, &h, &angle});
    if (s.pacing.qrl_can_draw == 0) return;
    if (!frame_shown(movie)) return;
    const MaterialState& m = s.material;
    const float es =
        movie.texture_w == 0 ? 1.0f : static_cast<float>(movie.frame_w) / static_cast<float>(movie.texture_w);
    const float et =
        movie.texture_h == 0 ? 1.0f : static_cast<float>(movie.frame_h) / static_cast<float>(movie.texture_h);
    float s0 = 0, s1 = es, t0 = 0, t1 = -et;
    if (fx < 0) std::swap(s0, s1);
    if (fy < 0) std::swap(t0, t1);
    // Only the frame's corner of the texture may be sampled, so the repeat
    // cannot mirror here; the coordinates swap instead.
    sprite(s, static_cast<unsigned>(movie.texture),
           {x, y, w, h, angle, s0, s1, t0, t1, m.qrltexrollx, -m.qrltexrolly, std::fabs(m.qrltexrepeatx),
            std::fabs(m.qrltexrepeaty)});
}

// Points and lines pass through the centres of the cells they name: a
// vertex on a cell's corner would light the neighbour above or to the left.
constexpr double kCentre = 0.5;

void draw_pointer(State& s, const PointerImage& p) {
    enter_2d(s);
    flush_2d_sprites(s);
    show_pointer(false);
    glColor4f(p.r, p.g, p.b, p.a);
    if (s.pacing.qrl_can_draw == 0) return;
    rotate_scaled_img(s, p.texture, p.x, p.y, p.w, p.h, 0, 1, 1);
}

void point(State& s, double x, double y) {
    snap(s, {&x, &y});
    if (!begin_shape(s)) return;
    glBegin(GL_POINTS);
    glVertex2d(x + kCentre, height(s) - y - kCentre);
    glEnd();
}

void line(State& s, double x1, double y1, double x2, double y2) {
    snap(s, {&x1, &y1, &x2, &y2});
    if (!begin_shape(s)) return;
    const double H = height(s) - kCentre;
    glBegin(GL_LINES);
    glVertex2d(x1 + kCentre, H - y1);
    glVertex2d(x2 + kCentre, H - y2);
    glEnd();
}

void rectangle(State& s, double x, double y, double w, double h) {
    snap(s, {&x, &y, &w, &h});
    if (!begin_box(s)) return;
    // Bars of the pen's width centred on the border cells: columns x ..
    // x+w-1 and rows y .. y+h-1, the cells a RECTFILL of the same size
    // covers. Filled bars, unlike lines through cell centres, light every
    // corner on every rasteriser, and no cell twice (which would show
    // with opacity).
    const double t = s.image.qrlpointsize > 0 ? s.image.qrlpointsize : 1, half = t / 2;
    const double left = x + kCentre, right = x + w - kCentre;
    const double top = height(s) - y - kCentre, bottom = height(s) - y - h + kCentre;
    auto bar = [&s](double x0, double y0, double x1, double y1) {
        if (x1 > x0 && y1 > y0) box(s, x0, y0, x1, y1);
    };
    bar(left - half, top - half, right + half, top + half);
    if (bottom < top) bar(left - half, bottom - half, right + half, bottom + half);
    bar(left - half, bottom + half, left + half, top - half);
    if (left < right) bar(right - half, bottom + half, right + half, top - half);
}

void rectfill(State& s, double x, double y, double w, double h) {
    snap(s, {&x, &y, &w, &h});
    if (!begin_box(s)) return;
    const double H = height(s);
    box(s, x, H - y - h, x + w, H - y);
}

void circle(State& s, double x, double y, double r) { disc(s, x, y, r, GLU_SILHOUETTE); }

void circlefill(State& s, double x, double y, double r) { disc(s, x, y, r, GLU_FILL); }

void set_point_size(State& s, double n) {
    s.image.qrlpointsize = static_cast<float>(n);
    if (s.display.qrlopenglinit != 1) return;
    flush_sprites(s);
    glPointSize(s.image.qrlpointsize);
    glLineWidth(s.image.qrlpointsize);
}

namespace {

// Whether the current colour is opaque white, which MODULATE multiplies
// every texel by without changing it.
bool white_colour() {
    GLfloat c[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, c);
    return c[0] == 1 && c[1] == 1 && c[2] == 1 && c[3] == 1;
}

// Whether a fragment of alpha 0 leaves the target as it was: blending adds
// the source times its alpha to the target times 1 - alpha (the usual
// blend) or times 1 (the additive glow). Other blend modes let the source's
// colour scale the target, so such a fragment still shows there.
bool clear_fragments_invisible() {
    if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_ALPHA_TEST)) return false;
    GLint source = 0, target = 0, equation = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &target);
    glGetIntegerv(GL_BLEND_EQUATION, &equation);
    return source == GL_SRC_ALPHA && (target == GL_ONE_MINUS_SRC_ALPHA || target == GL_ONE) && equation == GL_FUNC_ADD;
}

}  // namespace

void draw_sprite_batch(SpriteBatch& b) {
    constexpr GLsizei kStride = 4 * sizeof(float);
    const float* v = b.vertices.data();
    // Under opaque white, REPLACE gives MODULATE's picture to the bit, and
    // llvmpipe's fragment code for it runs about a fifth fewer instructions
    // (that code is the bulk of a sprite's cost there); the engine's own
    // state stays MODULATE.
    const bool replace = b.textured && white_colour();
    // Where blending leaves them invisible, the alpha test drops the
    // sprites' clear texels before blending, and llvmpipe skips the blocks
    // of pixels where all are clear: another tenth of those instructions
    // for a sprite with clear borders.
    const bool skip_clear = b.textured && clear_fragments_invisible();
    if (b.textured) {
        // The coordinates went through each sprite's texture matrix already.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, kStride, v);
        if (replace) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        if (skip_clear) {
            glAlphaFunc(GL_GREATER, 0);
            glEnable(GL_ALPHA_TEST);
        }
    }
    const size_t quads = b.vertices.size() / 16;
    for (auto k = static_cast<unsigned>(b.triangles.size() / 6); k < quads; ++k)
        b.triangles.insert(b.triangles.end(), {4 * k, 4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3});
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, kStride, v + 2);
    GLint min_filter = 0, mag_filter = 0;
    const bool nearest = b.textured && b.texels_on_pixels;
    if (nearest) {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * quads), GL_UNSIGNED_INT, b.triangles.data());
    if (nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (b.textured) {
        if (replace) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        if (skip_clear) glDisable(GL_ALPHA_TEST);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        texture_matrix(b.roll_s, b.roll_t, b.repeat_s, b.repeat_t);
        glTexCoord2f(b.last_s, b.last_t);
    }
    b.vertices.clear();
}

}  // namespace runqrl::render

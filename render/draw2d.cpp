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

// The common start of every shape: 2D, no texture, the stored pen size.
bool begin_shape(State& s) {
    if (s.pacing.qrl_can_draw == 0 || s.display.qrlopenglinit != 1) return false;
    enter_2d(s);
    glDisable(GL_TEXTURE_2D);
    glPointSize(s.image.qrlpointsize);
    glLineWidth(s.image.qrlpointsize);
    return true;
}

void texture_matrix(const MaterialState& m, float sx, float sy) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(m.qrltexrollx, -m.qrltexrolly, 0);
    glScalef(sx, sy, 1);
    glMatrixMode(GL_MODELVIEW);
}

// One textured quad for the sprite at (x, y) in working units; s0..s1 and
// t0..t1 are the texture coordinates of its left/right and top/bottom edges.
void sprite_quad(State& s, unsigned texture, double x, double y, double w, double h, double angle, float s0, float s1,
                 float t0, float t1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushMatrix();
    glTranslated(x + w / 2, height(s) - y - h / 2, 0);
    glRotated(-angle, 0, 0, 1);
    glTranslated(-w / 2, h / 2, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2d(0, 0);
    glTexCoord2f(s1, t0);
    glVertex2d(w, 0);
    glTexCoord2f(s1, t1);
    glVertex2d(w, -h);
    glTexCoord2f(s0, t1);
    glVertex2d(0, -h);
    glEnd();
    glPopMatrix();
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
    enter_2d(s);
    const MaterialState& m = s.material;
    texture_matrix(m, static_cast<float>(fx) * std::fabs(m.qrltexrepeatx),
                   static_cast<float>(fy) * std::fabs(m.qrltexrepeaty));
    // Rows are stored bottom first and wrap: t from 0 down to -1 runs from
    // the image's top to its bottom.
    sprite_quad(s, texture, x, y, w, h, angle, 0, 1, 0, -1);
}

void rotate_scaled_movie(State& s, const MovieFrame& movie, double x, double y, double w, double h, double angle,
                         int fx, int fy) {
    snap(s, {&x, &y, &w, &h, &angle});
    if (s.pacing.qrl_can_draw == 0) return;
    if (!frame_shown(movie)) return;
    enter_2d(s);
    const MaterialState& m = s.material;
    // Only the frame's corner of the texture may be sampled, so the repeat
    // cannot mirror here; the coordinates swap instead.
    texture_matrix(m, std::fabs(m.qrltexrepeatx), std::fabs(m.qrltexrepeaty));
    const float es =
        movie.texture_w == 0 ? 1.0f : static_cast<float>(movie.frame_w) / static_cast<float>(movie.texture_w);
    const float et =
        movie.texture_h == 0 ? 1.0f : static_cast<float>(movie.frame_h) / static_cast<float>(movie.texture_h);
    float s0 = 0, s1 = es, t0 = 0, t1 = -et;
    if (fx < 0) std::swap(s0, s1);
    if (fy < 0) std::swap(t0, t1);
    sprite_quad(s, static_cast<unsigned>(movie.texture), x, y, w, h, angle, s0, s1, t0, t1);
}

// Points and lines pass through the centres of the cells they name: a
// vertex on a cell's corner would light the neighbour above or to the left.
constexpr double kCentre = 0.5;

void draw_pointer(State& s, const PointerImage& p) {
    enter_2d(s);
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
    if (!begin_shape(s)) return;
    // Bars of the pen's width centred on the border cells: columns x ..
    // x+w-1 and rows y .. y+h-1, the cells a RECTFILL of the same size
    // covers. Filled bars, unlike lines through cell centres, light every
    // corner on every rasteriser, and no cell twice (which would show
    // with opacity).
    const double t = s.image.qrlpointsize > 0 ? s.image.qrlpointsize : 1, half = t / 2;
    const double left = x + kCentre, right = x + w - kCentre;
    const double top = height(s) - y - kCentre, bottom = height(s) - y - h + kCentre;
    auto bar = [](double x0, double y0, double x1, double y1) {
        if (x1 <= x0 || y1 <= y0) return;
        glVertex2d(x0, y0);
        glVertex2d(x1, y0);
        glVertex2d(x1, y1);
        glVertex2d(x0, y1);
    };
    glBegin(GL_QUADS);
    bar(left - half, top - half, right + half, top + half);
    if (bottom < top) bar(left - half, bottom - half, right + half, bottom + half);
    bar(left - half, bottom + half, left + half, top - half);
    if (left < right) bar(right - half, bottom + half, right + half, top - half);
    glEnd();
}

void rectfill(State& s, double x, double y, double w, double h) {
    snap(s, {&x, &y, &w, &h});
    if (!begin_shape(s)) return;
    const double H = height(s);
    glBegin(GL_QUADS);
    glVertex2d(x, H - y - h);
    glVertex2d(x + w, H - y - h);
    glVertex2d(x + w, H - y);
    glVertex2d(x, H - y);
    glEnd();
}

void circle(State& s, double x, double y, double r) { disc(s, x, y, r, GLU_SILHOUETTE); }

void circlefill(State& s, double x, double y, double r) { disc(s, x, y, r, GLU_FILL); }

void set_point_size(State& s, double n) {
    s.image.qrlpointsize = static_cast<float>(n);
    if (s.display.qrlopenglinit != 1) return;
    glPointSize(s.image.qrlpointsize);
    glLineWidth(s.image.qrlpointsize);
}

}  // namespace runqrl::render

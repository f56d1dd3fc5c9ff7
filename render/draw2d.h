// 2D drawing in working coordinates (top-left origin): sprites of image and
// movie textures, points, lines, rectangles and circles. Each draws nothing
// while the frame is skipped, and snaps to whole units when snapping is on.
#pragma once
#include <vector>

#include "render/display.h"
#include "render/image.h"

namespace runqrl::render {

struct State;

// Consecutive 2D quads (sprites, filled and outlined boxes) that share a
// texture, or share having none, wait here and reach GL as one vertex array:
// one call per run instead of one per quad. A run ends when the texture
// changes and before any other GL call of the engine (flush_sprites), so GL
// sees the same state for each quad as when it was queued, and the picture
// is the one drawing each quad at once would give.
struct SpriteBatch {
    // Off, every quad is drawn at once on its own, as a transform and one
    // glBegin/glEnd; the engine's tests compare the two pictures.
    bool enabled = true;
    // The model-view matrix is the one entering 2D set: the working scale
    // (scale_x, scale_y) and nothing else. Sprites queue only then; see
    // exact_when_queued in draw2d.cpp.
    bool plain_view = false;
    float scale_x = 1, scale_y = 1;
    bool textured = false;
    unsigned texture = 0;
    // The texture's size in texels, and whether every quad of the run so
    // far puts one texel on one window pixel with each pixel's centre on a
    // texel's centre. There the linear filter takes all of one texel, so
    // the run is drawn with the nearest one: the same picture, and llvmpipe
    // fetches one texel a pixel instead of four.
    int texture_w = 0, texture_h = 0;
    bool texels_on_pixels = false;
    // Per vertex s, t, x, y: texture coordinates already through the
    // sprite's texture matrix, positions in the current model-view space.
    std::vector<float> vertices;
    // Two triangles per quad over its corners (0, 1, 2) and (0, 2, 3), the
    // split llvmpipe makes of a GL_QUADS array itself: the same triangles,
    // without the driver's pass that splits them. Grown as runs grow.
    std::vector<unsigned> triangles;
    // What the last sprite would have left behind: its texture matrix (roll,
    // then repeat) and the current texture coordinate.
    float roll_s = 0, roll_t = 0, repeat_s = 1, repeat_t = 1;
    float last_s = 0, last_t = 0;
    // Quads queued so far, for the tests and the benchmarks.
    unsigned long queued = 0;
};

// Draws the queued quads (see SpriteBatch); state.h has the cheap check
// flush_sprites that every GL user of the engine calls first.
void draw_sprite_batch(SpriteBatch& b);

// A texture as a w x h sprite at (x, y), turned `angle` degrees clockwise
// about its centre; fx, fy = -1 mirror it horizontally, vertically.
void rotate_scaled_img(State& s, unsigned texture, double x, double y, double w, double h, double angle, int fx,
                       int fy);
// The same for a movie's current frame, which covers only part of its
// texture; nothing is drawn while the movie has no picture to show.
void rotate_scaled_movie(State& s, const MovieFrame& movie, double x, double y, double w, double h, double angle,
                         int fx, int fy);

// RENDER's first step when input has a pointer image: the image in 2D, with
// the system cursor hidden.
void draw_pointer(State& s, const PointerImage& p);

void point(State& s, double x, double y);
void line(State& s, double x1, double y1, double x2, double y2);
void rectangle(State& s, double x, double y, double w, double h);
void rectfill(State& s, double x, double y, double w, double h);
void circle(State& s, double x, double y, double r);
void circlefill(State& s, double x, double y, double r);
void set_point_size(State& s, double n);

}  // namespace runqrl::render

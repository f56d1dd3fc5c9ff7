// 2D drawing in working coordinates (top-left origin): sprites of image and
// movie textures, points, lines, rectangles and circles. Each draws nothing
// while the frame is skipped, and snaps to whole units when snapping is on.
#pragma once
#include "render/display.h"
#include "render/image.h"

namespace runqrl::render {

struct State;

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

// The rendering engine's state: one record the runtime owns, grouped by
// what each part of the engine keeps.
#pragma once
#include "render/camera.h"
#include "render/display.h"
#include "render/font.h"
#include "render/image.h"
#include "render/material.h"
#include "render/pacing.h"
#include "render/primitives.h"
#include "render/transform.h"

namespace runqrl::render {

struct State {
    DisplayState display;
    MaterialState material;
    ImageState image;
    FontState font;
    PacingState pacing;
    CameraState camera;
    TransformState object;
    // Tessellations of the solids, kept between frames.
    GeometryCache geometry;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();  // closes the window and its context
};

}  // namespace runqrl::render

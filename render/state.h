// The rendering engine's state: one record the runtime owns, grouped by
// what each part of the engine keeps.
#pragma once
#include "render/camera.h"
#include "render/display.h"
#include "render/effects.h"
#include "render/font.h"
#include "render/image.h"
#include "render/material.h"
#include "render/pacing.h"
#include "render/primitives.h"
#include "render/transform.h"
#include "render/zones.h"

namespace runqrl::render {

struct State {
    DisplayState display;
    MaterialState material;
    ImageState image;
    FontState font;
    PacingState pacing;
    CameraState camera;
    TransformState object;
    ZoneState zones;
    EffectsState effects;
    // Tessellations of the solids, kept between frames.
    GeometryCache geometry;

    State();  // joins the camera and object moves to the zones
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();  // closes the window and its context
};

}  // namespace runqrl::render

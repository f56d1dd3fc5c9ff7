// The rendering engine's state: one record the runtime owns, grouped by
// what each part of the engine keeps.
#pragma once
#include "render/camera.h"
#include "render/display.h"
#include "render/draw2d.h"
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
    // 2D quads waiting to be drawn together.
    SpriteBatch sprites;

    State();  // joins the camera and object moves to the zones
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();  // closes the window and its context
};

// Draws the 2D quads still queued. Every engine function that talks to GL
// calls this first: whatever it does may change the state they were queued
// under, read the frame, or draw what must lie on top of them.
// It also does a depth clear that CLEAR left pending, since what follows may
// draw with depth testing.
inline void flush_sprites(State& s) {
    if (!s.sprites.vertices.empty()) draw_sprite_batch(s.sprites);
    if (s.display.depth_clear_pending) clear_pending_depth(s);
}

// Only the quads, leaving a pending depth clear pending: for the steps that
// draw nothing after (CLEAR, whose own depth clear supersedes it, and
// RENDER) or that turn depth testing off before anything draws (entering
// 2D).
inline void draw_queued_sprites(State& s) {
    if (!s.sprites.vertices.empty()) draw_sprite_batch(s.sprites);
}

}  // namespace runqrl::render

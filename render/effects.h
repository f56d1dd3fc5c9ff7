// Screen effects and picking: light glow and fake motion blur drawn from a
// copy of the frame, rain of camera-facing drops, and the selection pass
// that finds the object under a point.
#pragma once
#include <array>
#include <functional>
#include <random>

namespace runqrl::render {

struct State;

// The drop arrays' capacity; larger counts are clamped to it.
constexpr int kMaxRaindrops = 1000;
// Copies beyond this many add less than half a level to an 8-bit channel
// (the glow's alpha is 0.25 / i, the blur's 1 / (i + 1)), so a larger count
// would only cost time.
constexpr int kMaxEffectCopies = 512;
constexpr int kSelectBufferSize = 512;

struct EffectsState {
    // The motion blur's centre in working coordinates; the display sets it
    // to the middle when it opens.
    float qrl_fake_mblur_center_x = 0, qrl_fake_mblur_center_y = 0;

    std::array<double, kMaxRaindrops> raindropx{}, raindropy{}, raindropz{};
    int qrlraindropsnumber = 100;
    double dropw = 0.02, droph = 0.15;
    double qrlwindforce_x = 0, qrlwindforce_z = 0;
    double qrlrainwidth = 0, qrlraindepth = 0;
    int calculated = 0;  // drops laid out: 1 for falling rain, -1 for rising, 0 not yet
    std::minstd_rand rain_random;

    int qrlisselecting = 0;
    int qrlselection_x = 0, qrlselection_y = 0;  // working coordinates
    float qrlselectionsize_x = 1, qrlselectionsize_y = 1;
    int qrlselectioncond = 0;  // the pass runs only while this is non-zero
    // Writes a hit's id into the script's variable (the command layer's
    // stand-in for the targets qrlselectionvar and qrlselectionvarf).
    std::function<void(int)> write_hit;
    int qrlid = 0;  // the name every primitive drawn from now on reports
    double smallestz = 1000;
    float qrlsmallestz = 0;
    std::array<unsigned, kSelectBufferSize> selectBuf{};
};

// Copies the global viewport of the frame buffer into the effect texture.
void render_to_fb_tex(State& s);
// The effect texture on the working rectangle (x, y, w, h), turned -angle
// degrees about the point (cx, cy) given relative to the working size, in
// white with opacity alpha. Needs 2D mode.
void draw_rotated_fb_tex_around(State& s, double x, double y, double w, double h, double cx, double cy, double angle,
                                double alpha);

// Each returns the number of copies drawn (0 while the frame is skipped or
// before the display opens).
int apply_light_glow(State& s, int n, double size);
int apply_fake_motion_blur(State& s, int n, double dx, double dy, double scale, double angle);
void set_fake_motion_blur_center(State& s, double x, double y);

// Moves and draws the drops in a box width by depth centred on the object
// position; returns how many were drawn.
int rain(State& s, unsigned texture, double width, double depth, double height, double speed);
void set_raindrop_size(EffectsState& e, double w, double h);
// Clamped to 0 .. kMaxRaindrops.
void set_raindrops_number(EffectsState& e, double n);
void set_wind_force(EffectsState& e, double x, double z);

// Arms picking at working point (x, y); hits go to `write_hit` while
// `condition` is non-zero.
void enable_selection(EffectsState& e, int x, int y, int condition, std::function<void(int)> write_hit);
void disable_selection(EffectsState& e);
void set_selection_size(EffectsState& e, double w, double h);
void set_selection_id(EffectsState& e, int id);
// The hit records of one selection pass: the nearest wins, the later among
// equals; its name goes to the script's variable.
void process_hits(EffectsState& e, int count, const unsigned* buffer, int buffer_size);
// Renders `draw` once more in selection mode when picking is armed; called
// inside the object's own matrix push, under its transform.
void selection_pass(State& s, const std::function<void()>& draw);

}  // namespace runqrl::render

// Screen effects and picking: frame copies drawn back for glow and blur,
// rain, and the selection pass with its hit records.
#include "render/effects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/state.h"

namespace runqrl::render {

namespace {

bool can_draw(const State& s) { return s.display.qrlopenglinit == 1 && s.pacing.qrl_can_draw != 0; }

bool finite(double v) { return std::isfinite(v); }

// A box side as a whole count of units for the drop layout: at least 1, and
// a size beyond any int stays at the int range.
int layout_span(double v, int lowest) {
    if (!finite(v) || v < lowest) return lowest;
    return static_cast<int>(std::min(v, static_cast<double>(std::numeric_limits<int>::max())));
}

// A whole part below `span` plus hundredths.
double random_in(EffectsState& e, int span) {
    const unsigned whole = static_cast<unsigned>(e.rain_random()) % static_cast<unsigned>(span);
    return whole + static_cast<double>(e.rain_random() % 100) / 100.0;
}

double random_hundredths(EffectsState& e) { return static_cast<double>(e.rain_random() % 100) / 100.0; }

void respawn(EffectsState& e, int i, int width, int depth) {
    e.raindropy[i] = 0;
    e.raindropx[i] = random_in(e, width);
    e.raindropz[i] = random_in(e, depth);
}

// Drops wait above the visible band (falling) or below it (rising) and
// enter it one by one.
void lay_out(EffectsState& e, int width, int depth, int height, bool falling) {
    for (int i = 0; i < e.qrlraindropsnumber; ++i) {
        e.raindropx[i] = random_in(e, width);
        e.raindropz[i] = random_in(e, depth);
        const double y = height > 0 ? random_in(e, height) : random_hundredths(e);
        e.raindropy[i] = falling ? y : -y;
    }
    e.calculated = falling ? 1 : -1;
}

void lookplane(const State& s, double x, double y, double z, double w, double h) {
    if (!finite(x) || !finite(y) || !finite(z)) return;
    const EffectsState& e = s.effects;
    const TransformState& o = s.object;
    const QrlCamera& cam = s.camera.qrlcamera;
    const float angle = calc_look_2d(static_cast<float>(x - e.qrlrainwidth / 2 + o.qrlcursorx),
                                     static_cast<float>(z - e.qrlraindepth / 2 + o.qrlcursorz), cam.x, cam.z) -
                        o.qrlroty;
    glPushMatrix();
    glTranslated(x, y, z);
    glRotatef(angle, 0, 1, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(-w / 2, -h / 2);
    glTexCoord2f(1, 0);
    glVertex2d(w / 2, -h / 2);
    glTexCoord2f(1, 1);
    glVertex2d(w / 2, h / 2);
    glTexCoord2f(0, 1);
    glVertex2d(-w / 2, h / 2);
    glEnd();
    glPopMatrix();
}

// What 2D drawing leaves behind after an effect drew inside 2D mode it did
// not enter itself.
void restore_2d_drawing(State& s, bool texturing) {
    if (!texturing) glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.material.qrlcurrenttexture);
    const MaterialState& m = s.material;
    glColor4f(m.qrlr, m.qrlg, m.qrlb, m.qrla);
}

enum class Blend { kCurrent, kAdditive };

// The frame copy and 2D mode around an effect's copies, with the blend
// function the copies need; everything is put back afterwards.
template <class Copies>
int with_frame_copy(State& s, int n, Blend blend, Copies copies) {
    if (n < 1 || !can_draw(s)) return 0;
    n = std::min(n, kMaxEffectCopies);
    flush_drawing(s);
    render_to_fb_tex(s);
    const bool entered = s.display._qrlis2d == 0;
    const bool texturing = glIsEnabled(GL_TEXTURE_2D) != 0;
    enter_2d(s);
    GLint source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
    if (blend == Blend::kAdditive) {
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    int drawn = 0;
    for (int i = 1; i < n; ++i) drawn += copies(i, n) ? 1 : 0;
    if (blend == Blend::kAdditive) glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    if (entered) return_from_2d(s);
    else restore_2d_drawing(s, texturing);
    return drawn;
}

}  // namespace

void render_to_fb_tex(State& s) {
    const DisplayState& d = s.display;
    glBindTexture(GL_TEXTURE_2D, d.qrl_fb_tex);
    // The texture holds the whole window; a larger copy would be a GL error.
    const int w = std::min(d.qrlglobalviewportw, d.qrl_fb_tex_w);
    const int h = std::min(d.qrlglobalviewporth, d.qrl_fb_tex_h);
    if (w < 1 || h < 1) return;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.qrlglobalviewportx,
                        d.qrlwindowheight - d.qrlglobalviewporth - d.qrlglobalviewporty, w, h);
}

void draw_rotated_fb_tex_around(State& s, double x, double y, double w, double h, double cx, double cy, double angle,
                                double alpha) {
    const DisplayState& d = s.display;
    const double W = d.qrlworkingwidth, H = d.qrlworkingheight;
    const double px = x + (cx / W) * w, py = H - y - (cy / H) * h;
    const double left = x, right = x + w, top = H - y, bottom = H - y - h;
    const double tw = static_cast<double>(d.qrlglobalviewportw) / d.qrl_fb_tex_w;
    const double th = static_cast<double>(d.qrlglobalviewporth) / d.qrl_fb_tex_h;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, d.qrl_fb_tex);
    glColor4d(1, 1, 1, alpha);
    glPushMatrix();
    glTranslated(px, py, 0);
    glRotated(-angle, 0, 0, 1);
    glTranslated(-px, -py, 0);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(left, bottom);
    glTexCoord2d(tw, 0);
    glVertex2d(right, bottom);
    glTexCoord2d(tw, th);
    glVertex2d(right, top);
    glTexCoord2d(0, th);
    glVertex2d(left, top);
    glEnd();
    glPopMatrix();
}

int apply_light_glow(State& s, int n, double size) {
    const double W = s.display.qrlworkingwidth, H = s.display.qrlworkingheight;
    return with_frame_copy(s, n, Blend::kAdditive, [&](int i, int count) {
        const double grow = size * i / count;
        if (!finite(grow)) return false;
        draw_rotated_fb_tex_around(s, -0.5 * grow, -0.5 * grow, W + grow, H + grow, 0, 0, 0, 0.25 / i);
        return true;
    });
}

int apply_fake_motion_blur(State& s, int n, double dx, double dy, double scale, double angle) {
    const EffectsState& e = s.effects;
    const double W = s.display.qrlworkingwidth, H = s.display.qrlworkingheight;
    const double fx = e.qrl_fake_mblur_center_x / W;
    const double fy = e.qrl_fake_mblur_center_y / H * scale;
    return with_frame_copy(s, n, Blend::kCurrent, [&](int i, int count) {
        const double t = static_cast<double>(i) / count;
        const double x = dx * t - fx * scale * t, y = dy * t - fy * t;
        const double w = W + scale * t, h = H + scale * t, turn = angle * t;
        // A copy that lands nowhere finite is left out rather than handed to GL.
        if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || !finite(turn)) return false;
        draw_rotated_fb_tex_around(s, x, y, w, h, e.qrl_fake_mblur_center_x, e.qrl_fake_mblur_center_y, turn,
                                   1.0 / (i + 1));
        return true;
    });
}

void set_fake_motion_blur_center(State& s, double x, double y) {
    if (s.pacing.qrl_can_draw == 0) return;
    s.effects.qrl_fake_mblur_center_x = static_cast<float>(x);
    s.effects.qrl_fake_mblur_center_y = static_cast<float>(y);
}

int rain(State& s, unsigned texture, double width, double depth, double height, double speed) {
    if (!can_draw(s)) return 0;
    flush_drawing(s);
    EffectsState& e = s.effects;
    e.qrlrainwidth = width;
    e.qrlraindepth = depth;
    const bool lighting = glIsEnabled(GL_LIGHTING) != 0;
    const bool texturing = glIsEnabled(GL_TEXTURE_2D) != 0;
    const bool culling = glIsEnabled(GL_CULL_FACE) != 0;
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushMatrix();
    standard_transform(s);
    glTranslated(-width / 2, 0, -depth / 2);

    const int w = layout_span(width, 1), d = layout_span(depth, 1), h = layout_span(height, 0);
    const bool falling = speed > 0;
    if (e.calculated != (falling ? 1 : -1)) lay_out(e, w, d, h, falling);
    int drawn = 0;
    for (int i = 0; i < e.qrlraindropsnumber; ++i) {
        double& y = e.raindropy[i];
        if (falling ? y < -height : y > height) respawn(e, i, w, d);
        if (falling ? y <= 0 : y >= 0) {
            lookplane(s, e.raindropx[i], y, e.raindropz[i], e.dropw, e.droph);
            ++drawn;
        }
        y -= speed;
        e.raindropx[i] += e.qrlwindforce_x;
        e.raindropz[i] += e.qrlwindforce_z;
    }
    // Drops added later start at the top.
    for (int i = e.qrlraindropsnumber; i < kMaxRaindrops; ++i) respawn(e, i, w, d);

    glPopMatrix();
    load_identity(s);
    glEnable(GL_DEPTH_TEST);
    if (culling) glEnable(GL_CULL_FACE);
    if (!texturing) glDisable(GL_TEXTURE_2D);
    if (lighting) glEnable(GL_LIGHTING);
    return drawn;
}

void set_raindrop_size(EffectsState& e, double w, double h) {
    e.dropw = w;
    e.droph = h;
}

void set_raindrops_number(EffectsState& e, double n) {
    if (!(n > 0)) n = 0;
    e.qrlraindropsnumber = static_cast<int>(std::min(n, static_cast<double>(kMaxRaindrops)));
}

void set_wind_force(EffectsState& e, double x, double z) {
    e.qrlwindforce_x = x;
    e.qrlwindforce_z = z;
}

void enable_selection(EffectsState& e, int x, int y, int condition, std::function<void(int)> write_hit) {
    if (e.qrlisselecting) e.smallestz = 1000;
    e.qrlisselecting = 1;
    e.qrlselection_x = x;
    e.qrlselection_y = y;
    e.qrlselectioncond = condition;
    e.write_hit = std::move(write_hit);
}

void disable_selection(EffectsState& e) {
    e.qrlisselecting = 0;
    e.smallestz = 1000;
}

void set_selection_size(EffectsState& e, double w, double h) {
    e.qrlselectionsize_x = static_cast<float>(w);
    e.qrlselectionsize_y = static_cast<float>(h);
}

void set_selection_id(EffectsState& e, int id) { e.qrlid = id; }

void process_hits(EffectsState& e, int count, const unsigned* buffer, int buffer_size) {
    // A record is its name count, the minimum and maximum depth, then the
    // names; the innermost name is the object's.
    int at = 0;
    for (int k = 0; k < count; ++k) {
        if (at + 3 > buffer_size) break;
        const int names = static_cast<int>(std::min<unsigned>(buffer[at], static_cast<unsigned>(buffer_size)));
        const double z = buffer[at + 1] / 2147483647.0;
        const int end = at + 3 + names;
        if (end > buffer_size) break;
        if (names > 0 && z <= e.smallestz) {
            e.smallestz = z;
            if (e.write_hit) e.write_hit(static_cast<int>(buffer[end - 1]));
        }
        at = end;
    }
    e.qrlsmallestz = static_cast<float>(e.smallestz);
}

void selection_pass(State& s, const std::function<void()>& draw) {
    EffectsState& e = s.effects;
    // A list being recorded puts nothing on screen, so it has nothing to hit.
    if (e.qrlisselecting == 0 || e.qrlselectioncond == 0 || s.object.qrlbeginlist != 0) return;
    flush_drawing(s);
    const DisplayState& d = s.display;
    const CameraState& c = s.camera;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // The pick point and region come in working units; the pick matrix wants
    // the viewport's pixels, bottom-up.
    const double W = d.qrlworkingwidth, H = d.qrlworkingheight;
    const double vx = vp[0], vy = vp[1], vw = vp[2], vh = vp[3];
    const double px = vx + vw * e.qrlselection_x / W;
    const double py = vy + vh - vh * e.qrlselection_y / H;
    const double pw = e.qrlselectionsize_x * vw / W, ph = e.qrlselectionsize_y * vh / H;
    if (!(pw > 0) || !(ph > 0) || !finite(px) || !finite(py) || !finite(pw) || !finite(ph)) return;

    const bool culling = glIsEnabled(GL_CULL_FACE) != 0;
    glDisable(GL_CULL_FACE);
    glSelectBuffer(kSelectBufferSize, e.selectBuf.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(px, py, pw, ph, vp);
    gluPerspective(c.qrlcameralens, d.qrlworkingratio, c.qrlcamerafrom, c.qrlcamerato);
    glMatrixMode(GL_MODELVIEW);
    glLoadName(static_cast<GLuint>(e.qrlid));
    draw();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    // One name per pass gives at most one record, so the buffer cannot
    // overflow (a negative count); were it to, nothing would count as hit.
    process_hits(e, hits, e.selectBuf.data(), kSelectBufferSize);
    if (culling) glEnable(GL_CULL_FACE);
}

}  // namespace runqrl::render

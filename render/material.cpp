// Colour and material, lights, the current texture and its matrix, blending
// and fog. Every setter records its values first and talks to GL only while
// a context exists, so the drawing state can be prepared before the window.
#include "render/material.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/state.h"

namespace runqrl::render {

namespace {

// Whether GL may be told now; the 2D quads still queued are drawn first,
// under the state they were queued with.
bool has_context(State& s) {
    // Only a qrlopenglinit of exactly 1 counts as a context. Each setter records its values first
    // and calls this before any GL call, so queued quads are flushed under the old state before it
    // changes.
    if (s.display.qrlopenglinit != 1) return false;
    flush_sprites(s);
    return true;
}

// For example, 1.5 becomes 1 and -0.2 becomes 0.
float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

void set4(float out[4], float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// Callers ignore light numbers outside 0 to kLightCount-1 and record nothing for them.
bool valid_light(int n) { return n >= 0 && n < kLightCount; }

GLenum gl_light(int n) { return static_cast<GLenum>(GL_LIGHT0 + n); }

// A cutoff of 180 makes this a light with no spot cone. GL transforms the position by the
// modelview matrix current when it is sent.
void send_light(const LightRecord& l, int n) {
    if (l.on) glEnable(gl_light(n));
    else glDisable(gl_light(n));
    glLightfv(gl_light(n), GL_DIFFUSE, l.diffuse);
    glLightfv(gl_light(n), GL_SPECULAR, l.specular);
    glLightf(gl_light(n), GL_SPOT_CUTOFF, 180);
    glLightfv(gl_light(n), GL_POSITION, l.position);
}

// A mode other than 0, 1 or 2 sends nothing, so GL keeps its previous blend function.
void send_blend_mode(int mode) {
    switch (mode) {
        case 0: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 1: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR); break;
        case 2: glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR); break;
        default: break;
    }
}

void send_fog_range(const MaterialState& m) {
    glFogf(GL_FOG_START, m.qrlfogfrom);
    glFogf(GL_FOG_END, m.qrlfogto);
}

// Only linear fog uses the start and end distances, so the range is sent only with type 2.
void send_fog_type(const MaterialState& m, int type) {
    switch (type) {
        case 0: glFogi(GL_FOG_MODE, GL_EXP); break;
        case 1: glFogi(GL_FOG_MODE, GL_EXP2); break;
        case 2:
            glFogi(GL_FOG_MODE, GL_LINEAR);
            send_fog_range(m);
            break;
        default: break;
    }
}

// The texture matrix: the stored roll, then the repeat (rx, ry).
void load_texture_matrix(State& s, float rx, float ry) {
    // GL applies the scale before the translation, so a coordinate t becomes t*repeat+roll. For
    // example, u 0.5 with repeat 2 and roll 0.25 gives 1.25. The matrix mode ends as GL_MODELVIEW.
    if (!has_context(s)) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(s.material.qrltexrollx, s.material.qrltexrolly, 0);
    glScalef(rx, ry, 1);
    glMatrixMode(GL_MODELVIEW);
}

// Binds `tex` as the current texture and sets the repeat (rx, ry).
void use_texture(State& s, unsigned tex, float rx, float ry) {
    // The texture and the _qrlistex2d flag are recorded even without a context. The repeat is
    // stored, so a flip's negative repeat stays stored.
    if (has_context(s)) {
        if (!glIsEnabled(GL_TEXTURE_2D)) glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex);
    }
    s.material.qrlcurrenttexture = tex;
    s.display._qrlistex2d = 1;
    set_texture_repeat(s, rx, ry, true);
}

// The fractional part, kept on the side of zero the value lies on; a double
// of any size has one, where a cut through an int would overflow.
double fraction(double v) { return v - std::trunc(v); }

}  // namespace

// Each channel is clamped to 0 to 1. The alpha stays whatever set_opacity last stored. The colour
// goes both to the current colour and to the diffuse material.
void set_color(State& s, float r, float g, float b) {
    MaterialState& m = s.material;
    m.qrlr = unit(r);
    m.qrlg = unit(g);
    m.qrlb = unit(b);
    if (!has_context(s)) return;
    const GLfloat colour[] = {m.qrlr, m.qrlg, m.qrlb, m.qrla};
    glColor4fv(colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
}

void set_opacity(State& s, float a) {
    MaterialState& m = s.material;
    m.qrla = unit(a);
    if (!has_context(s)) return;
    const GLfloat colour[] = {m.qrlr, m.qrlg, m.qrlb, m.qrla};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
    glColor4fv(colour);
}

void set_specular(State& s, float r, float g, float b) {
    set4(s.material.specular, r, g, b, 1);
    if (has_context(s)) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s.material.specular);
}

// The value is stored unclamped and is sent again as stored by apply_material_state.
void set_shininess(State& s, float shininess) {
    s.material.shininess = shininess;
    // GL refuses values outside 0..128 and keeps the old one, as it always has.
    if (has_context(s)) glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void set_ambient_light(State& s, float r, float g, float b) {
    // These values become the material's emission, clamped, with alpha 1. No light is changed.
    set4(s.material.emission, unit(r), unit(g), unit(b), 1);
    if (has_context(s)) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, s.material.emission);
}

void set_lighting(State& s, bool on) {
    s.material.lighting = on ? 1 : 0;
    if (!has_context(s)) return;
    if (on) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
}

void light_on(State& s, int n) {
    if (!valid_light(n)) return;
    s.material.lights[n].on = 1;
    if (has_context(s)) glEnable(gl_light(n));
}

void light_off(State& s, int n) {
    if (!valid_light(n)) return;
    s.material.lights[n].on = 0;
    if (has_context(s)) glDisable(gl_light(n));
}

void set_light_color(State& s, int n, float r, float g, float b) {
    if (!valid_light(n)) return;
    LightRecord& l = s.material.lights[n];
    set4(l.diffuse, r, g, b, 1);
    if (has_context(s)) glLightfv(gl_light(n), GL_DIFFUSE, l.diffuse);
}

void set_light_specular(State& s, int n, float r, float g, float b) {
    if (!valid_light(n)) return;
    LightRecord& l = s.material.lights[n];
    set4(l.specular, r, g, b, 1);
    if (has_context(s)) glLightfv(gl_light(n), GL_SPECULAR, l.specular);
}

// A frame that may not draw skips the whole call, recording included. The w of 0 makes GL treat
// the position as a direction.
void pointlight(State& s, int n, float x, float y, float z) {
    // A list being recorded still takes the light, as it takes drawings.
    if (s.pacing.qrl_can_draw == 0 && s.object.qrlbeginlist != 1) return;
    if (!valid_light(n)) return;
    LightRecord& l = s.material.lights[n];
    set4(l.position, x, y, z, 0);
    if (!has_context(s)) return;
    glLightf(gl_light(n), GL_SPOT_CUTOFF, 180);
    glLightfv(gl_light(n), GL_POSITION, l.position);
}

void set_texture(State& s, unsigned tex) {
    const MaterialState& m = s.material;
    use_texture(s, tex, std::fabs(m.qrltexrepeatx), std::fabs(m.qrltexrepeaty));
}

// Only x is forced negative. y keeps its stored sign, which an earlier V flip may have made
// negative.
void set_texture_h_flip(State& s, unsigned tex) {
    const MaterialState& m = s.material;
    use_texture(s, tex, -std::fabs(m.qrltexrepeatx), m.qrltexrepeaty);
}

void set_texture_v_flip(State& s, unsigned tex) {
    const MaterialState& m = s.material;
    use_texture(s, tex, m.qrltexrepeatx, -std::fabs(m.qrltexrepeaty));
}

void set_texture_vh_flip(State& s, unsigned tex) {
    const MaterialState& m = s.material;
    // Both repeats are truncated first: 2.5 becomes -2, and a repeat of 0.5 becomes 0.
    use_texture(s, tex, -std::fabs(std::trunc(m.qrltexrepeatx)), -std::fabs(std::trunc(m.qrltexrepeaty)));
}

// The flag is cleared even when there is no context to disable texturing in.
void texture_off(State& s) {
    if (has_context(s) && glIsEnabled(GL_TEXTURE_2D)) glDisable(GL_TEXTURE_2D);
    s.display._qrlistex2d = 0;
}

// With store false, a repeat is applied to GL without changing the one that later rebuilds use.
void set_texture_repeat(State& s, float rx, float ry, bool store) {
    if (store) {
        s.material.qrltexrepeatx = rx;
        s.material.qrltexrepeaty = ry;
    }
    load_texture_matrix(s, rx, ry);
}

void apply_texture_matrix(State& s) { load_texture_matrix(s, s.material.qrltexrepeatx, s.material.qrltexrepeaty); }

void set_texture_roll(State& s, double u, double v) {
    // The roll is applied exactly as every later rebuild applies it, so the
    // object drawn next and the ones after it scroll the same way.
    s.material.qrltexrollx = static_cast<float>(fraction(u));
    s.material.qrltexrolly = static_cast<float>(fraction(v));
    apply_texture_matrix(s);
}

void set_blend_mode(State& s, int mode) {
    s.material.qrlblendmode = mode;
    if (has_context(s)) send_blend_mode(mode);
}

void enable_fog(State& s) {
    s.material._qrlisfog = 1;
    if (!has_context(s)) return;
    glEnable(GL_FOG);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
}

void disable_fog(State& s) {
    s.material._qrlisfog = 0;
    if (has_context(s)) glDisable(GL_FOG);
}

void set_fog_type(State& s, int type) {
    // Types outside 0 to 2 are neither recorded nor sent. Type 2 marks the range as sent so that
    // replays include it.
    if (type < 0 || type > 2) return;
    MaterialState& m = s.material;
    m.fog_type_sent = type;
    if (type == 2) m.fog_range_sent = 1;
    if (has_context(s)) send_fog_type(m, type);
}

void set_fog_color(State& s, float r, float g, float b) {
    MaterialState& m = s.material;
    m.qrlfogcolor[0] = unit(r);
    m.qrlfogcolor[1] = unit(g);
    m.qrlfogcolor[2] = unit(b);
    m.fog_color_sent = 1;
    if (has_context(s)) glFogfv(GL_FOG_COLOR, m.qrlfogcolor);
}

// Setting a range also switches the fog to linear, since only linear fog uses it.
void set_fog_fromto(State& s, float from, float to) {
    MaterialState& m = s.material;
    m.qrlfogfrom = from;
    m.qrlfogto = to;
    m.fog_type_sent = 2;
    m.fog_range_sent = 1;
    if (has_context(s)) send_fog_type(m, 2);
}

void set_fog_density(State& s, float density) {
    MaterialState& m = s.material;
    m.qrlfogdensity = density;
    m.fog_density_sent = 1;
    if (has_context(s)) glFogf(GL_FOG_DENSITY, density);
}

// Replays the recorded state once a context exists. Every light is sent, on or off. The fog
// parameters are sent only if their flags show they were set, so GL keeps its defaults for the
// others. Fog is enabled last, after its parameters.
void apply_material_state(State& s) {
    if (!has_context(s)) return;
    const MaterialState& m = s.material;
    const GLfloat colour[] = {m.qrlr, m.qrlg, m.qrlb, m.qrla};
    glColor4fv(colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emission);
    if (m.lighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    for (int n = 0; n < kLightCount; ++n) send_light(m.lights[n], n);
    send_blend_mode(m.qrlblendmode);
    if (m.fog_type_sent >= 0) send_fog_type(m, m.fog_type_sent);
    if (m.fog_range_sent) send_fog_range(m);
    if (m.fog_color_sent) glFogfv(GL_FOG_COLOR, m.qrlfogcolor);
    if (m.fog_density_sent) glFogf(GL_FOG_DENSITY, m.qrlfogdensity);
    if (m._qrlisfog) {
        glEnable(GL_FOG);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
    }
}

}  // namespace runqrl::render

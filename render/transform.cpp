// The pending object transform and how drawing consumes it, display lists,
// the script's own GL matrix stack, and the geometry the calc commands use.
#include "render/transform.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "render/rotation.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
// Arc tangents come back to degrees through this constant, not through pi.
constexpr double kRadPerDeg = 0.017453292519943295;

bool gl_ready(const State& s) { return s.display.qrlopenglinit == 1; }

// The same, before a GL call: the 2D quads still queued are drawn first,
// under the matrices they were queued with.
bool gl_now(State& s) {
    if (!gl_ready(s)) return false;
    flush_sprites(s);
    return true;
}

// The same before a change of the model-view matrix that stays after the
// call: 2D sprites then no longer know where they land.
bool gl_moves_view(State& s) {
    s.sprites.plain_view = false;
    return gl_now(s);
}

// The angle, degrees, whose tangent is along / across; a plain arc tangent,
// so a target behind gives the same angle as one in front.
float facing_angle(float along, float across) {
    if (across != 0) return static_cast<float>(std::atan(static_cast<double>(along / across)) / kRadPerDeg);
    if (along > 0) return 90;
    if (along < 0) return -90;
    return 0;
}

std::string list_empty(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "Error: List %d is empty.\n", n);
    return text;
}

// Script list n is GL list n + 1; n is never negative here, so the name fits.
GLuint list_name(int n) { return static_cast<GLuint>(n) + 1; }

}  // namespace

bool drawing_enabled(const State& s) {
    // Recording puts nothing on screen, so a skipped frame must not leave a
    // list behind with its transforms or drawings missing.
    return gl_ready(s) && (s.pacing.qrl_can_draw != 0 || s.object.qrlbeginlist == 1);
}

ScopedMatrix::ScopedMatrix(State& s) : pushed_(gl_now(s)) {
    if (pushed_) glPushMatrix();
}

ScopedMatrix::~ScopedMatrix() {
    if (pushed_) glPopMatrix();
}

void load_identity(State& s) {
    TransformState& o = s.object;
    o.qrlcursorx = o.qrlcursory = o.qrlcursorz = 0;
    o.qrlobjlookx = o.qrlobjlooky = o.qrlobjlookz = 0;
    o.qrlranglex = o.qrlrangley = o.qrlranglez = 0;
    o.qrlrotx = o.qrlroty = o.qrlrotz = 0;
    o.qrlscalex = o.qrlscaley = o.qrlscalez = 1;
    o.qrlstretchx = o.qrlstretchy = o.qrlstretchz = 1;
    o.qrlobject[3] = o.qrlobject[4] = o.qrlobject[5] = 0;
    // The rotation centre is kept: with the angles back at 0 it has no effect.
    apply_texture_matrix(s);
}

float lookat_yaw(float fx, float fz, float tx, float tz) { return facing_angle(tx - fx, tz - fz); }

void real_lookat(float fx, float /*fy*/, float fz, float tx, float /*ty*/, float tz) {
    glRotatef(lookat_yaw(fx, fz, tx, tz), 0, 1, 0);
}

void standard_transform(State& s) {
    if (!drawing_enabled(s)) return;
    flush_sprites(s);
    const TransformState& o = s.object;
    glTranslatef(o.qrlcenterx, o.qrlcentery, o.qrlcenterz);
    glRotatef(o.qrlrangley, 0, 1, 0);
    glRotatef(o.qrlranglex, 1, 0, 0);
    glRotatef(o.qrlranglez, 0, 0, 1);
    glTranslatef(o.qrlcursorx - o.qrlcenterx, o.qrlcursory - o.qrlcentery, o.qrlcursorz - o.qrlcenterz);
    if (o.qrlobjlookx != o.qrlcursorx || o.qrlobjlooky != o.qrlcursory || o.qrlobjlookz != o.qrlcursorz)
        real_lookat(o.qrlcursorx, o.qrlcursory, o.qrlcursorz, o.qrlobjlookx, o.qrlobjlooky, o.qrlobjlookz);
    glScalef(o.qrlscalex, o.qrlscaley, o.qrlscalez);
    glRotatef(o.qrlroty, 0, 1, 0);
    glRotatef(o.qrlrotx, 1, 0, 0);
    glRotatef(o.qrlrotz, 0, 0, 1);
    glScalef(o.qrlstretchx, o.qrlstretchy, o.qrlstretchz);
}

void draw_object(State& s, const std::function<void()>& draw) {
    if (drawing_enabled(s)) {
        ScopedMatrix matrix(s);
        standard_transform(s);
        selection_pass(s, draw);
        draw();
    }
    load_identity(s);
}

void begin_object(State& s) {
    // Pushed even on a skipped frame, so that END_OBJECT's pop always has its pair.
    if (gl_moves_view(s)) glPushMatrix();
    ++s.object.qrlbeginobject;
    standard_transform(s);
    load_identity(s);
}

void end_object(State& s) {
    load_identity(s);
    if (gl_moves_view(s)) glPopMatrix();
    if (s.object.qrlbeginobject > 0) --s.object.qrlbeginobject;
}

void move_object(TransformState& o, float x, float y, float z) {
    o.qrlcursorx = o.qrlobjlookx = x;
    o.qrlcursory = o.qrlobjlooky = y;
    o.qrlcursorz = o.qrlobjlookz = z;
}

void rotate_object(TransformState& o, float ax, float ay, float az) {
    o.qrlrotx = ax;
    o.qrlroty = ay;
    o.qrlrotz = az;
    add_object_virtual_angle(o, ax, ay, az);
}

void scale_object(TransformState& o, float sx, float sy, float sz) {
    o.qrlscalex = sx;
    o.qrlscaley = sy;
    o.qrlscalez = sz;
}

void stretch_object(TransformState& o, float sx, float sy, float sz) {
    o.qrlstretchx = sx;
    o.qrlstretchy = sy;
    o.qrlstretchz = sz;
}

void rotate_object_around(TransformState& o, float cx, float cy, float cz, float ax, float ay, float az) {
    o.qrlcenterx = cx;
    o.qrlcentery = cy;
    o.qrlcenterz = cz;
    o.qrlranglex = ax;
    o.qrlrangley = ay;
    o.qrlranglez = az;
}

void object_look_at(TransformState& o, float x, float y, float z) {
    o.qrlobjlookx = x;
    o.qrlobjlooky = y;
    o.qrlobjlookz = z;
}

void add_object_virtual_angle(TransformState& o, float ax, float ay, float az) {
    o.qrlobject[3] += ax;
    o.qrlobject[4] += ay;
    o.qrlobject[5] += az;
}

void calc_obj(TransformState& o) {
    const double p = o.qrlobject[3] * kDegToRad;
    const double w = o.qrlobject[4] * kDegToRad;
    o.qrlobject[0] = static_cast<float>(-std::sin(w) * std::cos(p));
    o.qrlobject[1] = static_cast<float>(std::sin(p));
    o.qrlobject[2] = static_cast<float>(-std::cos(w) * std::cos(p));
}

void adjust_object(State& s, float& x, float& y, float& z, float d) {
    TransformState& o = s.object;
    calc_obj(o);
    o.qrlobjcondx = o.qrlobjcondy = o.qrlobjcondz = 0;
    if (o.qrlobjlockcondition >= 0 && o.get_condition_id_box != nullptr) {
        // Each axis is tried alone, so a wall blocks only the step into it
        // and the object slides along.
        const auto blocks = [&](float tx, float ty, float tz) {
            return o.get_condition_id_box(s, tx, ty, tz, o.qrlobjcondboxw, o.qrlobjcondboxh, o.qrlobjcondboxd) ==
                   o.qrlobjlockcondition;
        };
        const float step[3] = {d * o.qrlobject[0], d * o.qrlobject[1], d * o.qrlobject[2]};
        if (blocks(o.qrlcursorx + step[0], o.qrlcursory, o.qrlcursorz)) o.qrlobjcondx = 1;
        if (blocks(o.qrlcursorx, o.qrlcursory + step[1], o.qrlcursorz)) o.qrlobjcondy = 1;
        if (blocks(o.qrlcursorx, o.qrlcursory, o.qrlcursorz + step[2])) o.qrlobjcondz = 1;
    }
    if (o.qrlobjlimitx == 0 && o.qrlobjcondx == 0) o.qrlcursorx += d * o.qrlobject[0];
    if (o.qrlobjlimity == 0 && o.qrlobjcondy == 0) o.qrlcursory += d * o.qrlobject[1];
    if (o.qrlobjlimitz == 0 && o.qrlobjcondz == 0) o.qrlcursorz += d * o.qrlobject[2];
    // Moving the object cancels OBJ_LOOK_AT.
    o.qrlobjlookx = x = o.qrlcursorx;
    o.qrlobjlooky = y = o.qrlcursory;
    o.qrlobjlookz = z = o.qrlcursorz;
}

void object_next_position(TransformState& o, double d, double& x, double& y, double& z) {
    calc_obj(o);
    x = o.qrlcursorx + o.qrlobject[0] * d;
    y = o.qrlcursory + o.qrlobject[1] * d;
    z = o.qrlcursorz + o.qrlobject[2] * d;
}

std::string begin_list(State& s, int n) {
    TransformState& o = s.object;
    if (o.qrlbeginlist == 1) return "Error: You must call END_LIST before creating a new list.\n";
    if (n < 0) return "Error: Invalid number. The BEGIN_LIST command supports only positive parameters.\n";
    o.qrlbeginlist = 1;
    if (gl_now(s)) {
        if (glIsList(list_name(n))) glDeleteLists(list_name(n), 1);
        glNewList(list_name(n), GL_COMPILE);
    }
    return "";
}

std::string end_list(State& s) {
    // Only a list actually being recorded is ended, so a stray END_LIST leaves GL untouched.
    if (s.object.qrlbeginlist == 1 && gl_now(s)) glEndList();
    s.object.qrlbeginlist = 0;
    return "";
}

std::string call_list(State& s, int n) {
    if (n < 0) return "Error: Invalid number. The CALL_LIST command supports only positive parameters.\n";
    // Lists live in the GL context: before it exists none has been recorded.
    if (!gl_moves_view(s) || !glIsList(list_name(n))) return list_empty(n);
    ScopedMatrix matrix(s);
    standard_transform(s);
    glCallList(list_name(n));
    load_identity(s);
    return "";
}

std::string delete_list(State& s, int n) {
    if (n < 0) return "Error: Invalid number. The DELETE_LIST command supports only positive parameters.\n";
    if (!gl_now(s) || !glIsList(list_name(n))) return list_empty(n);
    glDeleteLists(list_name(n), 1);
    return "";
}

void gl_translate(State& s, float x, float y, float z) {
    if (gl_moves_view(s)) glTranslatef(x, y, z);
}

void gl_scale(State& s, float x, float y, float z) {
    if (gl_moves_view(s)) glScalef(x, y, z);
}

void gl_rotate(State& s, float angle, float x, float y, float z) {
    if (gl_moves_view(s)) glRotatef(angle, x, y, z);
}

void gl_load_identity(State& s) {
    if (gl_moves_view(s)) glLoadIdentity();
}

std::string gl_push_matrix(State& s) {
    // The count is kept without a context too, so a script's pairing is
    // checked the same way before and after SET_DISPLAY.
    TransformState& o = s.object;
    if (o.qrl_numpushmatrix + 1 > kMaxPushMatrix) return "Error: Too many <GL_PUSH_MATRIX> commands\n";
    ++o.qrl_numpushmatrix;
    if (gl_moves_view(s)) glPushMatrix();
    return "";
}

std::string gl_pop_matrix(State& s) {
    TransformState& o = s.object;
    if (o.qrl_numpushmatrix - 1 < 0)
        return "Error: Missing coresponding <GL_PUSH_MATRIX> for this <GL_POP_MATRIX> command\n";
    --o.qrl_numpushmatrix;
    if (gl_moves_view(s)) glPopMatrix();
    return "";
}

void calc_rotate_around(TransformState& o, double px, double py, double cx, double cy, double a) {
    const double r = a * kDegToRad;
    const double c = std::cos(r), sn = std::sin(r);
    o.rotated_x = c * (px - cx) - sn * (py - cy) + cx;
    o.rotated_y = cy + (px - cx) * sn + (py - cy) * c;
}

void calc_rotate_around_zxy(TransformState& o, double px, double py, double pz, double cx, double cy, double cz,
                            double ax, double ay, double az) {
    const Vec3 r = rotate_around_zxy({px, py, pz}, {cx, cy, cz}, {ax, ay, az});
    o.rotated_x = r.x;
    o.rotated_y = r.y;
    o.rotated_z = r.z;
}

void calc_rotate_around_yxz(TransformState& o, double px, double py, double pz, double cx, double cy, double cz,
                            double ax, double ay, double az) {
    const Vec3 r = rotate_around_yxz({px, py, pz}, {cx, cy, cz}, {ax, ay, az});
    o.rotated_x = r.x;
    o.rotated_y = r.y;
    o.rotated_z = r.z;
}

float calc_look_2d(float x1, float y1, float x2, float y2) { return facing_angle(x2 - x1, y2 - y1); }

}  // namespace runqrl::render

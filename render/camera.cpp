// The camera engine: its direction vectors, moves with locks and zones,
// limits, the mouse camera, and loading it into the GL matrices.
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "render/state.h"

namespace runqrl::render {

namespace {

constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

double sinus(double degrees) { return std::sin(degrees * kRadiansPerDegree); }
double cosinus(double degrees) { return std::cos(degrees * kRadiansPerDegree); }

// Pointer offsets are small, but a window without a working size would make
// them NaN or infinite, which a plain cast must never see.
int truncate_to_int(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Maximum first, then minimum: when the limits cross, the minimum wins.
void clamp_to_limits(CameraState& c) {
    QrlCamera& cam = c.qrlcamera;
    if (c.qrlcamlimitud != 0) {
        cam.angle_x = std::min(cam.angle_x, c.qrlcamlimitu);
        cam.angle_x = std::max(cam.angle_x, c.qrlcamlimitd);
    }
    if (c.qrlcamlimitlr != 0) {
        cam.angle_y = std::min(cam.angle_y, c.qrlcamlimitl);
        cam.angle_y = std::max(cam.angle_y, c.qrlcamlimitr);
    }
}

void centre_pointer(State& s) {
    warp_pointer(s, static_cast<int>(s.display.qrlworkingwidth * 0.5),
                 static_cast<int>(s.display.qrlworkingheight * 0.5));
}

void set_projection(State& s) {
    flush_sprites(s);
    s.sprites.plain_view = false;
    const CameraState& c = s.camera;
    apply_global_viewport(s);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(c.qrlcameralens, s.display.qrlworkingratio, c.qrlcamerafrom, c.qrlcamerato);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Turns the camera by the pointer's distance from the centre plus the turn
// left over from earlier activations, then puts the pointer back.
void turn_by_mouse(State& s) {
    CameraState& c = s.camera;
    QrlCamera& cam = c.qrlcamera;
    const double cx = qrl_get_real_x(s, s.display.qrlworkingwidth * 0.5);
    const double cy = qrl_get_real_y(s, s.display.qrlworkingheight * 0.5);
    const int dx = truncate_to_int(cx - s.display.pointer_x);
    const int dy = truncate_to_int(cy - s.display.pointer_y);
    const double speed = c.qrlmousecamspeed;
    c.inertia_x = dy * speed + c.inertia_x;
    c.inertia_y = dx * speed + c.inertia_y;
    cam.angle_x += static_cast<float>(c.inertia_x);
    cam.angle_y += static_cast<float>(c.inertia_y);
    c._qrlcameratype = 1;
    clamp_to_limits(c);
    c.inertia_x *= c.qrlmousecaminertia;
    c.inertia_y *= c.qrlmousecaminertia;
    show_mouse(s, false);
    centre_pointer(s);
}

}  // namespace

void activate_camera(State& s) {
    CameraState& c = s.camera;
    QrlCamera& cam = c.qrlcamera;
    set_projection(s);
    // A skipped frame still takes the mouse movement, so the turn does not
    // pile up while nothing is drawn.
    if (c._qrlismousecamera != 0) turn_by_mouse(s);
    const bool drawing = s.pacing.qrl_can_draw != 0;
    if (c._qrlcameratype == 0) {
        // An eye exactly on the plane of the default target (the origin) would
        // give the look-at no direction when they meet.
        if (cam.z == 0.0f) cam.z = 0.000001f;
        if (drawing) {
            gluLookAt(cam.x, cam.y, cam.z, c._qrlcamatx, c._qrlcamaty, c._qrlcamatz, c.qrlupvector[0], c.qrlupvector[1],
                      c.qrlupvector[2]);
        }
    } else if (c._qrlcameratype == 1 && drawing) {
        glRotatef(-cam.angle_z, 0, 0, 1);
        glRotatef(-cam.angle_x, 1, 0, 0);
        glRotatef(-cam.angle_y, 0, 1, 0);
        glTranslatef(-cam.x, -cam.y, -cam.z);
    }
}

void follow_camera(State& s) {
    if (s.display.qrlopenglinit == 0 || s.pacing.qrl_can_draw == 0) return;
    set_projection(s);
}

void calc_cam(CameraState& c) {
    QrlCamera& cam = c.qrlcamera;
    const double p = cam.angle_x;
    const double w = cam.angle_y;
    cam.forward[0] = static_cast<float>(-sinus(w) * cosinus(p));
    cam.forward[1] = static_cast<float>(sinus(p));
    cam.forward[2] = static_cast<float>(-cosinus(w) * cosinus(p));
    // side[1] is never written: sideways steps stay level.
    cam.side[0] = static_cast<float>(-sinus(w - 90) * cosinus(p));
    cam.side[2] = static_cast<float>(-cosinus(w - 90) * cosinus(p));
    cam.up[0] = static_cast<float>(-sinus(w) * cosinus(p + 90));
    cam.up[1] = static_cast<float>(sinus(p + 90));
    cam.up[2] = static_cast<float>(-cosinus(w) * cosinus(p + 90));
}

float calc_next_x(float px, float ax, float ay, float /*az*/, float d) {
    return static_cast<float>(px - sinus(ay) * d * cosinus(ax));
}

float calc_next_y(float py, float ax, float /*ay*/, float /*az*/, float d) {
    return static_cast<float>(py + sinus(ax) * d);
}

float calc_next_z(float pz, float ax, float ay, float /*az*/, float d) {
    return static_cast<float>(pz - cosinus(ay) * (d * cosinus(ax)));
}

void calc_next_coords(float& x, float& y, float& z, float px, float py, float pz, float ax, float ay, float az,
                      float d) {
    x = calc_next_x(px, ax, ay, az, d);
    y = calc_next_y(py, ax, ay, az, d);
    z = calc_next_z(pz, ax, ay, az, d);
}

double get_distance(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    // The squared distance is cut to a whole number before the root. Doubles
    // from 2^53 up are whole already, so std::trunc gives the 64-bit integer's
    // value at every size it can hold and never overflows past it.
    return std::sqrt(std::fabs(std::trunc(dx * dx + dy * dy + dz * dz)));
}

void camera_position(CameraState& c, double x, double y, double z) {
    c.qrlcamera.x = static_cast<float>(x);
    c.qrlcamera.y = static_cast<float>(y);
    c.qrlcamera.z = static_cast<float>(z);
}

void camera_angle(CameraState& c, double ax, double ay, double az) {
    c._qrlcameratype = 1;
    c.qrlcamera.angle_x = static_cast<float>(ax);
    c.qrlcamera.angle_y = static_cast<float>(ay);
    c.qrlcamera.angle_z = static_cast<float>(az);
    clamp_to_limits(c);
}

void rotcamera(CameraState& c, double dx, double dy, double dz) {
    QrlCamera& cam = c.qrlcamera;
    c._qrlcameratype = 1;
    cam.angle_x = static_cast<float>(cam.angle_x + dx);
    cam.angle_y = static_cast<float>(cam.angle_y + dy);
    cam.angle_z = static_cast<float>(cam.angle_z + dz);
    clamp_to_limits(c);
}

void look_at(CameraState& c, double x, double y, double z) {
    c._qrlcameratype = 0;
    c._qrlcamatx = static_cast<float>(x);
    c._qrlcamaty = static_cast<float>(y);
    c._qrlcamatz = static_cast<float>(z);
}

void set_camera_lens(CameraState& c, double degrees) { c.qrlcameralens = static_cast<float>(degrees); }

void set_camera_fromto(CameraState& c, double near_distance, double far_distance) {
    c.qrlcamerafrom = static_cast<float>(near_distance);
    c.qrlcamerato = static_cast<float>(far_distance);
}

void set_camera_limit_ud(CameraState& c, double u, double d) {
    c.qrlcamlimitud = 1;
    c.qrlcamlimitu = static_cast<float>(u);
    c.qrlcamlimitd = static_cast<float>(d);
}

void set_camera_limit_lr(CameraState& c, double l, double r) {
    c.qrlcamlimitlr = 1;
    c.qrlcamlimitl = static_cast<float>(l);
    c.qrlcamlimitr = static_cast<float>(r);
}

void disable_camera_limit_ud(CameraState& c) { c.qrlcamlimitud = 0; }
void disable_camera_limit_lr(CameraState& c) { c.qrlcamlimitlr = 0; }

void enable_mouse_camera(State& s) {
    CameraState& c = s.camera;
    if (c._qrliscamonce != 0) return;
    show_mouse(s, false);
    centre_pointer(s);
    c._qrliscamonce = 1;
    c._qrlismousecamera = 1;
}

void disable_mouse_camera(State& s) {
    CameraState& c = s.camera;
    c._qrlismousecamera = 0;
    c._qrliscamonce = 0;
    show_mouse(s, true);
}

void set_mouse_camera_rotation_speed(CameraState& c, double speed) {
    // Scripts give hundredths: 0.8 is the default 0.008 degrees per pixel.
    c.qrlmousecamspeed = static_cast<float>(static_cast<float>(speed) * 0.01);
}

void set_mouse_camera_rotation_inertia(CameraState& c, double inertia) {
    c.qrlmousecaminertia = static_cast<float>(inertia);
}

void adjust_camera(State& s, float& x, float& y, float& z, float side, float up, float forward) {
    CameraState& c = s.camera;
    QrlCamera& cam = c.qrlcamera;
    c._qrlcameratype = 1;
    calc_cam(c);
    c.qrlcamcondx = c.qrlcamcondy = c.qrlcamcondz = 0;
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = side * cam.side[i] + up * cam.up[i] + forward * cam.forward[i];
    if (c.qrlcamlockcondition >= 0 && c.get_condition_id_box != nullptr) {
        // Each axis is tried alone, so a wall blocks only the step into it
        // and the camera slides along.
        const auto blocks = [&](float tx, float ty, float tz) {
            return c.get_condition_id_box(s, tx, ty, tz, c.qrlcamcondboxw, c.qrlcamcondboxh, c.qrlcamcondboxd) ==
                   c.qrlcamlockcondition;
        };
        if (blocks(cam.x + d[0], cam.y, cam.z)) c.qrlcamcondx = 1;
        if (blocks(cam.x, cam.y + d[1], cam.z)) c.qrlcamcondy = 1;
        if (blocks(cam.x, cam.y, cam.z + d[2])) c.qrlcamcondz = 1;
    }
    if (c.qrlcamlimitx == 0 && c.qrlcamcondx == 0) cam.x += d[0];
    if (c.qrlcamlimity == 0 && c.qrlcamcondy == 0) cam.y += d[1];
    if (c.qrlcamlimitz == 0 && c.qrlcamcondz == 0) cam.z += d[2];
    x = cam.x;
    y = cam.y;
    z = cam.z;
}

}  // namespace runqrl::render

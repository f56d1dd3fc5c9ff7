// The camera: position and angles or a look-at target, limits, locks,
// the mouse camera, and applying it to the projection and model-view.
#pragma once
#include "render/zones.h"

namespace runqrl::render {

struct State;

struct QrlCamera {
    float x = 0, y = 0, z = 5;
    float angle_x = 0, angle_y = 0, angle_z = 0;
    float forward[3] = {0, 0, 0};
    float side[3] = {0, 0, 0};
    float up[3] = {0, 0, 0};
};

struct CameraState {
    QrlCamera qrlcamera;
    int _qrlcameratype = 1;  // 0 look-at, 1 angles
    float _qrlcamatx = 0, _qrlcamaty = 0, _qrlcamatz = 0;
    float qrlupvector[3] = {0, 1, 0};
    float qrlcameralens = 60;
    float qrlcamerafrom = 0.1f, qrlcamerato = 256;
    unsigned char qrlcamlimitud = 0;
    float qrlcamlimitu = 0, qrlcamlimitd = 0;
    unsigned char qrlcamlimitlr = 0;
    float qrlcamlimitl = 0, qrlcamlimitr = 0;
    unsigned char qrlcamlimitx = 0, qrlcamlimity = 1, qrlcamlimitz = 0;
    unsigned char qrlcamcondx = 0, qrlcamcondy = 0, qrlcamcondz = 0;
    int qrlcamlockcondition = -1;
    float qrlcamcondboxw = 0, qrlcamcondboxh = 0, qrlcamcondboxd = 0;
    // The zone lookup of the moves; State points it at its zone table. While
    // it is null no zone can block the camera.
    ZoneAtBox get_condition_id_box = nullptr;
    unsigned char _qrlismousecamera = 0;
    unsigned char _qrliscamonce = 0;
    float qrlmousecamspeed = 0.008f;
    float qrlmousecaminertia = 0.9f;
    double inertia_x = 0, inertia_y = 0;  // the mouse turn still to come (pitch, yaw)
};

// Sets the 3D projection and applies the camera (also used when leaving 2D).
// Needs the open display.
void activate_camera(State& s);
// Projection only, with an identity model-view: what follows is placed
// relative to the eye. Nothing while the frame is skipped or before the display.
void follow_camera(State& s);

void calc_cam(CameraState& c);
void calc_next_coords(float& x, float& y, float& z, float px, float py, float pz, float ax, float ay, float az,
                      float d);
float calc_next_x(float px, float ax, float ay, float az, float d);
float calc_next_y(float py, float ax, float ay, float az, float d);
float calc_next_z(float pz, float ax, float ay, float az, float d);
double get_distance(double x1, double y1, double z1, double x2, double y2, double z2);

// The bodies of the camera commands.
void camera_position(CameraState& c, double x, double y, double z);
void camera_angle(CameraState& c, double ax, double ay, double az);
void rotcamera(CameraState& c, double dx, double dy, double dz);
void look_at(CameraState& c, double x, double y, double z);
void set_camera_lens(CameraState& c, double degrees);
void set_camera_fromto(CameraState& c, double near_distance, double far_distance);
void set_camera_limit_ud(CameraState& c, double u, double d);
void set_camera_limit_lr(CameraState& c, double l, double r);
void disable_camera_limit_ud(CameraState& c);
void disable_camera_limit_lr(CameraState& c);
void enable_mouse_camera(State& s);
void disable_mouse_camera(State& s);
void set_mouse_camera_rotation_speed(CameraState& c, double speed);
void set_mouse_camera_rotation_inertia(CameraState& c, double inertia);
// Moves the camera in its own frame, honouring the axis locks and the lock
// zone; (x, y, z) receive the new position.
void adjust_camera(State& s, float& x, float& y, float& z, float side, float up, float forward);

}  // namespace runqrl::render

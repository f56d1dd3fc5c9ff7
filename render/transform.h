// The pending object transform that drawing commands consume, display
// lists, the GL matrix commands, and the geometry calculations for scripts.
#pragma once
#include <functional>
#include <string>

#include "render/zones.h"

namespace runqrl::render {

struct TransformState {
    float qrlcursorx = 0, qrlcursory = 0, qrlcursorz = 0;
    float qrlobjlookx = 0, qrlobjlooky = 0, qrlobjlookz = 0;
    float qrlcenterx = 0, qrlcentery = 0, qrlcenterz = 0;
    float qrlranglex = 0, qrlrangley = 0, qrlranglez = 0;
    float qrlrotx = 0, qrlroty = 0, qrlrotz = 0;
    float qrlscalex = 1, qrlscaley = 1, qrlscalez = 1;
    float qrlstretchx = 1, qrlstretchy = 1, qrlstretchz = 1;
    float qrlobject[6] = {0, 0, 0, 0, 0, 0};  // direction (x, y, z), virtual angles (pitch, yaw, roll)
    float qrlobjlimitx = 0, qrlobjlimity = 0, qrlobjlimitz = 0;
    unsigned char qrlobjcondx = 0, qrlobjcondy = 0, qrlobjcondz = 0;
    int qrlobjlockcondition = -1;
    float qrlobjcondboxw = 0, qrlobjcondboxh = 0, qrlobjcondboxd = 0;
    // The zone lookup of ADJUST_OBJECT, as the camera's.
    ZoneAtBox get_condition_id_box = nullptr;
    int qrl_numpushmatrix = 0;
    int qrlbeginlist = 0;
    int qrlbeginobject = 0;  // BEGIN_OBJECT nesting, never below 0
    double rotated_x = 0, rotated_y = 0, rotated_z = 0;
};

struct State;

constexpr int kMaxPushMatrix = 14;

// Restores the pending transform's reset values and the texture matrix.
void load_identity(State& s);
// Multiplies the current matrix by the pending transform (nothing while the frame is skipped).
void standard_transform(State& s);
// Turns the current matrix about Y so that an object at `from` faces `to` (yaw only).
void real_lookat(float fx, float fy, float fz, float tx, float ty, float tz);
// The yaw, in degrees, that real_lookat turns by.
float lookat_yaw(float fx, float fz, float tx, float tz);

// Whether drawing commands put anything into GL now: a context exists and the
// frame is drawn, or a display list is being recorded.
bool drawing_enabled(const State& s);

// Pushes the model-view matrix for the guard's lifetime; does nothing
// without a GL context.
class ScopedMatrix {
public:
    explicit ScopedMatrix(State& s);
    ~ScopedMatrix();
    ScopedMatrix(const ScopedMatrix&) = delete;
    ScopedMatrix& operator=(const ScopedMatrix&) = delete;

private:
    bool pushed_;
};

// The one way a drawing command draws an object: inside its own matrix push,
// under the pending transform, which is reset afterwards whether or not the
// frame was drawn.
void draw_object(State& s, const std::function<void()>& draw);

void begin_object(State& s);
void end_object(State& s);

// The pending transform as the commands set it.
void move_object(TransformState& o, float x, float y, float z);
void rotate_object(TransformState& o, float ax, float ay, float az);
void scale_object(TransformState& o, float sx, float sy, float sz);
void stretch_object(TransformState& o, float sx, float sy, float sz);
void rotate_object_around(TransformState& o, float cx, float cy, float cz, float ax, float ay, float az);
void object_look_at(TransformState& o, float x, float y, float z);
void add_object_virtual_angle(TransformState& o, float ax, float ay, float az);

// The object's direction from its virtual pitch and yaw, into qrlobject[0..2].
void calc_obj(TransformState& o);
// Moves the object along its direction, honouring axis locks and the lock zone.
void adjust_object(State& s, float& x, float& y, float& z, float d);
// Position + direction × d, after calc_obj.
void object_next_position(TransformState& o, double d, double& x, double& y, double& z);

// Display lists: script list n is GL list n + 1. Each returns "" on success,
// else the message of the failure.
std::string begin_list(State& s, int n);
std::string end_list(State& s);
std::string call_list(State& s, int n);
std::string delete_list(State& s, int n);

// Direct access to the current GL matrix. Push and pop keep the script's
// depth count and return "" or the message of the failure.
void gl_translate(State& s, float x, float y, float z);
void gl_scale(State& s, float x, float y, float z);
void gl_rotate(State& s, float angle, float x, float y, float z);
void gl_load_identity(State& s);
std::string gl_push_matrix(State& s);
std::string gl_pop_matrix(State& s);

// Results in o.rotated_x / rotated_y (/ rotated_z).
void calc_rotate_around(TransformState& o, double px, double py, double cx, double cy, double a);
void calc_rotate_around_zxy(TransformState& o, double px, double py, double pz, double cx, double cy, double cz,
                            double ax, double ay, double az);
void calc_rotate_around_yxz(TransformState& o, double px, double py, double pz, double cx, double cy, double cz,
                            double ax, double ay, double az);
// The 2D angle, degrees, from (x1, y1) towards (x2, y2).
float calc_look_2d(float x1, float y1, float x2, float y2);

}  // namespace runqrl::render

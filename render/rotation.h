// Turning a point about a centre by three angles in degrees, in the two axis
// orders the engine uses; pure arithmetic shared by the transform
// calculations and the collision zones.
#pragma once
#include <cmath>

namespace runqrl::render {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

namespace rotation_detail {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

// About Y, then X, then Z: the inverse of rotate_around_yxz with the angles negated.
inline Vec3 rotate_around_zxy(Vec3 p, Vec3 c, Vec3 a) {
    using rotation_detail::kDegToRad;
    const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const double sx = std::sin(a.x * kDegToRad), cxa = std::cos(a.x * kDegToRad);
    const double sy = std::sin(a.y * kDegToRad), cya = std::cos(a.y * kDegToRad);
    const double sz = std::sin(a.z * kDegToRad), cza = std::cos(a.z * kDegToRad);
    const double x1 = dz * sy + dx * cya;
    const double z1 = dz * cya - dx * sy;
    const double y2 = dy * cxa - z1 * sx;
    const double z2 = dy * sx + z1 * cxa;
    const double x3 = x1 * cza - y2 * sz;
    const double y3 = x1 * sz + y2 * cza;
    return {c.x + x3, c.y + y3, c.z + z2};
}

// About Z, then X, then Y: the orientation an object drawn with ROTATE gets.
inline Vec3 rotate_around_yxz(Vec3 p, Vec3 c, Vec3 a) {
    using rotation_detail::kDegToRad;
    const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    const double sx = std::sin(a.x * kDegToRad), cxa = std::cos(a.x * kDegToRad);
    const double sy = std::sin(a.y * kDegToRad), cya = std::cos(a.y * kDegToRad);
    const double sz = std::sin(a.z * kDegToRad), cza = std::cos(a.z * kDegToRad);
    const double x1 = dx * cza - dy * sz;
    const double y1 = dy * cza + dx * sz;
    const double y2 = y1 * cxa - dz * sx;
    const double z1 = dz * cxa + y1 * sx;
    const double x3 = sy * z1 + cya * x1;
    const double z3 = z1 * cya - x1 * sy;
    return {c.x + x3, c.y + y2, c.z + z3};
}

}  // namespace runqrl::render

#include "rotation.h"

#include <cmath>

int ComposeCount = 0;

namespace {

// The ball's constants are derived from its single-precision radius, so that the sphere and the
// sheet meet where the comparison below switches between them.
constexpr float RadiusSquared = TrackballRadius * TrackballRadius;   // 0.64000005
constexpr float SheetConstant = RadiusSquared * 0.5f;                // (r / sqrt 2)^2
const double SheetStart = double(TrackballRadius) * std::sqrt(0.5);  // r / sqrt 2
constexpr float Diameter = 2.0f * TrackballRadius;

constexpr int RenormalisePeriod = 97;

void SetIdentity(float q[4]) {
    q[0] = 0.0f, q[1] = 0.0f, q[2] = 0.0f, q[3] = 1.0f;
}

}  // namespace

float TrackballSurfaceZ(float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    if (double(d) < SheetStart) return std::sqrt(RadiusSquared - d * d);
    return SheetConstant / d;
}

void TrackballDelta(float q[4], float x1, float y1, float x2, float y2) {
    if (x1 == x2 && y1 == y2) {
        SetIdentity(q);
        return;
    }
    const float p1[3] = {x1, y1, TrackballSurfaceZ(x1, y1)};
    const float p2[3] = {x2, y2, TrackballSurfaceZ(x2, y2)};

    // Second point crossed with the first: with QuatToMatrix's conjugate this turns the scene
    // the way the pointer moves.
    const float axis[3] = {p2[1] * p1[2] - p2[2] * p1[1], p2[2] * p1[0] - p2[0] * p1[2],
                           p2[0] * p1[1] - p2[1] * p1[0]};
    // Distinct points a rounding apart (or very near the centre) can give an axis whose squared
    // length is zero in single precision; normalising it would make the view NaN for good.
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] == 0.0f) {
        SetIdentity(q);
        return;
    }

    const float dx = p1[0] - p2[0], dy = p1[1] - p2[1], dz = p1[2] - p2[2];
    float t = std::sqrt(dx * dx + dy * dy + dz * dz) / Diameter;
    if (t > 1.0f) t = 1.0f;
    const float phi = float(2.0 * std::asin(double(t)));
    QuatFromAxisAngle(axis, phi, q);
}

void QuatFromAxisAngle(const float axis[3], float angle, float q[4]) {
    const double half = double(angle) * 0.5;
    const float s = float(std::sin(half));
    const float c = float(std::cos(half));
    const float k = 1.0f / std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    q[0] = axis[0] * k * s;
    q[1] = axis[1] * k * s;
    q[2] = axis[2] * k * s;
    q[3] = c;
}

void QuatCompose(const float first[4], const float second[4], float out[4]) {
    // Read everything first: out may be either operand.
    const float fx = first[0], fy = first[1], fz = first[2], fw = first[3];
    const float sx = second[0], sy = second[1], sz = second[2], sw = second[3];

    const float x = fx * sw + sx * fw + (sy * fz - sz * fy);
    const float y = fy * sw + sy * fw + (sz * fx - sx * fz);
    const float z = fz * sw + sz * fw + (sx * fy - sy * fx);
    const float w = fw * sw - (fx * sx + fy * sy + fz * sz);
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;

    if (ComposeCount < RenormalisePeriod) {
        ++ComposeCount;
        return;
    }
    ComposeCount = 0;
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    for (int i = 0; i < 4; ++i) out[i] /= length;
}

void QuatToMatrix(float m[16], const float q[4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];

    m[0] = float(1.0 - 2.0 * double(y * y + z * z));
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (z * x + y * w);
    m[3] = 0.0f;

    m[4] = 2.0f * (x * y + z * w);
    m[5] = float(1.0 - 2.0 * double(z * z + x * x));
    m[6] = 2.0f * (y * z - x * w);
    m[7] = 0.0f;

    m[8] = 2.0f * (z * x - y * w);
    m[9] = 2.0f * (y * z + x * w);
    m[10] = float(1.0 - 2.0 * double(y * y + x * x));
    m[11] = 0.0f;

    m[12] = 0.0f, m[13] = 0.0f, m[14] = 0.0f, m[15] = 1.0f;
}

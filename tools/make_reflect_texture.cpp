// make_reflect_texture OUT.rgb: draws the engine's reflection map, a 256 x 256 sphere map of
// an invented surrounding, and writes it as a 3-channel run-length encoded SGI file.
//
// A sphere map is what a mirror ball shows to a viewer far away on +z: texel (s, t) holds the
// colour seen along the reflection of the view ray at the ball's normal there. Chrome reads as
// chrome when that surrounding has strong contrast: a sky that darkens upwards with a bright
// sun, a crisp horizon with hills, a dark floor with a light grid, and a few bright window
// panels for sharp highlights on the edges of the parts.
//
// Deterministic: the same file on every build.
#include "sgi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned kSize = 256;
constexpr unsigned kSamples = 4;  // per texel and axis, for the grid lines and the window edges
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Rgb Mix(Rgb a, Rgb b, double t) {
    return a * (1 - t) + b * t;
}

struct Vec {
    double x, y, z;
};

double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Normalized(Vec v) {
    const double length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

double SmoothStep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The palette, in display values; above 1 is light that the tone curve rolls off.
constexpr Rgb kZenith = {0.10, 0.26, 0.62};
constexpr Rgb kSkyAtHorizon = {0.74, 0.84, 0.95};
constexpr Rgb kHorizonGlow = {0.30, 0.26, 0.20};
constexpr Rgb kHills = {0.26, 0.31, 0.38};
constexpr Rgb kSunDisc = {2.2, 2.1, 1.8};
constexpr Rgb kSunGlow = {1.0, 0.80, 0.50};
constexpr Rgb kFloor = {0.16, 0.17, 0.19};
constexpr Rgb kFloorTile = {0.22, 0.22, 0.23};
constexpr Rgb kGridLine = {0.66, 0.66, 0.62};
constexpr Rgb kFloorHaze = {0.50, 0.55, 0.62};
constexpr Rgb kWindowPane = {1.6, 1.6, 1.5};
constexpr Rgb kWindowFrame = {0.20, 0.20, 0.22};

const Vec kSun = Normalized({0.55, 0.62, 0.56});  // upper right, behind the viewer

// Window panels in azimuth (0 = towards the viewer, negative = left) and elevation, radians.
struct Window {
    double azimuth, halfWidth, bottom, top;
    int columns, rows;
};

constexpr Window kWindows[] = {
    {-0.95, 0.20, 0.10, 0.62, 2, 3},
    {-1.55, 0.14, 0.10, 0.55, 2, 3},
    {2.0, 0.26, 0.14, 0.36, 3, 1},  // a low wide one behind, towards the rim
};
static_assert(std::size(kWindows) == 3);

double HillHeight(double azimuth) {
    return 0.035 + 0.025 * std::sin(3 * azimuth + 1.0) + 0.015 * std::sin(7 * azimuth + 2.0) +
           0.008 * std::sin(17 * azimuth);
}

// 1 inside a window's panes, 0 on its frame or outside; -1 when the direction misses it.
double WindowPane(const Window& w, double azimuth, double elevation) {
    const double dx = azimuth - w.azimuth;
    if (std::abs(dx) > w.halfWidth || elevation < w.bottom || elevation > w.top) return -1;
    const double u = (dx + w.halfWidth) / (2 * w.halfWidth) * w.columns;
    const double v = (elevation - w.bottom) / (w.top - w.bottom) * w.rows;
    const double fu = u - std::floor(u), fv = v - std::floor(v);
    constexpr double kFrame = 0.06;  // of a pane, per side
    return (fu < kFrame || fu > 1 - kFrame || fv < kFrame * 1.5 || fv > 1 - kFrame * 1.5) ? 0 : 1;
}

Rgb Sky(Vec r, double azimuth, double elevation) {
    const double up = std::clamp(elevation / (kPi / 2), 0.0, 1.0);
    Rgb colour = Mix(kSkyAtHorizon, kZenith, std::pow(up, 0.55));
    colour = colour + kHorizonGlow * std::exp(-elevation / 0.05);

    const double fromSun = std::acos(std::clamp(Dot(r, kSun), -1.0, 1.0));
    colour =
        colour + kSunGlow * (0.7 * std::exp(-fromSun / 0.12) + 0.25 * std::exp(-fromSun / 0.5));
    if (fromSun < 0.07) colour = Mix(colour, kSunDisc, SmoothStep(0.07, 0.055, fromSun));

    if (elevation < HillHeight(azimuth)) {
        // Distant hills in haze, lighter towards their foot.
        colour = Mix(kHills, kSkyAtHorizon, 0.25 + 0.35 * SmoothStep(0.04, 0.0, elevation));
    }
    for (const Window& w : kWindows) {
        const double pane = WindowPane(w, azimuth, elevation);
        if (pane < 0) continue;
        const double height = (elevation - w.bottom) / (w.top - w.bottom);
        colour = pane > 0 ? kWindowPane * (0.85 + 0.15 * height) : kWindowFrame;
    }
    return colour;
}

Rgb Floor(Vec r) {
    // The floor lies one unit below the ball.
    const double distance = 1.0 / -r.y;
    const double x = r.x * distance, z = r.z * distance;
    const double fx = x - std::floor(x), fz = z - std::floor(z);
    const bool tile = (int(std::floor(x)) + int(std::floor(z))) % 2 == 0;
    Rgb colour = tile ? kFloorTile : kFloor;
    constexpr double kLine = 0.025;
    if (fx < kLine || fx > 1 - kLine || fz < kLine || fz > 1 - kLine) colour = kGridLine;
    // The ball's own shadow right below it.
    colour = colour * (1 - 0.6 * std::exp(-(x * x + z * z) / 0.35));
    // Faraway floor fades into haze, so that the grid never shimmers at the horizon.
    return Mix(kFloorHaze, colour, std::exp(-distance / 9.0));
}

Rgb Environment(Vec r) {
    const double azimuth = std::atan2(r.x, r.z);
    const double elevation = std::asin(std::clamp(r.y, -1.0, 1.0));
    return r.y >= 0 ? Sky(r, azimuth, elevation) : Floor(r);
}

// The direction a sphere-map point (u, v in -1..1) reflects; outside the disc, the rim's.
Vec Reflection(double u, double v) {
    const double radius = std::sqrt(u * u + v * v);
    constexpr double kRim = 0.999;
    if (radius > kRim) {
        u *= kRim / radius;
        v *= kRim / radius;
    }
    const double nz = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    return {2 * nz * u, 2 * nz * v, 2 * nz * nz - 1};
}

// Keeps the colours below 0.8 and rolls brighter light off towards white.
std::uint8_t ToByte(double value) {
    if (value > 0.8) value = 0.8 + 0.2 * (1 - std::exp(-(value - 0.8) / 0.2));
    return std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.rgb\n", argv[0]);
        return 2;
    }
    SgiImage image = MakeSgiImage(kSize, kSize, 3);
    for (unsigned y = 0; y < kSize; y++) {  // row 0 is t = 0, the bottom: the floor
        for (unsigned x = 0; x < kSize; x++) {
            Rgb sum = {0, 0, 0};
            for (unsigned sy = 0; sy < kSamples; sy++) {
                for (unsigned sx = 0; sx < kSamples; sx++) {
                    const double s = (x + (sx + 0.5) / kSamples) / kSize;
                    const double t = (y + (sy + 0.5) / kSamples) / kSize;
                    sum = sum + Environment(Reflection(2 * s - 1, 2 * t - 1));
                }
            }
            const Rgb colour = sum * (1.0 / (kSamples * kSamples));
            SgiAt(image, x, y, 0) = ToByte(colour.r);
            SgiAt(image, x, y, 1) = ToByte(colour.g);
            SgiAt(image, x, y, 2) = ToByte(colour.b);
        }
    }
    if (!WriteSgiFile(argv[1], EncodeSgi(image, {.storage = SgiStorage::Rle}))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

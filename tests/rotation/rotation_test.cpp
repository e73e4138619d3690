/*
 * Checks the trackball arithmetic from pointer positions to the matrix OpenGL receives: two points
 * on the window give a quaternion, quaternions are composed into a view, and the view becomes
 * sixteen floats. Quaternions hold the vector part first and the scalar last. The matrix holds the
 * quaternion's rotation by rows, so OpenGL, which reads columns, applies the inverse turn, and the
 * signs TrackballDelta gives are chosen to suit that. ComposeCount is shared by QuatCompose calls,
 * so tests that compose reset it first, lest a renormalisation fall among their calls.
 */
#include "rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

float Length(const float q[4]) {
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// Applies m the way glMultMatrixf reads it (columns of four) to the point v.
void ApplyAsGL(const float m[16], const float v[3], float out[3]) {
    // Row r of a column-stored matrix lies at r, 4 + r and 8 + r. The translation in elements 12
    // to 14 is left out.
    for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

// Within r = 0.8 / sqrt 2 the height is sqrt(0.64 - r * r), beyond it 0.32 / r: (0.3, 0.4) has r =
// 0.5 and height 0.6245, (3, 4) has r = 5 and height 0.064. The odd last digits of the constants
// are those of 0.8 squared in single precision.
TEST(TrackballSurfaceZ, SphereNearTheCentreSheetFartherOut) {
    struct Case {
        float x, y, z;
    } const cases[] = {
        {0.0f, 0.0f, 0.8f},                // top of the ball
        {0.6f, 0.0f, 0.32000002f / 0.6f},  // past r / sqrt 2: on the sheet
        {1.0f, 0.0f, 0.32000002f},
        {0.0f, -1.0f, 0.32000002f},
        {3.0f, 4.0f, 0.32000002f / 5.0f},  // far outside the window, still positive
        {0.3f, 0.4f, std::sqrt(0.64000005f - 0.25f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_FLOAT_EQ(TrackballSurfaceZ(c.x, c.y), c.z);
    }
}

// At r = 0.565685 both formulas give r itself, sqrt(0.64 - 0.32) and 0.32 / 0.565685, which is why
// `edge` is also the expected height. The neighbouring floats make sure that each piece is
// evaluated.
TEST(TrackballSurfaceZ, PiecesMeetAtTheSwitchingRadius) {
    const float edge = float(0.8 * std::sqrt(0.5));
    const float inside = std::nextafter(edge, 0.0f), outside = std::nextafter(edge, 1.0f);
    EXPECT_NEAR(TrackballSurfaceZ(inside, 0.0f), edge, 1e-6);
    EXPECT_NEAR(TrackballSurfaceZ(outside, 0.0f), edge, 1e-6);
}

// The sine of half the angle is the distance between the two surface points over 1.6. From (0, 0,
// 0.8) to (0.1, 0, 0.7937) that is 0.1002 / 1.6 = 0.0626. Across the whole width it would be 2 /
// 1.6 = 1.25, which is cut to 1: a half turn with no scalar part.
TEST(TrackballDelta, Drags) {
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        float q[4];
    } const cases[] = {
        {"centre to the right", 0.0f, 0.0f, 0.1f, 0.0f, {0.0f, -0.062623f, 0.0f, 0.998037f}},
        {"centre upwards", 0.0f, 0.0f, 0.0f, 0.1f, {0.062623f, 0.0f, 0.0f, 0.998037f}},
        {"whole width, clamped to a half turn", -1.0f, 0.0f, 1.0f, 0.0f, {0.0f, -1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float q[4];
        TrackballDelta(q, c.x1, c.y1, c.x2, c.y2);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.q[i], 2e-6) << "component " << i;
        EXPECT_NEAR(Length(q), 1.0f, 1e-6);
    }
}

TEST(TrackballDelta, EqualPointsGiveExactlyTheIdentity) {
    const float points[][2] = {{0.0f, 0.0f}, {0.25f, -0.75f}, {-1.0f, 1.0f}, {5.0f, 5.0f}};
    for (const auto& p : points) {
        // Filled with 9 so that a component left unwritten shows.
        float q[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        TrackballDelta(q, p[0], p[1], p[0], p[1]);
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(q[1], 0.0f);
        EXPECT_EQ(q[2], 0.0f);
        EXPECT_EQ(q[3], 1.0f);
    }
}

TEST(TrackballDelta, PointsTooCloseForAnAxisGiveTheIdentity) {
    // Distinct points whose single-precision cross product is zero, or too small to square.
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
    } const cases[] = {
        {"one unit in the last place apart", 0.9861918687820435f, 0.0f, 0.9861918091773987f, 0.0f},
        {"the same, backwards", 0.9861918091773987f, 0.0f, 0.9861918687820435f, 0.0f},
        {"the same, upright", 0.0f, -0.9861918687820435f, 0.0f, -0.9861918091773987f},
        {"next to the centre", 1e-30f, 0.0f, 2e-30f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float q[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        TrackballDelta(q, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(q[1], 0.0f);
        EXPECT_EQ(q[2], 0.0f);
        EXPECT_EQ(q[3], 1.0f);
    }

    // One step further along, the axis exists and the turn is kept, however small.
    float q[4];
    TrackballDelta(q, 0.9861918687820435f, 0.0f, 0.9861919283866882f, 0.0f);
    // Negative like the drag to the right in Drags. The size of so small a turn is down to
    // rounding, so only its sign and the unit length are checked.
    EXPECT_LT(q[1], 0.0f);
    EXPECT_NEAR(Length(q), 1.0f, 1e-6);
}

TEST(TrackballDelta, SceneFollowsThePointerUnderTheDisplayMatrix) {
    // The point of the scene nearest the viewer, (0, 0, 1), must move with the pointer.
    struct Case {
        float x2, y2;
        // The component of the point that must change, 0 for x and 1 for y; 1 - axis is then the
        // one that must stay at zero.
        int axis;
        float sign;
    } const cases[] = {{0.1f, 0.0f, 0, 1.0f},
                       {-0.1f, 0.0f, 0, -1.0f},
                       {0.0f, 0.1f, 1, 1.0f},
                       {0.0f, -0.1f, 1, -1.0f}};
    for (const Case& c : cases) {
        float q[4], m[16], moved[3];
        const float nearest[3] = {0.0f, 0.0f, 1.0f};
        TrackballDelta(q, 0.0f, 0.0f, c.x2, c.y2);
        QuatToMatrix(m, q);
        ApplyAsGL(m, nearest, moved);
        // The point moves by the sine of the whole angle, 2 * 0.0626 * 0.998 = 0.125, so 0.1
        // leaves some margin while a wrong sign fails clearly.
        EXPECT_GT(moved[c.axis] * c.sign, 0.1f) << c.x2 << ", " << c.y2;
        EXPECT_NEAR(moved[1 - c.axis], 0.0f, 1e-6);
    }
}

TEST(QuatFromAxisAngle, NormalisesTheAxisAndLeavesItAlone) {
    const float axis[3] = {0.0f, 0.0f, 2.0f};
    float q[4];
    QuatFromAxisAngle(axis, float(M_PI / 2), q);
    EXPECT_EQ(axis[2], 2.0f);
    EXPECT_FLOAT_EQ(q[0], 0.0f);
    EXPECT_FLOAT_EQ(q[1], 0.0f);
    // An axis used at its length of 2 would give 1.414 here instead of 0.7071.
    EXPECT_FLOAT_EQ(q[2], float(std::sqrt(0.5)));
    EXPECT_FLOAT_EQ(q[3], float(std::sqrt(0.5)));

    const float tilted[3] = {3.0f, 0.0f, -4.0f};
    QuatFromAxisAngle(tilted, float(M_PI), q);  // half turn: no scalar part
    EXPECT_FLOAT_EQ(q[0], 0.6f);
    EXPECT_FLOAT_EQ(q[2], -0.8f);
    // Half of pi is not exact in single precision, so its cosine comes out near zero and not at
    // it.
    EXPECT_NEAR(q[3], 0.0f, 1e-7);
}

TEST(QuatCompose, FirstThenSecond) {
    // A quarter turn about x, then a quarter turn about z, takes +y to +z and then keeps it
    // there; +z goes to -y and then to +x.
    const float ax[3] = {1, 0, 0}, az[3] = {0, 0, 1};
    float qx[4], qz[4], both[4], m[16];
    QuatFromAxisAngle(ax, float(M_PI / 2), qx);
    QuatFromAxisAngle(az, float(M_PI / 2), qz);
    ComposeCount = 0;
    // The first argument is the turn made first. Swapped, the turn about z would take +y to -x and
    // the one about x would leave it there.
    QuatCompose(qx, qz, both);
    QuatToMatrix(m, both);

    // Read as rows, m is the rotation of the quaternion itself.
    const auto row = [&](const float v[3], float out[3]) {
        for (int r = 0; r < 3; ++r)
            out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2];
    };
    const float y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float out[3];
    row(y, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
    EXPECT_NEAR(out[2], 1.0f, 1e-6);
    row(z, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
}

// The output may be either input. Writing a component before the inputs are fully read would spoil
// the later ones, and exact equality shows even a small difference.
TEST(QuatCompose, InPlaceMatchesSeparateOutput) {
    const float first[4] = {0.1f, -0.2f, 0.3f, 0.9273618f};
    const float second[4] = {-0.194143f, 0.507848f, 0.115245f, 0.831335f};
    ComposeCount = 0;
    float separate[4];
    QuatCompose(first, second, separate);

    float intoFirst[4], intoSecond[4];
    std::memcpy(intoFirst, first, sizeof first);
    std::memcpy(intoSecond, second, sizeof second);
    QuatCompose(intoFirst, second, intoFirst);
    QuatCompose(first, intoSecond, intoSecond);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(intoFirst[i], separate[i]);
        EXPECT_EQ(intoSecond[i], separate[i]);
    }
}

TEST(QuatCompose, IdentityLeavesTheViewUnchanged) {
    float view[4] = {-0.194143f, 0.507848f, 0.115245f, 0.831335f};
    const float before[4] = {view[0], view[1], view[2], view[3]};
    float identity[4];
    TrackballDelta(identity, 0.4f, 0.4f, 0.4f, 0.4f);
    // The view's length is not exactly 1, so a renormalising call could change its last bits and
    // break the exact comparison.
    ComposeCount = 0;
    QuatCompose(identity, view, view);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view[i], before[i]);
}

TEST(QuatCompose, RenormalisesOnEvery98thCall) {
    const float identity[4] = {0, 0, 0, 1};
    ComposeCount = 0;
    // The second round shows that the period starts again from zero after a renormalisation.
    for (int round = 0; round < 2; ++round) {
        // Composing with the identity keeps the length, so the 2 survives calls 1 to 97 and drops
        // to 1 on the 98th, which also sets the count back to 0.
        float q[4] = {0.0f, 0.0f, 0.0f, 2.0f};  // twice unit length
        for (int call = 1; call <= 97; ++call) {
            QuatCompose(identity, q, q);
            ASSERT_EQ(q[3], 2.0f) << "call " << call;
            ASSERT_EQ(ComposeCount, call);
        }
        QuatCompose(identity, q, q);
        EXPECT_EQ(q[3], 1.0f);
        EXPECT_EQ(ComposeCount, 0);
    }
}

// The arrays are in memory order. For the quarter turn about z the rows take +x to +y, whereas the
// first column OpenGL reads, (0, -1, 0), takes +x to -y.
TEST(QuatToMatrix, KnownRotations) {
    const float h = float(std::sqrt(0.5));
    struct Case {
        const char* what;
        float q[4];
        float m[16];
    } const cases[] = {
        {"identity", {0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"quarter turn about z", {0, 0, h, h}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"quarter turn about x", {h, 0, 0, h}, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"half turn about y", {0, 1, 0, 0}, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float m[16];
        QuatToMatrix(m, c.q);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-6) << "index " << i;
    }
}

}  // namespace

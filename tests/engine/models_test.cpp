// The engine table, the crank kinematics and the animation clock.
#include "engine_fixture.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// References into the table itself, not copies, so the functions under test get the same entries
// that the demo draws.
const EngineModel& V6 = EngineModels[0];
const EngineModel& Inline4 = EngineModels[1];
const EngineModel& Boxer6 = EngineModels[2];

TEST(EngineModels, LayoutsInTableOrder) {
    struct Row {
        const char* label;
        int pistons, throws;
        float bank;
        int spacing;
        float shaftLength;
    } const rows[] = {
        {"V-6", 6, 3, 90.0f, 120, 4.0f},
        {"Inline-4", 4, 4, 0.0f, 90, 5.2f},
        {"Boxer-6", 6, 3, 180.0f, 120, 4.0f},
    };
    // Stops the build when an engine is added to the table without a row here.
    static_assert(std::size(rows) == EngineCount);
    for (int i = 0; i < EngineCount; ++i) {
        const EngineModel& eng = EngineModels[i];
        SCOPED_TRACE(rows[i].label);
        EXPECT_STREQ(eng.Label, rows[i].label);
        EXPECT_EQ(eng.Pistons, rows[i].pistons);
        EXPECT_EQ(eng.Throws, rows[i].throws);
        EXPECT_EQ(eng.BankAngle, rows[i].bank);
        // Throws are spread evenly over a turn: 360 / 3 = 120 and 360 / 4 = 90 degrees. Each throw
        // adds 1.2 to the shaft, hence 4.0 for three and 5.2 for four.
        EXPECT_EQ(ThrowSpacing(&eng), rows[i].spacing);
        EXPECT_FLOAT_EQ(ShaftLength(&eng), rows[i].shaftLength);
        // Or-ing the four names checks them at once: the result is 0 only if no list has been
        // compiled for this engine.
        EXPECT_EQ(eng.ShaftDL | eng.RodDL | eng.PistonDL | eng.BlockDL, 0u);
    }
}

TEST(EngineModels, ThrowsAndBanksOfEachPiston) {
    // With two pistons to a throw, piston i sits on throw i / 2 and bank i % 2, so piston 5 is on
    // throw 2, bank 1. The V-6 and the Boxer-6 share this and differ in bank angle.
    const int sixThrow[] = {0, 0, 1, 1, 2, 2}, sixBank[] = {0, 1, 0, 1, 0, 1};
    for (const EngineModel* eng : {&V6, &Boxer6})
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(ThrowOfPiston(eng, i), sixThrow[i]) << eng->Label << " piston " << i;
            EXPECT_EQ(BankOfPiston(eng, i), sixBank[i]) << eng->Label << " piston " << i;
        }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ThrowOfPiston(&Inline4, i), i);
        EXPECT_EQ(BankOfPiston(&Inline4, i), 0);
    }
}

TEST(PistonShaftPosition, EveryPistonOfEveryModel) {
    // Two pistons per throw sit one rod thickness either side of the pin centre.
    const float six[] = {0.7f, 0.9f, 1.9f, 2.1f, 3.1f, 3.3f};
    // The pin centres lie 1.2 apart from 0.8 on. An only piston sits on the centre; a pair sits
    // 0.1 to each side, such as 0.7 and 0.9.
    const float four[] = {0.8f, 2.0f, 3.2f, 4.4f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(PistonShaftPosition(&V6, i), six[i], 1e-6) << i;
        EXPECT_NEAR(PistonShaftPosition(&Boxer6, i), six[i], 1e-6) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(PistonShaftPosition(&Inline4, i), four[i], 1e-6) << i;
}

TEST(PistonShaftPositionDeathTest, IndexPastThePistonsNamesTheCheck) {
    // 6 is the first index past the V-6's last piston, 5. The call runs in a child process, and
    // the pattern is matched against what that process writes to standard error before it dies.
    EXPECT_DEATH(PistonShaftPosition(&V6, 6),
                 "\\.\\./src/demos/engine/.*PistonShaftPosition.*piston < eng->Pistons");
    EXPECT_DEATH(PistonShaftPosition(&Inline4, 4), "piston < eng->Pistons");
}

// Phi is crank + throw * spacing + bank * bank angle, not reduced to one turn: Boxer-6 piston 5
// gives 0 + 2 * 120 + 180 = 420. The pin is at 0.5 * (cos, sin) of Phi. With a rod of 1.5, lift is
// Y + sqrt(2.25 - X * X) and tilt is asin(X / 1.5): X = 0.5, Y = 0 give 1.41421 and 19.47 degrees.
TEST(PlacePiston, CrankPinLiftAndTilt) {
    struct Case {
        const char* what;
        const EngineModel* eng;
        int piston;
        float crank;
        float phi, x, y, lift, tilt;
    } const cases[] = {
        {"V-6 piston 0 at 0", &V6, 0, 0.0f, 0.0f, 0.5f, 0.0f, 1.41421f, 19.47122f},
        {"V-6 piston 1 at 0", &V6, 1, 0.0f, 90.0f, 0.0f, 0.5f, 2.0f, 0.0f},
        {"V-6 piston 2 at 0", &V6, 2, 0.0f, 120.0f, -0.25f, 0.43301f, 1.91203f, -9.59407f},
        {"pin at 180", &V6, 0, 180.0f, 180.0f, -0.5f, 0.0f, 1.41421f, -19.47122f},
        {"pin at 270", &V6, 0, 270.0f, 270.0f, 0.0f, -0.5f, 1.0f, 0.0f},
        {"Inline-4 piston 0 at 90", &Inline4, 0, 90.0f, 90.0f, 0.0f, 0.5f, 2.0f, 0.0f},
        {"Inline-4 piston 3 at 0", &Inline4, 3, 0.0f, 270.0f, 0.0f, -0.5f, 1.0f, 0.0f},
        {"Boxer-6 pistons share a throw half a turn apart", &Boxer6, 5, 0.0f, 420.0f, 0.25f,
         0.43301f, 1.91203f, 9.59407f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PistonPose p = PlacePiston(c.eng, c.piston, c.crank);
        EXPECT_FLOAT_EQ(p.Phi, c.phi);
        EXPECT_NEAR(p.X, c.x, 1e-5);
        EXPECT_NEAR(p.Y, c.y, 1e-5);
        EXPECT_NEAR(p.Lift, c.lift, 1e-5);
        EXPECT_NEAR(p.Tilt, c.tilt, 1e-5);
    }
    // Compared with == because -0.5 + 1.5 must give exactly 1; any rounding residue in X has to
    // vanish when it is squared.
    EXPECT_EQ(PlacePiston(&V6, 0, 270.0f).Lift, 1.0f);  // bottom dead centre, exactly
}

TEST(PlacePiston, RodEndsOnTheCylinderAxisAtTheLift) {
    for (const EngineModel& eng : EngineModels)
        for (int i = 0; i < eng.Pistons; ++i)
            for (float crank = 0.0f; crank < 360.0f; crank += 7.0f) {
                // Checks the pose against geometry instead of a table. Steps of 7 degrees meet a
                // quarter turn only at 0, so nearly all the angles have a tilted rod.
                const PistonPose p = PlacePiston(&eng, i, crank);
                const double t = p.Tilt * M_PI / 180.0;
                // The rod's +y, turned by the tilt about +z, from the crank pin.
                EXPECT_NEAR(p.X - eng.RodLength * std::sin(t), 0.0, 1e-5);
                // Turning +y by t gives (-sin t, cos t). Scaled by the rod length and added to the
                // pin, it must land at x = 0 and at the height of the lift.
                EXPECT_NEAR(p.Y + eng.RodLength * std::cos(t), p.Lift, 1e-5);
            }
}

TEST(PlacePiston, AnglesPastAFullTurnPlaceLikeTheirRemainder) {
    for (const EngineModel& eng : EngineModels)
        for (int i = 0; i < eng.Pistons; ++i)
            for (float crank : {0.0f, 5.0f, 90.0f, 185.0f, 355.0f}) {
                // Phi is left out, since it keeps the extra 360. Tilt is in degrees and so gets a
                // wider tolerance than the lengths.
                const PistonPose a = PlacePiston(&eng, i, crank),
                                 b = PlacePiston(&eng, i, crank + 360.0f);
                EXPECT_NEAR(a.Lift, b.Lift, 1e-5);
                EXPECT_NEAR(a.Tilt, b.Tilt, 1e-4);
                EXPECT_NEAR(a.X, b.X, 1e-5);
                EXPECT_NEAR(a.Y, b.Y, 1e-5);
            }
}

// The clock arithmetic in 32 bits, for the times where it stays in range.
float ClockIn32Bits(int32_t t) {
    // The product is rounded to float and the degrees are cut to a whole number: 1000 ms gives
    // 100000 * 0.006 = 600, and 600 % 360 = 240. Above 21474836 ms, t * 100 no longer fits in 32
    // bits.
    const int32_t degrees = int32_t(float(t * 100) * 0.006f);
    return float(degrees % 360);
}

TEST(CrankAngleAt, Examples) {
    const struct {
        int32_t ms;
        // Fractions are dropped, not rounded: 2 ms is 1.2 degrees and gives 1, 599 ms is 359.4 and
        // gives 359, and 600 ms completes the turn.
        float angle;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {599, 359}, {600, 0}, {1000, 240}, {60000, 0}, {60001, 0}};
    for (const auto& c : cases) EXPECT_EQ(CrankAngleAt(c.ms), c.angle) << c.ms << " ms";
}

TEST(CrankAngleAt, SameAsThe32BitProductUpToItsOverflow) {
    const int32_t last = INT32_MAX / 100;
    ASSERT_EQ(last, 21474836);
    // Tries every millisecond up to the limit, with exact equality. FAIL returns from the test, so
    // the first difference is the only one reported.
    for (int32_t t = 0; t <= last; ++t)
        if (CrankAngleAt(t) != ClockIn32Bits(t)) FAIL() << "differs at " << t << " ms";
}

TEST(CrankAngleAt, KeepsTurningPastTheOverflow) {
    // 0.6 degrees per millisecond: 3 degrees every 5 ms, a whole turn every 600 ms.
    const int32_t starts[] = {21474837, 21475000, 1000000000, INT32_MAX - 1200};
    for (int32_t start : starts)
        for (int32_t t = start; t < start + 1200; ++t) {
            const float a = CrankAngleAt(t);
            ASSERT_TRUE(std::isfinite(a));
            ASSERT_EQ(a, float(3 * (t % 600) / 5)) << t << " ms";
        }
    EXPECT_EQ(CrankAngleAt(INT32_MAX), float(3 * (INT32_MAX % 600) / 5));
    // A clock that wrapped negative keeps the same rhythm.
    EXPECT_EQ(CrankAngleAt(-1), 359.0f);
    // % keeps the sign of a negative time, so 600 is added before the second %. INT32_MIN % 600 is
    // -248, which becomes 352, and 3 * 352 / 5 is 211.
    EXPECT_EQ(CrankAngleAt(INT32_MIN), float(3 * (((INT32_MIN % 600) + 600) % 600) / 5));
}

TEST_F(EngineTest, IdleStepSetsTheAngleFromTheClockAndRequestsARedisplay) {
    // A leftover angle that must be replaced, not added to: the clock alone decides, and 1000 ms
    // is 240 degrees.
    CrankAngle = 123.0f;
    TestClockMs = 1000;
    IdleStep();
    EXPECT_EQ(CrankAngle, 240.0f);
    EXPECT_EQ(RedisplayRequests, 1);
}

TEST_F(EngineTest, ReshapeSetsViewportAndFrustum) {
    struct Case {
        int w, h;
        double left;  // the frustum's left bound; the right one is its negation
        int viewportH;
    } const cases[] = {
        {800, 500, -0.800000011920929, 500},
        {1000, 500, -1.0, 500},
        {500, 0, -250.0, 1},  // no height: taken as one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        ClearCalls();
        ReshapeWindow(c.w, c.h);
        const std::vector<std::string> expected = {"glViewport", "glMatrixMode", "glLoadIdentity",
                                                   "glFrustum",  "glMatrixMode", "glLoadIdentity"};
        // The call order is asserted before the fixed positions are read. The projection is set
        // first and the model-view matrix is selected last, because drawing expects that one to be
        // current.
        ASSERT_EQ(CallNames(), expected);
        EXPECT_EQ(Calls[0].args, (std::vector<double>{0, 0, double(c.w), double(c.viewportH)}));
        EXPECT_EQ(Calls[1].args[0], GL_PROJECTION);
        EXPECT_EQ(Calls[4].args[0], GL_MODELVIEW);
        EXPECT_EQ(Calls[3].args, (std::vector<double>{c.left, -c.left, -0.5, 0.5, 2.0, 50.0}));
        EXPECT_EQ(WindowWidth, c.w);
        // The corrected height is what gets stored, so later users of WindowHeight don't meet the
        // 0 either.
        EXPECT_EQ(WindowHeight, c.viewportH);
        EXPECT_EQ(RedisplayRequests, 0);
    }
}

}  // namespace

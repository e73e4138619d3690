// Left drags turn the view through the trackball, middle drags move the camera.
#include "engine_fixture.h"


#include <cmath>

namespace {

void ExpectQuat(const float q[4], const float expected[4], float tolerance = 2e-6f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], expected[i], tolerance) << "component " << i;
}

void SetIdentityView() {
    ViewQuat[0] = ViewQuat[1] = ViewQuat[2] = 0.0f;
    ViewQuat[3] = 1.0f;
}

TEST_F(EngineTest, PressAndReleaseAloneChangeNothing) {
    for (int button : {LeftButton, MiddleButton, RightButton, OtherButton}) {
        MouseButton(button, ButtonDown, 100, 100);
        MouseButton(button, ButtonUp, 100, 100);
    }
    ExpectQuat(ViewQuat, InitialViewQuat, 0.0f);
    EXPECT_EQ(ViewDistance, 12.0f);
    EXPECT_EQ(RedisplayRequests, 0);
    EXPECT_FALSE(Rotating || Zooming);
}

TEST_F(EngineTest, OtherButtonsAndStatesAreIgnored) {
    MouseButton(RightButton, ButtonDown, 5, 6);
    MouseButton(OtherButton, ButtonDown, 5, 6);  // a wheel step
    MouseButton(LeftButton, 7, 5, 6);
    EXPECT_FALSE(Rotating || Zooming);
    EXPECT_EQ(LastX, 0);
    EXPECT_EQ(LastY, 0);
    MouseMotion(50, 60);
    EXPECT_EQ(RedisplayRequests, 0);
}

TEST_F(EngineTest, LeftDragMapsTheWindowOntoTheTrackball) {
    // 800 x 500: the centre is (0, 0); 40 pixels right is x 0.1, 25 pixels up is y 0.1.
    struct Case {
        int x1, y1, x2, y2;
        float q[4];
    } const cases[] = {
        {400, 250, 440, 250, {0.0f, -0.062623f, 0.0f, 0.998037f}},
        {400, 250, 400, 225, {0.062623f, 0.0f, 0.0f, 0.998037f}},
        {0, 250, 800, 250, {0.0f, -1.0f, 0.0f, 0.0f}},  // the whole width: a half turn
    };
    for (const Case& c : cases) {
        SetIdentityView();
        MouseButton(LeftButton, ButtonDown, c.x1, c.y1);
        MouseMotion(c.x2, c.y2);
        ExpectQuat(ViewQuat, c.q);
        EXPECT_EQ(LastX, c.x2);
        EXPECT_EQ(LastY, c.y2);
        MouseButton(LeftButton, ButtonUp, c.x2, c.y2);
    }
    EXPECT_EQ(RedisplayRequests, 3);
}

TEST_F(EngineTest, DragComposesEachStepOntoTheView) {
    // Corner to corner in two steps, on a window that is not square.
    WindowWidth = 640;
    WindowHeight = 480;
    MouseButton(LeftButton, ButtonDown, 0, 0);
    MouseMotion(160, 120);
    MouseMotion(640, 480);

    float expected[4] = {InitialViewQuat[0], InitialViewQuat[1], InitialViewQuat[2],
                         InitialViewQuat[3]};
    float step[4];
    ComposeCount = 0;
    TrackballDelta(step, -1.0f, 1.0f, -0.5f, 0.5f);
    QuatCompose(step, expected, expected);
    TrackballDelta(step, -0.5f, 0.5f, 1.0f, -1.0f);
    QuatCompose(step, expected, expected);
    ExpectQuat(ViewQuat, expected, 0.0f);
    EXPECT_EQ(RedisplayRequests, 2);
}

TEST_F(EngineTest, OnePixelTooSmallForAnAxisLeavesTheViewFinite) {
    // 2^25 pixels wide: neighbouring pixels near the right edge map to neighbouring floats,
    // 0.98619186878 and 0.98619180918, whose trackball points have no cross product.
    WindowWidth = 1 << 25;
    MouseButton(LeftButton, ButtonDown, 33322770, 250);
    MouseMotion(33322769, 250);
    ExpectQuat(ViewQuat, InitialViewQuat, 0.0f);
    EXPECT_EQ(RedisplayRequests, 1);

    // The drag goes on turning the view from there.
    MouseMotion(33322769 - (1 << 20), 250);
    for (float c : ViewQuat) EXPECT_TRUE(std::isfinite(c));
    EXPECT_NE(ViewQuat[1], InitialViewQuat[1]);
}

TEST_F(EngineTest, MotionInPlaceKeepsTheViewButRedraws) {
    MouseButton(LeftButton, ButtonDown, 300, 200);
    MouseMotion(300, 200);
    ExpectQuat(ViewQuat, InitialViewQuat, 0.0f);
    EXPECT_EQ(RedisplayRequests, 1);
}

TEST_F(EngineTest, MiddleDragZoomsFromThePress) {
    MouseButton(MiddleButton, ButtonDown, 200, 100);
    MouseMotion(200, 150);
    EXPECT_EQ(ViewDistance, 12.5f);
    MouseMotion(500, 150);  // sideways: no change
    EXPECT_EQ(ViewDistance, 12.5f);
    MouseMotion(200, 50);  // measured from the press, not from the last event
    EXPECT_EQ(ViewDistance, 11.5f);
    MouseMotion(200, 150);
    MouseButton(MiddleButton, ButtonUp, 200, 150);
    EXPECT_EQ(LastY, 100);

    // The next zoom starts where this one ended.
    MouseButton(MiddleButton, ButtonDown, 10, 300);
    EXPECT_EQ(ZoomStartDistance, 12.5f);
    MouseMotion(10, 400);
    EXPECT_EQ(ViewDistance, 13.5f);
    // No limit either way: far enough up the distance passes zero.
    MouseMotion(10, 300 - 1250);
    EXPECT_EQ(ViewDistance, 0.0f);
    MouseMotion(10, -2000);
    EXPECT_LT(ViewDistance, 0.0f);
    EXPECT_EQ(RedisplayRequests, 7);
    ExpectQuat(ViewQuat, InitialViewQuat, 0.0f);
}

TEST_F(EngineTest, BothButtonsRotationFirstThenZoomFromTheRotationsLastPoint) {
    MouseButton(MiddleButton, ButtonDown, 400, 250);
    MouseMotion(400, 300);
    EXPECT_EQ(ViewDistance, 12.5f);
    MouseButton(LeftButton, ButtonDown, 400, 300);
    MouseMotion(420, 320);
    EXPECT_EQ(ViewDistance, 12.5f);  // rotating, not zooming
    EXPECT_NE(ViewQuat[1], InitialViewQuat[1]);
    MouseButton(LeftButton, ButtonUp, 420, 320);
    MouseMotion(420, 330);
    EXPECT_FLOAT_EQ(ViewDistance, 12.1f);  // ZoomStartDistance 12 + (330 - 320) / 100
}

TEST_F(EngineTest, MotionInAWindowWithoutAreaIsIgnored) {
    for (auto [w, h] : {std::pair{0, 500}, std::pair{800, 0}}) {
        SetUp();
        WindowWidth = w;
        WindowHeight = h;
        MouseButton(LeftButton, ButtonDown, 0, 0);
        MouseButton(MiddleButton, ButtonDown, 0, 0);
        MouseMotion(30, 40);
        ExpectQuat(ViewQuat, InitialViewQuat, 0.0f);
        EXPECT_EQ(ViewDistance, 12.0f);
        EXPECT_EQ(LastX, 0);
        EXPECT_EQ(RedisplayRequests, 0);
    }
}

}  // namespace

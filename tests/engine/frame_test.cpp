// One frame as DrawScene composes it, watched through the GL calls it makes.
#include "engine_fixture.h"


#include <array>

namespace {

using Colour = std::vector<double>;
const Colour Shaft = {0.7f, 0.7f, 1.0f, 1.0f}, Piston = {1.0f, 0.5f, 0.5f, 1.0f},
             Rod = {0.7f, 1.0f, 0.7f, 1.0f}, Block = {0.8f, 0.8f, 0.8f, 0.75f};

// The part colours in the order they were set, each checked to go to the material too.
std::vector<Colour> PartColours() {
    std::vector<Colour> colours;
    for (size_t i = 0; i < Calls.size(); ++i) {
        if (Calls[i].name != "glColor4fv") continue;
        // The material call has to be the one directly before the colour call. Its arguments are
        // the face, the property and then the four colour values, so everything from index 2 on
        // must equal what glColor4fv received.
        EXPECT_GT(i, 0u);
        const GLCall& material = Calls[i - 1];
        EXPECT_EQ(material.name, "glMaterialfv");
        EXPECT_EQ(material.args[0], GL_FRONT);
        EXPECT_EQ(material.args[1], GL_AMBIENT_AND_DIFFUSE);
        EXPECT_EQ(Colour(material.args.begin() + 2, material.args.end()), Calls[i].args);
        colours.push_back(Calls[i].args);
    }
    return colours;
}

// Gives Calls.size() when the name isn't found. A missing call therefore sorts after every real
// one, so "comes before" checks fail on it, and passing the result back in as `from` finds nothing
// instead of reading past the end.
size_t IndexOf(const std::string& name, size_t from = 0) {
    for (size_t i = from; i < Calls.size(); ++i)
        if (Calls[i].name == name) return i;
    return Calls.size();
}

TEST_F(EngineTest, FrameOpensWithTheViewAndClosesWithTheSwap) {
    DrawScene();
    // An ASSERT, because the fixed positions below would read past the end of a shorter log.
    ASSERT_GE(Calls.size(), 12u);
    EXPECT_EQ(Calls[0].name, "glClear");
    EXPECT_EQ(Calls[0].args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(Calls[1].name, "glPushMatrix");
    // The move back by 12 comes before the view rotation. GL applies the later call to the scene
    // first, so the scene turns about its own origin and not about the eye.
    EXPECT_EQ(Calls[2].args, (std::vector<double>{0, 0, -12}));
    float view[16];
    QuatToMatrix(view, ViewQuat);
    EXPECT_EQ(Calls[3].name, "glMultMatrixf");
    EXPECT_EQ(Calls[3].args, std::vector<double>(view, view + 16));
    EXPECT_EQ(Calls[4].name, "glPushMatrix");
    EXPECT_EQ(Calls[5].args, (std::vector<double>{0, -0.75f, 0}));
    EXPECT_EQ(Calls[6].name, "glPushMatrix");
    EXPECT_EQ(Calls[7].name, "glRotatef");
    EXPECT_EQ(Calls[7].args, (std::vector<double>{45, 0, 0, 1}));  // half the V's bank angle
    // The V-6 shaft is 4.0 long and is drawn from one end, so -2 puts its middle at the origin.
    EXPECT_EQ(Calls[8].args, (std::vector<double>{0, 0, -2.0}));   // the shaft centred
    EXPECT_EQ(Calls.back().name, "SwapBuffers");
    EXPECT_EQ(SwapCount, 1);
    // Pushes and pops must balance, and the lowest depth must stay at 0 too: a pop ahead of its
    // push would still end balanced.
    EXPECT_EQ(GL.matrixDepth, 0);
    EXPECT_EQ(GL.lowestDepth, 0);
}

// The order matters as well as the colours: shaft, then piston and rod for each cylinder, then the
// block. The block is translucent, so it has to blend over parts already drawn. The V-6 gives 1 +
// 6 * 2 + 1 = 14 colours, the Inline-4 10.
TEST_F(EngineTest, EveryPartGetsItsColourAsMaterialAndColour) {
    ShowBlock = true;
    for (uint32_t m = 0; m < EngineCount; ++m) {
        CurrentEngine = m;
        // Empties the log, so that PartColours sees this engine's frame alone.
        InstallRecorder();
        DrawScene();
        std::vector<Colour> expected = {Shaft};
        for (int i = 0; i < EngineModels[m].Pistons; ++i)
            expected.push_back(Piston), expected.push_back(Rod);
        expected.push_back(Block);
        EXPECT_EQ(PartColours(), expected) << EngineModels[m].Label;
    }
}

// On the Inline-4 the first piston has no throw offset and no bank, so a crank angle of 90 puts
// its pin straight up at (0, 0.5). The rod is 1.5 long and vertical there, which lifts the piston
// to 0.5 + 1.5 = 2.0.
TEST_F(EngineTest, PistonRidesAtItsLiftAndTheRodAtItsPin) {
    CurrentEngine = 1;
    CrankAngle = 90.0f;
    DrawScene();
    // The first piston: turned onto the cylinder axis, then lifted.
    const size_t turn = IndexOf("glRotatef", IndexOf("gluCylinder"));
    // The search starts after the shaft's first cylinder and looks for the turn of -90 about x,
    // which maps the local z axis onto +y. The translate after it moves along z, so the lift is
    // its third argument.
    size_t i = turn;
    while (i < Calls.size() && Calls[i].args != std::vector<double>{-90, 1, 0, 0}) ++i;
    ASSERT_LT(i + 1, Calls.size());
    EXPECT_EQ(Calls[i + 1].name, "glTranslatef");
    EXPECT_NEAR(Calls[i + 1].args[2], 2.0, 1e-6);
    // Its rod: at the pin (0, 0.5), upright.
    const size_t rod = IndexOf("glTranslatef", IndexOf("glColor4fv", i));
    EXPECT_NEAR(Calls[rod].args[0], 0.0, 1e-6);
    EXPECT_NEAR(Calls[rod].args[1], 0.5, 1e-6);
    // The call after the rod's translate is its tilt, and the first argument is the angle: 0 with
    // the pin on the cylinder axis.
    EXPECT_NEAR(Calls[rod + 1].args[0], 0.0, 1e-6);
}

TEST_F(EngineTest, PartsComeFromTheirListsWhenTheyHaveThem) {
    EngineModel& eng = EngineModels[2];
    // Four different names, so the logged order shows which part each glCallList drew.
    // UseDisplayLists stays as start-up left it: the nonzero names alone make the parts come from
    // lists. SetUp zeroes them again before the next fixture test.
    eng.ShaftDL = 11, eng.RodDL = 12, eng.PistonDL = 13, eng.BlockDL = 14;
    CurrentEngine = 2;
    ShowBlock = true;
    ShowInfo = false;
    DrawScene();
    std::vector<double> lists;
    for (const GLCall& c : CallsNamed("glCallList")) lists.push_back(c.args[0]);
    std::vector<double> expected = {11};
    // The same order as in immediate mode, piston before rod: 11, then 13 and 12 six times, then
    // 14.
    for (int i = 0; i < 6; ++i) expected.push_back(13), expected.push_back(12);
    expected.push_back(14);
    EXPECT_EQ(lists, expected);
    EXPECT_EQ(CountCalls("glBegin"), 0);
    EXPECT_EQ(CountCalls("gluCylinder") + CountCalls("gluDisk"), 0);
}

TEST_F(EngineTest, WithoutListsEveryPartIsDrawnImmediately) {
    ShowBlock = true;
    DrawScene();
    EXPECT_EQ(CountCalls("glCallList"), 0);
    // Shaft links (6), rods (6) three batches each; block sections 6 with two plates each.
    int links = 0, plates = 0;
    // Two of the three batches of each link and rod are polygons, which gives 2 * (6 + 6) = 24.
    // The block's plates are told from other quad strips by their size, 146 vertices or 73 pairs.
    // Each comparison adds 0 or 1.
    for (const Batch& b : Batches()) {
        links += b.mode == GL_POLYGON;
        plates += b.mode == GL_QUAD_STRIP && b.vertices.size() == 146;
    }
    EXPECT_EQ(links, 2 * (6 + 6));
    EXPECT_EQ(plates, 12);
}

struct GridLine {
    std::array<float, 3> from, to;
};

TEST_F(EngineTest, BoxDrawsSeventyEightLinesAndThreeWalls) {
    // Start-up leaves texturing off, so it is switched on here; otherwise the box would have
    // nothing to switch off and back on.
    GL.enabled.insert(GL_TEXTURE_2D);
    DrawReferenceBox();
    const std::vector<Batch> b = Batches();
    ASSERT_EQ(b.size(), 7u);
    // Lines sit half a unit apart with both edges included: 13 for x from -3 to 3, 9 for y from -1
    // to 3, 17 for z from -4 to 4. Each of the three walls takes two batches, one per direction.
    const size_t perBatch[] = {13, 9, 13, 17, 9, 17};
    size_t lines = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i].mode, GLenum(GL_LINES));
        EXPECT_EQ(b[i].vertices.size(), 2 * perBatch[i]) << "batch " << i;
        lines += b[i].vertices.size() / 2;
    }
    EXPECT_EQ(lines, 78u);
    // Batch 1 rules the back wall upright from x = -3 to 3; batch 4 the floor across.
    EXPECT_EQ(b[0].vertices[0], (std::vector<float>{-3, -1, -4}));
    // Two vertices make a line, so 0 and 1 are the first line and 25 is the far end of the 13th.
    // In the same way, 33 in the last line batch ends its 17th.
    EXPECT_EQ(b[0].vertices[1], (std::vector<float>{-3, 3, -4}));
    EXPECT_EQ(b[0].vertices[25], (std::vector<float>{3, 3, -4}));
    EXPECT_EQ(b[3].vertices[2], (std::vector<float>{-3, -1, -3.5f}));
    EXPECT_EQ(b[3].vertices[3], (std::vector<float>{3, -1, -3.5f}));
    EXPECT_EQ(b[5].vertices[33], (std::vector<float>{-3, 3, 4}));
    EXPECT_EQ(b[6].mode, GLenum(GL_QUADS));
    ASSERT_EQ(b[6].vertices.size(), 12u);
    // Vertices 0, 5 and 10 each fall in a different quad. Every wall lies 0.01 outside its grid
    // (-3.01, -1.01, -4.01), so the lines don't fight it for the same depth.
    EXPECT_EQ(b[6].vertices[0], (std::vector<float>{-3.01f, -1, -4}));
    EXPECT_EQ(b[6].vertices[5], (std::vector<float>{3, -1.01f, -4}));
    EXPECT_EQ(b[6].vertices[10], (std::vector<float>{3, 3, -4.01f}));

    // Drawn white and then bluish grey, unlit and untextured; both switched back on after.
    const size_t firstLine = IndexOf("glBegin");
    const std::vector<GLCall> colours = CallsNamed("glColor3f");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].args, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(colours[1].args, (std::vector<double>{0.4f, 0.4f, 0.6f}));
    for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_2D}) {
        bool disabledBefore = false;
        // Only calls before the first glBegin count: switching off later would leave the first
        // lines lit or textured.
        for (size_t i = 0; i < firstLine; ++i)
            disabledBefore |= Calls[i].name == "glDisable" && Calls[i].args[0] == cap;
        EXPECT_TRUE(disabledBefore) << cap;
        EXPECT_TRUE(GL.enabled.count(cap)) << cap;
    }
    EXPECT_EQ(GL.lineWidth, 1.0f);
}

TEST_F(EngineTest, BoxLeavesOffWhatWasOff) {
    GL.enabled.erase(GL_LIGHTING);
    // A width other than the default of 1, so that the change made by the box shows.
    GL.lineWidth = 1.5f;
    DrawReferenceBox();
    EXPECT_FALSE(GL.enabled.count(GL_LIGHTING));
    EXPECT_FALSE(GL.enabled.count(GL_TEXTURE_2D));
    EXPECT_EQ(GL.lineWidth, 1.0f);  // not restored
}

// Runs with blending off and then on beforehand. The block must enable blending only if it was
// off, and disable it afterwards only in that case; otherwise it would switch off blending that
// its caller still needs.
TEST_F(EngineTest, BlockIsBlendedWithoutDepthWritesAndCulled) {
    for (bool blendingBefore : {false, true}) {
        SCOPED_TRACE(blendingBefore ? "blending on before" : "blending off before");
        InstallRecorder();
        if (blendingBefore) GL.enabled.insert(GL_BLEND);
        DrawTranslucentBlock();
        const size_t firstWall = IndexOf("glBegin");
        ASSERT_LT(firstWall, Calls.size());
        // Depth writes have to stop before the first wall, or a translucent face would hide what
        // is drawn behind it later.
        const size_t mask = IndexOf("glDepthMask");
        EXPECT_LT(mask, firstWall);
        EXPECT_EQ(Calls[mask].args[0], GL_FALSE);
        const std::vector<GLCall> enables = CallsNamed("glEnable");
        std::set<double> enabledHere;
        for (const GLCall& c : enables) enabledHere.insert(c.args[0]);
        EXPECT_TRUE(enabledHere.count(GL_CULL_FACE));
        EXPECT_EQ(enabledHere.count(GL_BLEND), blendingBefore ? 0u : 1u);
        EXPECT_EQ(PartColours(), std::vector<Colour>{Block});
        // Depth writes must come back on, because glClear obeys the mask too: left off, the next
        // frame would keep this frame's depths.
        EXPECT_TRUE(GL.depthMask);
        EXPECT_FALSE(GL.enabled.count(GL_CULL_FACE));
        EXPECT_EQ(GL.enabled.count(GL_BLEND), blendingBefore ? 1u : 0u);
        EXPECT_EQ(GL.matrixDepth, 0);
    }
}

TEST_F(EngineTest, InfoLineOfTheFirstFrame) {
    GL.enabled.insert(GL_TEXTURE_2D);
    DrawScene();
    // The rate is 0 because the first frame only opens the counting window; no full second has
    // been measured yet.
    EXPECT_EQ(DrawnText, "V-6  0 FPS  Immediate mode");
    const size_t raster = IndexOf("glWindowPos2iARB");
    ASSERT_LT(raster, Calls.size());
    EXPECT_EQ(Calls[raster].args, (std::vector<double>{10, 10}));
    EXPECT_LT(raster, IndexOf("DrawText"));
    // White, unlit, untextured text; lighting and texturing come back for the next frame.
    const std::vector<GLCall> white = CallsNamed("glColor3f");
    ASSERT_FALSE(white.empty());
    EXPECT_EQ(white.back().args, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(TextDrawnLit, 0);
    EXPECT_TRUE(GL.enabled.count(GL_LIGHTING));
    EXPECT_TRUE(GL.enabled.count(GL_TEXTURE_2D));
}

TEST_F(EngineTest, InfoLineTextFollowsModelRateAndMode) {
    struct Case {
        uint32_t engine;
        int fps;
        bool lists;
        const char* text;
    } const cases[] = {
        {0, 0, false, "V-6  0 FPS  Immediate mode"},
        {1, 60, true, "Inline-4  60 FPS  Display Lists"},
        {2, 1234, false, "Boxer-6  1234 FPS  Immediate mode"},
    };
    for (const Case& c : cases) {
        DrawnText.clear();
        CurrentEngine = c.engine;
        ShownFps = c.fps;
        UseDisplayLists = c.lists;
        // Called without a whole frame around it, so the rate set above is the one shown. The mode
        // text follows UseDisplayLists alone, as no list exists in these cases.
        DrawInfoLine();
        EXPECT_EQ(DrawnText, c.text);
    }
}

TEST_F(EngineTest, InfoLineRasterPositionOnOlderContexts) {
    struct Case {
        int arb, core14;
        const char* call;
    } const cases[] = {{1, 1, "glWindowPos2iARB"},
                       {1, 0, "glWindowPos2iARB"},
                       {0, 1, "glWindowPos2i"},
                       {0, 0, "glRasterPos2i"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        InstallRecorder();
        DrawnText.clear();
        // Set after InstallRecorder, which resets both flags to 1. The ARB call wins over the core
        // one, and glRasterPos2i is left for contexts with neither.
        Has_GL_ARB_window_pos = c.arb;
        Has_GL_VERSION_1_4 = c.core14;
        DrawInfoLine();
        for (const char* name : {"glWindowPos2iARB", "glWindowPos2i", "glRasterPos2i"})
            EXPECT_EQ(CountCalls(name), std::string(name) == c.call ? 1 : 0) << name;
        EXPECT_EQ(CallsNamed(c.call)[0].args, (std::vector<double>{10, 10}));
        EXPECT_LT(IndexOf(c.call), IndexOf("DrawText"));
        EXPECT_EQ(DrawnText, "V-6  0 FPS  Immediate mode");
    }
    // GL 1.0's way: a pixel projection of the 800 x 500 window, and both matrices as they were.
    EXPECT_EQ(CallsNamed("glOrtho")[0].args, (std::vector<double>{0, 800, 0, 500, -1, 1}));
    EXPECT_EQ(GL.matrixDepth, 0);
    EXPECT_EQ(CallsNamed("glMatrixMode").back().args[0], GL_MODELVIEW);

    // A flag without its entry point never reaches a null slot.
    InstallRecorder();
    Has_GL_ARB_window_pos = 1;
    Has_GL_VERSION_1_4 = 1;
    // Both flags claim support while the slots are emptied one by one, so the choice must test the
    // pointer as well. InstallRecorder fills the slots again before the next test.
    glWindowPos2iARB = nullptr;
    DrawInfoLine();
    EXPECT_EQ(CountCalls("glWindowPos2i"), 1);
    glWindowPos2i = nullptr;
    DrawInfoLine();
    EXPECT_EQ(CountCalls("glRasterPos2i"), 1);
}

TEST_F(EngineTest, HiddenInfoStillCountsTheRate) {
    ShowInfo = false;
    TestClockMs = 500;
    DrawScene();
    EXPECT_EQ(CountCalls("DrawText"), 0);
    EXPECT_EQ(RateFrames, 1);
    // 500 ms is exactly 0.5 seconds in binary, so == is enough here.
    EXPECT_EQ(RateWindowStart, 0.5);
}

TEST_F(EngineTest, OnScreenRateOverWindowsOfAtLeastASecond) {
    // The first frame opens the window and counts in it.
    TestClockMs = 500;
    UpdateShownFps();
    EXPECT_EQ(ShownFps, 0);
    EXPECT_EQ(RateFrames, 1);
    // 99 frames, from 510 to 1490 ms. With the opening frame and the one at 1500 that makes 101 in
    // exactly one second. The frame that closes a window counts in it, and the next window starts
    // at 0 frames.
    for (int t = 510; t < 1500; t += 10) {
        TestClockMs = t;
        UpdateShownFps();
        ASSERT_EQ(ShownFps, 0);
    }
    TestClockMs = 1500;
    UpdateShownFps();
    EXPECT_EQ(ShownFps, 101);
    EXPECT_EQ(RateFrames, 0);
    EXPECT_EQ(RateWindowStart, 1.5);
    // Three frames in two seconds: 1.5 rounds up to 2.
    for (int t : {2000, 2400, 3500}) {
        TestClockMs = t;
        UpdateShownFps();
    }
    EXPECT_EQ(ShownFps, 2);
}

// A run that saves a frame shows the rate from its start before a full second has passed.
TEST_F(EngineTest, RateSoFarBeforeTheFirstFullSecond) {
    ShowRateSoFar = true;
    // The window is already open at 0.5 seconds, so the frame at 600 ms doesn't open one of its
    // own.
    RateWindowStart = 0.5;
    for (int t : {600, 700, 800, 900}) {
        TestClockMs = t;
        UpdateShownFps();
    }
    EXPECT_EQ(ShownFps, 10);  // 4 frames in 0.4 seconds
    // The fifth frame completes the second: 5 / 1.0 = 5, and the early rate switches itself off.
    // Were it still on, the frame at 1600 ms would show 1 / 0.1 = 10.
    TestClockMs = 1500;
    UpdateShownFps();
    EXPECT_EQ(ShownFps, 5);
    EXPECT_FALSE(ShowRateSoFar);
    // From then on whole windows of a second alone.
    for (int t : {1600, 1700}) {
        TestClockMs = t;
        UpdateShownFps();
        EXPECT_EQ(ShownFps, 5);
    }
}

TEST_F(EngineTest, ConsoleReportAfterFiveSeconds) {
    testing::internal::CaptureStdout();
    for (int frame = 1; frame <= 300; ++frame) {
        TestClockMs = frame * 5000 / 300;
        CountFrameForReport();
    }
    // These ten frames print nothing, as fewer than five seconds have passed since the last
    // report. The one at 10001 ms is the 11th: 11 / 5.001 = 2.1996, printed as 2.200. The next
    // period starts at that frame's time, not at an even 10000.
    for (int frame = 1; frame <= 10; ++frame) {
        TestClockMs = 5000 + frame * 100;
        CountFrameForReport();
    }
    TestClockMs = 10001;
    CountFrameForReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "300 frames in  5.000 seconds = 60.000 FPS\n"
              "11 frames in  5.001 seconds =  2.200 FPS\n");
    EXPECT_EQ(ReportStartMs, 10001);
    EXPECT_EQ(ReportFrames, 0);
}

TEST_F(EngineTest, FrameLeavesDepthMaskCullingAndBlendingAsFound) {
    ShowBlock = true;
    ShowBox = true;
    for (bool wireframe : {false, true}) {
        InstallRecorder();
        // Assigned after InstallRecorder, which empties the set. The wireframe state has lighting
        // off and blending on, the reverse of the solid one, so box and block code that set a
        // fixed state on leaving would fail one of the two passes.
        GL.enabled = {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE};
        if (wireframe)
            GL.enabled = {GL_DEPTH_TEST, GL_LIGHT0, GL_NORMALIZE, GL_BLEND, GL_LINE_SMOOTH};
        const std::set<GLenum> before = GL.enabled;
        DrawScene();
        EXPECT_EQ(GL.enabled, before);
        EXPECT_TRUE(GL.depthMask);
        EXPECT_EQ(GL.matrixDepth, 0);
        EXPECT_EQ(GL.lowestDepth, 0);
        EXPECT_EQ(GL.lineWidth, 1.0f);
    }
}

}  // namespace

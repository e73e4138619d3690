// The demo's drawing on the real driver: GLU's quadric parts seen through GL feedback mode, the
// frame drawn from display lists against the frame drawn immediately, and the lists' lifetime.
#include "gl_binding.h"

#include <GL/glu.h>

#include "bitmap_font.h"
#include "engine.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer runtime's count of live heap bytes (GCC ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The GLUT window with its frames' swaps held back, so that the back buffer can be read.
Platform HeldWindow = GlutPlatform;

struct Box {
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
};

class DriverTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        int argc = 1;
        char name[] = "engine_driver_test";
        char* argv[] = {name, nullptr};
        HeldWindow.SwapBuffers = [] {};
        ThePlatform = &HeldWindow;
        ASSERT_TRUE(ThePlatform->Open(&argc, argv, WindowWidth, WindowHeight));
        ASSERT_EQ(ThePlatform->Bind(), 1);
        Q = gluNewQuadric();
        gluQuadricNormals(Q, GLU_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        InitDemoState();
    }

    // Runs draw in feedback mode and returns the buffer GL filled.
    static std::vector<float> Feedback(const std::function<void()>& draw) {
        std::vector<float> buffer(1 << 22);
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_GE(used, 0) << "feedback buffer too small";
        buffer.resize(std::max(used, 0));
        return buffer;
    }

    // A view on which window coordinates read back as scene coordinates: 50 pixels a unit,
    // origin at (500, 500), depth 0 at z = +10 and 1 at z = -10.
    static void SceneUnitsView() {
        glViewport(0, 0, 1000, 1000);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Polygons of a GL_3D feedback buffer: their count and the scene-space box of their vertices.
    static int Polygons(const std::vector<float>& fb, Box* box = nullptr) {
        int polygons = 0;
        for (size_t i = 0; i < fb.size();) {
            const int token = int(fb[i++]);
            if (token == GL_POLYGON_TOKEN) {
                const int n = int(fb[i++]);
                for (int v = 0; v < n; ++v, i += 3) {
                    if (!box) continue;
                    const float p[3] = {fb[i] / 50 - 10, fb[i + 1] / 50 - 10, 10 - 20 * fb[i + 2]};
                    for (int a = 0; a < 3; ++a) {
                        box->lo[a] = std::min(box->lo[a], p[a]);
                        box->hi[a] = std::max(box->hi[a], p[a]);
                    }
                }
                ++polygons;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 6;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                       token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
                i += 3;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i += 1;
            } else {
                ADD_FAILURE() << "unknown feedback token " << token;
                break;
            }
        }
        return polygons;
    }

    // What the heap holds for live blocks. Unlike the resident size it does not move with
    // fragmentation, the allocator's caching or a sanitizer's quarantine of freed blocks, so a
    // busy machine cannot make it grow.
    static long HeapInUseKiB() {
#ifdef __SANITIZE_ADDRESS__
        return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
        const struct mallinfo2 info = mallinfo2();
        return long((info.uordblks + info.hblkhd) / 1024);
#endif
    }
};

void ExpectBox(const Box& b, const float lo[3], const float hi[3]) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(b.lo[a], lo[a], 2e-3) << "axis " << a;
        EXPECT_NEAR(b.hi[a], hi[a], 2e-3) << "axis " << a;
    }
}

TEST_F(DriverTest, PistonReachesFromSkirtToCrown) {
    SceneUnitsView();
    Box box;
    EXPECT_GT(Polygons(Feedback([] { DrawPiston(&EngineModels[0]); }), &box), 0);
    // GLU's 30 slices put no vertex on the x axis: the widest ones are 6 degrees off it.
    const float rx = float(0.5 * std::cos(6 * M_PI / 180));
    const float lo[3] = {-rx, -0.5f, -0.11f}, hi[3] = {rx, 0.5f, 0.49f};
    ExpectBox(box, lo, hi);
}

TEST_F(DriverTest, ShaftsSpanTheirLengthAndThrows) {
    SceneUnitsView();
    for (const EngineModel& eng : EngineModels) {
        SCOPED_TRACE(eng.Label);
        Box box;
        Polygons(Feedback([&] { DrawShaft(&eng); }), &box);
        EXPECT_NEAR(box.lo[2], 0.0, 2e-3);
        EXPECT_NEAR(box.hi[2], ShaftLength(&eng), 2e-3);
        // The webs reach 0.5 + 1.2 * 0.25 from the axis on the side of each throw.
        EXPECT_NEAR(std::max({-box.lo[0], box.hi[0], -box.lo[1], box.hi[1]}), 0.8, 2e-3);
    }
}

TEST_F(DriverTest, BlockSitsAboveTheShaftOnTheCylinderAxes) {
    SceneUnitsView();
    // The Inline-4's cylinders stand along +y: sections 1.0 to 2.4 above the axis.
    Box box;
    Polygons(Feedback([] { DrawBlockWithHole(&EngineModels[1]); }), &box);
    const float lo[3] = {-0.6f, 1.0f, 0.2f}, hi[3] = {0.6f, 2.4f, 5.0f};
    ExpectBox(box, lo, hi);
}

TEST_F(DriverTest, QuadricFacesOutwardAgainAfterPistonAndBlock) {
    SceneUnitsView();
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);  // the journals from the side, not end-on
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glEnable(GL_CULL_FACE);
    const EngineModel* eng = &EngineModels[0];
    const std::vector<float> fresh = Feedback([&] { DrawShaft(eng); });
    Feedback([&] {
        DrawPiston(eng);
        DrawBlockWithHole(eng);
    });
    EXPECT_TRUE(Feedback([&] { DrawShaft(eng); }) == fresh);
    // Culling does see the orientation: drawn inside out, other faces survive.
    gluQuadricOrientation(Q, GLU_INSIDE);
    EXPECT_FALSE(Feedback([&] { DrawShaft(eng); }) == fresh);
    gluQuadricOrientation(Q, GLU_OUTSIDE);
    glDisable(GL_CULL_FACE);
}

// The back buffer of the last DrawScene (the swap is held back below).
std::vector<unsigned char> FramePixels() {
    std::vector<unsigned char> pixels(size_t(WindowWidth) * WindowHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(DriverTest, ListFrameIsPixelIdenticalToTheImmediateFrame) {
    // Mesa crashes replaying some GLU lists in feedback mode, so this compares pixels.
    ReshapeWindow(800, 500);
    ShowInfo = false;
    ShowBlock = true;
    ShowBox = true;
    CrankAngle = 37.0f;
    for (int style = 0; style < 3; ++style) {
        std::vector<std::vector<unsigned char>> immediate;
        for (uint32_t m = 0; m < EngineCount; ++m) {
            CurrentEngine = m;
            DrawScene();
            immediate.push_back(FramePixels());
        }
        ToggleDisplayLists();
        for (uint32_t m = 0; m < EngineCount; ++m) {
            CurrentEngine = m;
            DrawScene();
            const std::vector<unsigned char> lists = FramePixels();
            size_t background = 0;
            for (size_t p = 0; p < lists.size(); p += 4) background += lists[p] == lists[p + 2];
            EXPECT_LT(background, lists.size() / 4) << "nothing drawn";
            EXPECT_TRUE(lists == immediate[m])
                << EngineModels[m].Label << ", style " << RenderStyle;
        }
        ToggleDisplayLists();
        NextRenderStyle();
    }
    CurrentEngine = 0;
}

TEST_F(DriverTest, InfoLineWithoutWindowPositionLandsOnTheSamePixels) {
    ReshapeWindow(800, 500);
    const auto info = [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawInfoLine();
        return FramePixels();
    };
    const std::vector<unsigned char> placed = info();
    size_t white = 0;
    for (size_t p = 0; p < placed.size(); p += 4) white += placed[p] == 255 && placed[p + 2] == 255;
    EXPECT_GT(white, 100u);

    // Each line moves the raster position along: the fallback must put it back every time.
    const int arb = Has_GL_ARB_window_pos, core14 = Has_GL_VERSION_1_4;
    Has_GL_ARB_window_pos = Has_GL_VERSION_1_4 = 0;
    for (int line = 0; line < 2; ++line) EXPECT_TRUE(info() == placed) << "line " << line;
    Has_GL_ARB_window_pos = arb, Has_GL_VERSION_1_4 = core14;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The project's glyphs, for the platforms without GLUT, against GLUT's own 8 x 13 font drawn
// from the same raster position. X's misc-fixed font and freeglut's table part in a few pixels
// of six characters (' * - B D `); rows upside down, a wrong origin, bit order or advance would
// move hundreds of pixels of most characters.
TEST_F(DriverTest, OwnGlyphsDrawWhatGlutDraws) {
    ReshapeWindow(800, 500);
    std::string all;
    for (int c = FirstGlyph; c <= LastGlyph; ++c) all += char(c);
    all += '|';  // after the rest: it shows where the advances left the raster position
    const auto text = [&](void (*draw)(const char*)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 1.0f, 1.0f);
        glWindowPos2i(3, 20);
        draw(all.c_str());
        glEnable(GL_LIGHTING);
        return FramePixels();
    };
    const std::vector<unsigned char> glut = text(ThePlatform->DrawText);
    const std::vector<unsigned char> own = text(DrawBitmapText);
    std::vector<int> differ(all.size() + 1);  // by character cell; the last for outside them
    size_t lit = 0;
    for (size_t p = 0; p < own.size(); p += 4) {
        const int x = int(p / 4 % size_t(WindowWidth)) - 3;
        lit += glut[p] == 255;
        if (glut[p] != own[p])
            ++differ[x >= 0 && x < GlyphWidth * int(all.size()) ? x / GlyphWidth : all.size()];
    }
    EXPECT_GT(lit, 1000u);
    int characters = 0;
    for (size_t i = 0; i < differ.size(); ++i) {
        characters += differ[i] > 0;
        EXPECT_LE(differ[i], 20) << (i < all.size() ? all.substr(i, 1) : "outside the cells");
    }
    EXPECT_LE(characters, 6);
}

TEST_F(DriverTest, ThisContextMeetsTheNeedsAndAMissingOneIsNamed) {
    EXPECT_EQ(FirstUnmetGLNeed(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CheckGLNeeds());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    char version[32];
    std::snprintf(version, sizeof version, "%d.%d", ContextVersion.Major, ContextVersion.Minor);
    // A context below 1.1 hears of the version, whatever else it lacks.
    const int v10 = Has_GL_VERSION_1_0, v11 = Has_GL_VERSION_1_1;
    Has_GL_VERSION_1_0 = Has_GL_VERSION_1_1 = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckGLNeeds());
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        std::string("engine: the demo needs OpenGL 1.1 (for glGenTextures); this context has ") +
            version + "\n");
    Has_GL_VERSION_1_0 = v10, Has_GL_VERSION_1_1 = v11;

    // The version is there but the library gave no entry point.
    const auto bindTexture = glBindTexture;
    glBindTexture = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckGLNeeds());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("engine: this OpenGL ") + version + " context has no glBindTexture\n");
    glBindTexture = bindTexture;
    EXPECT_EQ(FirstUnmetGLNeed(), nullptr);
}

TEST_F(DriverTest, TwoHundredToggleRoundsLeaveNoListBehind) {
    const auto round = [](std::vector<GLuint>* names) {
        ToggleDisplayLists();
        for (const EngineModel& eng : EngineModels)
            for (GLuint name : {eng.ShaftDL, eng.RodDL, eng.PistonDL, eng.BlockDL}) {
                EXPECT_NE(name, 0u);
                EXPECT_TRUE(glIsList(name));
                names->push_back(name);
            }
        ToggleDisplayLists();
    };
    std::vector<GLuint> names;
    for (int i = 0; i < 20; ++i) round(&names);
    const long warm = HeapInUseKiB();
    for (int i = 20; i < 200; ++i) round(&names);
    const long grown = HeapInUseKiB() - warm;
    EXPECT_FALSE(UseDisplayLists);
    for (GLuint name : names) ASSERT_FALSE(glIsList(name)) << name;
    for (const EngineModel& eng : EngineModels)
        EXPECT_EQ(eng.ShaftDL | eng.RodDL | eng.PistonDL | eng.BlockDL, 0u);
    // 180 more rounds compile some 40 MB of lists; none of it may stay.
    EXPECT_LT(grown, 2048) << "KiB";
    std::printf("heap growth over 180 rounds: %ld KiB\n", grown);
}

}  // namespace

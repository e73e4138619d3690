// frame.cpp: DrawScene, the one function that draws, with the box, the block and the info line.

#include "gl_binding.h"

#include "engine.h"
#include "engine_system.h"
#include "platform.h"
#include "rotation.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Each part's colour goes both into the front material and into the current colour, so that it
// keeps its colour in the unlit wireframe style too.
constexpr float ShaftColour[4] = {0.7f, 0.7f, 1.0f, 1.0f};
constexpr float PistonColour[4] = {1.0f, 0.5f, 0.5f, 1.0f};
constexpr float RodColour[4] = {0.7f, 1.0f, 0.7f, 1.0f};
constexpr float BlockColour[4] = {0.8f, 0.8f, 0.8f, 0.75f};

constexpr int InfoLineX = 10, InfoLineY = 10;
constexpr int ReportPeriodMs = 5000;

void SetPartColour(const float colour[4]) {
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glColor4fv(colour);
}

// One ruled wall: a line per counter value from first to last, 0.5 apart.
struct GridBatch {
    int axis;  // the coordinate the counter runs along: 0 x, 1 y, 2 z
    float first, last;
    float from[3], to[3];  // the line's ends; the counter replaces coordinate `axis`
};

constexpr GridBatch BoxGrid[] = {
    {0, -3.0f, 3.0f, {0, -1, -4}, {0, 3, -4}},  // back wall, upright lines
    {1, -1.0f, 3.0f, {-3, 0, -4}, {3, 0, -4}},  // back wall, level lines
    {0, -3.0f, 3.0f, {0, -1, -4}, {0, -1, 4}},  // floor, lines front to back
    {2, -4.0f, 4.0f, {-3, -1, 0}, {3, -1, 0}},  // floor, lines across
    {1, -1.0f, 3.0f, {-3, 0, -4}, {-3, 0, 4}},  // left wall, level lines
    {2, -4.0f, 4.0f, {-3, -1, 0}, {-3, 3, 0}},  // left wall, upright lines
};
static_assert(std::size(BoxGrid) == 6);

// Each wall's quad sits 0.01 behind its grid so the lines stay visible.
constexpr float BoxWalls[3][4][3] = {
    {{-3.01f, -1, -4}, {-3.01f, 3, -4}, {-3.01f, 3, 4}, {-3.01f, -1, 4}},  // left wall
    {{-3, -1.01f, -4}, {3, -1.01f, -4}, {3, -1.01f, 4}, {-3, -1.01f, 4}},  // floor
    {{-3, -1, -4.01f}, {3, -1, -4.01f}, {3, 3, -4.01f}, {-3, 3, -4.01f}},  // back wall
};

// Without a window-position entry point: one unit per pixel from the lower-left corner puts the
// raster position on the pixel itself. Skipping the call instead would leave the text wherever
// the last frame's characters moved it, off the window after a few frames.
void RasterPosInWindow(int x, int y) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, std::max(WindowWidth, 1), 0.0, std::max(WindowHeight, 1), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(x, y);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void DrawPistonsAndRods(const EngineModel* eng, float crankAngle) {
    for (int i = 0; i < eng->Pistons; ++i) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, PistonShaftPosition(eng, i));
        glRotatef(-eng->BankAngle * float(BankOfPiston(eng, i)), 0.0f, 0.0f, 1.0f);

        SetPartColour(PistonColour);
        const PistonPose pose = PlacePiston(eng, i, crankAngle);

        glPushMatrix();
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);  // the piston's +z becomes the cylinder axis
        glTranslatef(0.0f, 0.0f, pose.Lift);
        if (eng->PistonDL)
            glCallList(eng->PistonDL);
        else
            DrawPiston(eng);
        glPopMatrix();

        SetPartColour(RodColour);
        glPushMatrix();
        glTranslatef(pose.X, pose.Y, 0.0f);
        glRotatef(pose.Tilt, 0.0f, 0.0f, 1.0f);
        if (eng->RodDL)
            glCallList(eng->RodDL);
        else
            DrawLink(eng->RodLength, eng->RodThickness, eng->ThrowPinRadius, eng->GudgeonPinRadius);
        glPopMatrix();

        glPopMatrix();
    }
}

}  // namespace

void DrawReferenceBox() {
    // The box is a flat backdrop whatever the style: no shading, no reflection.
    const GLboolean lighting = glIsEnabled(GL_LIGHTING);
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);

    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    for (const GridBatch& b : BoxGrid) {
        glBegin(GL_LINES);
        for (float v = b.first; v <= b.last; v += 0.5f) {
            float from[3] = {b.from[0], b.from[1], b.from[2]};
            float to[3] = {b.to[0], b.to[1], b.to[2]};
            from[b.axis] = v;
            to[b.axis] = v;
            glVertex3f(from[0], from[1], from[2]);
            glVertex3f(to[0], to[1], to[2]);
        }
        glEnd();
    }

    glColor3f(0.4f, 0.4f, 0.6f);
    glBegin(GL_QUADS);
    for (const auto& wall : BoxWalls)
        for (const auto& v : wall) glVertex3f(v[0], v[1], v[2]);
    glEnd();

    if (lighting) glEnable(GL_LIGHTING);
    if (texturing) glEnable(GL_TEXTURE_2D);
}

void DrawTranslucentBlock() {
    // The wireframe style blends already and must keep blending after the block.
    const GLboolean blending = glIsEnabled(GL_BLEND);
    // Without depth writes the parts behind the block's far walls stay visible through it.
    glDepthMask(GL_FALSE);
    if (!blending) glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);

    const EngineModel* eng = &EngineModels[CurrentEngine];
    SetPartColour(BlockColour);
    if (eng->BlockDL)
        glCallList(eng->BlockDL);
    else
        DrawBlockWithHole(eng);

    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    if (!blending) glDisable(GL_BLEND);
}

void UpdateShownFps() {
    const double t = ThePlatform->ElapsedMs() / 1000.0;
    ++RateFrames;
    if (RateWindowStart < 0.0) {
        // The first window counts the frame that opened it.
        RateWindowStart = t;
        ShownFps = 0;
    } else if (t - RateWindowStart >= 1.0) {
        ShownFps = int32_t(RateFrames / (t - RateWindowStart) + 0.5);
        RateWindowStart = t;
        RateFrames = 0;
        ShowRateSoFar = false;
    } else if (ShowRateSoFar && t > RateWindowStart) {
        ShownFps = int32_t(RateFrames / (t - RateWindowStart) + 0.5);
    }
}

void DrawInfoLine() {
    const GLboolean lighting = glIsEnabled(GL_LIGHTING);
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    char text[100];
    std::snprintf(text, sizeof text, "%s  %d FPS  %s", EngineModels[CurrentEngine].Label, ShownFps,
                  UseDisplayLists ? "Display Lists" : "Immediate mode");

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    // The extension's entry point where the context has it, else the same call of core GL 1.4,
    // else GL 1.0's raster position through a projection of the window's pixels.
    if (Has_GL_ARB_window_pos && glWindowPos2iARB)
        glWindowPos2iARB(InfoLineX, InfoLineY);
    else if (Has_GL_VERSION_1_4 && glWindowPos2i)
        glWindowPos2i(InfoLineX, InfoLineY);
    else
        RasterPosInWindow(InfoLineX, InfoLineY);
    ThePlatform->DrawText(text);

    if (lighting) glEnable(GL_LIGHTING);
    if (texturing) glEnable(GL_TEXTURE_2D);
}

void CountFrameForReport() {
    const int32_t t = ThePlatform->ElapsedMs();
    ++ReportFrames;
    if (ReportToConsole && t - ReportStartMs >= ReportPeriodMs) PrintReport(t);
}

void PrintReport(int32_t nowMs) {
    // A run that ends within its first millisecond still gets a finite rate.
    const float seconds = float(std::max(nowMs - ReportStartMs, 1) / 1000.0);
    const float rate = float(ReportFrames) / seconds;
    char line[100];
    const int length =
        std::snprintf(line, sizeof line, "%d frames in %6.3f seconds = %6.3f FPS\n", ReportFrames, seconds, rate);
    WriteReportLine(ReportOnStandardError, line,
                    std::size_t(std::min<int>(length, sizeof line - 1)));
    ReportStartMs = nowMs;
    ReportFrames = 0;
}

void DrawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // View: the trackball's rotation about the engine's centre, ViewDistance in front of the eye.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -ViewDistance);
    float view[16];
    QuatToMatrix(view, ViewQuat);
    glMultMatrixf(view);

    glPushMatrix();
    glTranslatef(0.0f, -0.75f, 0.0f);
    if (ShowBox) DrawReferenceBox();

    const EngineModel* eng = &EngineModels[CurrentEngine];
    const float crankAngle = CrankAngle;
    // Engine frame: the shaft centred on the origin, the banks symmetric about +y.
    glPushMatrix();
    glRotatef(eng->BankAngle / 2.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(0.0f, 0.0f, -ShaftLength(eng) / 2.0f);

    SetPartColour(ShaftColour);
    glPushMatrix();
    glRotatef(crankAngle, 0.0f, 0.0f, 1.0f);
    if (eng->ShaftDL)
        glCallList(eng->ShaftDL);
    else
        DrawShaft(eng);
    glPopMatrix();

    DrawPistonsAndRods(eng, crankAngle);
    // Last, so that every opaque part shows through it.
    if (ShowBlock) DrawTranslucentBlock();
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();

    UpdateShownFps();
    if (ShowInfo) DrawInfoLine();
    CountFrameForReport();
    FinishFrame();
}

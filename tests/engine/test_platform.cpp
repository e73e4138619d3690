/*
 * Lets the engine's tests run without a window: a platform call does nothing, answers from a
 * global that the test sets, or leaves a count or value for the test to read. Drawing calls also
 * go into Calls, the log they share with the GL recorder, so their order can be checked. The
 * globals outlive a test, so ResetTestPlatform has to run before the next one.
 */
#include "gl_recorder.h"

#include <GL/glu.h>

#include "test_platform.h"

#include <cstdio>

int TestClockMs = 0;
int RedisplayRequests = 0;
int SetIdleCalls = 0;
bool IdleOn = false;
int SwapCount = 0;
int DestroyedWindow = -1;
std::string DrawnText;
int TextDrawnLit = 0;

void ResetTestPlatform() {
    TestClockMs = 0;
    RedisplayRequests = 0;
    SetIdleCalls = 0;
    IdleOn = false;
    SwapCount = 0;
    DestroyedWindow = -1;
    DrawnText.clear();
    TextDrawnLit = 0;
}

namespace {

bool Never(int*, char**, int, int) {
    return false;
}

int NoBinding() {
    return 0;
}

bool Nothing() {
    return true;
}

void NoInput() {}

void CountSetIdle(bool on) {
    ++SetIdleCalls;
    IdleOn = on;
}

void NoLoop() {}

int32_t ReadClock() {
    return TestClockMs;
}

void Swap() {
    // Logged as well as counted, to show where the swap falls among the drawing calls.
    Calls.push_back({"SwapBuffers", {}});
    ++SwapCount;
}

void DrawText(const char* text) {
    Calls.push_back({"DrawText", {}});
    DrawnText += text;
    // A call made with both lighting and texturing on counts once.
    if (GL.enabled.count(GL_LIGHTING) || GL.enabled.count(GL_TEXTURE_2D)) ++TextDrawnLit;
}

void CountRedisplay() {
    ++RedisplayRequests;
}

void Destroy(int32_t window) {
    DestroyedWindow = window;
    std::fprintf(stderr, "DestroyWindow(%d)\n", window);  // seen by exit tests
}

}  // namespace

const Platform TestPlatform = {
    .Backend = "test",
    .Name = "window",
    .Windowed = true,
    .Open = Never,
    .Bind = NoBinding,
    .Prepare = Nothing,
    .InstallInput = NoInput,
    .SetIdle = CountSetIdle,
    .Run = NoLoop,
    .PumpEvents = NoLoop,
    .ElapsedMs = ReadClock,
    .SwapBuffers = Swap,
    .DrawText = DrawText,
    .PostRedisplay = CountRedisplay,
    .DestroyWindow = Destroy,
    .DrawBuffer = GL_BACK,
};

void gluCylinder(GLUquadric*, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                 GLint stacks) {
    // The log holds arguments as doubles, which represent these integers exactly.
    Calls.push_back({"gluCylinder", {base, top, height, double(slices), double(stacks)}});
}

void gluDisk(GLUquadric*, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
    Calls.push_back({"gluDisk", {inner, outer, double(slices), double(loops)}});
}

void gluQuadricOrientation(GLUquadric*, GLenum orientation) {
    Calls.push_back({"gluQuadricOrientation", {double(orientation)}});
    // Kept as state too, besides the log entry.
    GL.quadricOrientation = int(orientation);
}

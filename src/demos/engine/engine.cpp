// engine.cpp: the demo's state, its tables, the kinematics and the callbacks that do not draw.
//
// [SECTION] Demo state
// [SECTION] Engine models and crank kinematics
// [SECTION] Window and clock callbacks
// [SECTION] Commands
// [SECTION] Mouse navigation

#include "gl_binding.h"

#include "engine.h"
#include "gl_checks.h"
#include "platform.h"
#include "rotation.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <iterator>

// ---------------------------------------------------------------------------------------------
// [SECTION] Demo state

int32_t WindowWidth = 800;
int32_t WindowHeight = 500;
int32_t WindowId = 0;
GLUquadric* Q = nullptr;
uint32_t ReflectTexture = 0;
float ViewQuat[4] = {InitialViewQuat[0], InitialViewQuat[1], InitialViewQuat[2],
                     InitialViewQuat[3]};
float ViewDistance = InitialViewDistance;
bool Rotating = false;
bool Zooming = false;
int32_t LastX = 0;
int32_t LastY = 0;
float ZoomStartDistance = 0.0f;
uint32_t CurrentEngine = 0;
float CrankAngle = 0.0f;
bool Animating = true;
uint32_t RenderStyle = 0;
bool UseDisplayLists = false;
bool ShowBox = false;
bool ShowInfo = true;
bool ShowBlock = false;
bool CrankStepping = false;
float CrankStepDegrees = 0.0f;
bool ReportToConsole = true;
bool ReportOnStandardError = false;
bool ShowRateSoFar = false;

int32_t RateFrames = 0;
double RateWindowStart = -1.0;
int32_t ShownFps = 0;
int32_t ReportFrames = 0;
int32_t ReportStartMs = 0;

void InitDemoState() {
    for (int i = 0; i < 4; ++i) ViewQuat[i] = InitialViewQuat[i];
    ViewDistance = InitialViewDistance;
    Rotating = false;
    Zooming = false;
    LastX = 0;
    LastY = 0;
    ZoomStartDistance = 0.0f;
    RenderStyle = 0;
    Animating = true;
    ShowBox = false;
    ShowInfo = true;
    ShowBlock = false;
    UseDisplayLists = false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Engine models and crank kinematics

// All three share one set of dimensions; only the layout differs.
// clang-format off
EngineModel EngineModels[EngineCount] = {
    // Label  Pistons Throws Bank  Bore  Piston Gudgeon Throw Web   Pin   Journal Bearing Rod  RodT
    {"V-6",      6,    3,    90.0f, 0.5f, 0.6f, 0.1f,  0.5f, 0.2f, 0.25f, 0.3f,  0.4f,  1.5f, 0.1f,
     0, 0, 0, 0},
    {"Inline-4", 4,    4,     0.0f, 0.5f, 0.6f, 0.1f,  0.5f, 0.2f, 0.25f, 0.3f,  0.4f,  1.5f, 0.1f,
     0, 0, 0, 0},
    {"Boxer-6",  6,    3,   180.0f, 0.5f, 0.6f, 0.1f,  0.5f, 0.2f, 0.25f, 0.3f,  0.4f,  1.5f, 0.1f,
     0, 0, 0, 0},
};
// clang-format on
static_assert(std::size(EngineModels) == EngineCount);

const char* const EngineNames[EngineCount] = {"v6", "inline4", "boxer6"};

int PistonsPerThrow(const EngineModel* eng) {
    return eng->Pistons / eng->Throws;
}

int ThrowOfPiston(const EngineModel* eng, int piston) {
    return piston / PistonsPerThrow(eng);
}

int BankOfPiston(const EngineModel* eng, int piston) {
    return piston % PistonsPerThrow(eng);
}

int ThrowSpacing(const EngineModel* eng) {
    return 360 / eng->Throws;
}

float ShaftLength(const EngineModel* eng) {
    return float((2 * eng->Throws + 1) * double(eng->BearingLength) +
                 2 * eng->Throws * double(eng->WebThickness));
}

float PistonShaftPosition(const EngineModel* eng, int piston) {
    assert(piston < eng->Pistons);
    const int k = ThrowOfPiston(eng, piston);
    // Centre of throw k's crank pin.
    float z = float(k * 2 * (double(eng->BearingLength) + eng->WebThickness) +
                    1.5 * eng->BearingLength + eng->WebThickness);
    // Two rods share a pin: each piston sits one rod thickness off its centre.
    if (eng->Pistons > eng->Throws)
        z = piston % 2 == 0 ? z - eng->RodThickness : z + eng->RodThickness;
    return z;
}

PistonPose PlacePiston(const EngineModel* eng, int piston, float crankAngle) {
    PistonPose p;
    p.Phi = crankAngle + float(ThrowOfPiston(eng, piston) * ThrowSpacing(eng)) +
            eng->BankAngle * float(BankOfPiston(eng, piston));
    const double radians = p.Phi * M_PI / 180.0;
    p.X = float(eng->ThrowRadius * std::cos(radians));
    p.Y = float(eng->ThrowRadius * std::sin(radians));
    // The rod's far end stays on the cylinder axis: its height there is the piston's lift.
    const float rise = eng->RodLength * eng->RodLength - p.X * p.X;
    p.Lift = float(p.Y + std::sqrt(double(rise)));
    p.Tilt = float(std::atan(p.X / std::sqrt(double(rise))) * 180.0 / M_PI);
    return p;
}

namespace {

// The clock's product t * 100 leaves 32 bits after 21474836 ms (about 5 h 58 min).
constexpr int32_t LastExactClockMs = INT32_MAX / 100;
// 0.6 degrees per millisecond come back to the same whole angle every 600 ms.
constexpr int32_t ClockPeriodMs = 600;

float CrankAngleFromProduct(int32_t elapsedMs) {
    const int32_t product = elapsedMs * 100;
    const int32_t degrees = int32_t(float(product) * 0.006f);
    return float(degrees % 360);
}

}  // namespace

float CrankAngleAt(int32_t elapsedMs) {
    if (elapsedMs >= 0 && elapsedMs <= LastExactClockMs) return CrankAngleFromProduct(elapsedMs);
    // Past the overflow (or on a clock that wrapped negative) keep turning at the same speed
    // from the time within the period, which the product handles exactly.
    const int32_t withinPeriod = ((elapsedMs % ClockPeriodMs) + ClockPeriodMs) % ClockPeriodMs;
    return CrankAngleFromProduct(withinPeriod);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Window and clock callbacks

void ReshapeWindow(int width, int height) {
    // A minimised or collapsed window reports zero height; keep the projection finite.
    if (height <= 0) height = 1;
    const float aspect = float(width) / float(height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5f * aspect, 0.5f * aspect, -0.5, 0.5, 2.0, 50.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    WindowWidth = width;
    WindowHeight = height;
}

void AdvanceCrank() {
    if (!CrankStepping) CrankAngle = CrankAngleAt(ThePlatform->ElapsedMs());
}

void IdleStep() {
    if (Animating) AdvanceCrank();
    // A bounded run whose window is never asked to draw (wholly off screen, no window manager)
    // draws from here instead.
    if (RunStalled())
        DrawScene();
    else if (Animating)
        ThePlatform->PostRedisplay();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Commands

// Labelled rows first, in menu order: a row's index is its menu entry's value.
constexpr Command CommandTable[CommandCount + 1] = {
    {"Animation", 'a', ToggleAnimation},
    {"Change Engine", 'e', NextEngine},
    {"Rendering Style", 'm', NextRenderStyle},
    {"Display Lists", 'd', ToggleDisplayLists},
    {"Show Block", 'b', ToggleBlock},
    {"Show Info", 'i', ToggleInfo},
    {"Show Box", 'x', ToggleBox},
    {"Exit", EscapeKey, ExitDemo},
    {nullptr, 'r', StepCrank},
    {nullptr, 0, nullptr},
};
static_assert(std::size(CommandTable) == CommandCount + 1);

void ToggleAnimation() {
    Animating = !Animating;
    ThePlatform->SetIdle(Animating);
}

void NextEngine() {
    CurrentEngine = (CurrentEngine + 1u) % uint32_t(EngineCount);
}

void ToggleBlock() {
    ShowBlock = !ShowBlock;
}

void ToggleInfo() {
    ShowInfo = !ShowInfo;
}

void ToggleBox() {
    ShowBox = !ShowBox;
}

void ExitDemo() {
    ThePlatform->DestroyWindow(WindowId);
    std::exit(FinishGLChecks(0));
}

void StepCrank() {
    CrankAngle += 5.0f;
}

void KeyPress(unsigned char key, int, int) {
    for (const Command* row = CommandTable; row->Handler; ++row) {
        if (row->Key != key) continue;
        row->Handler();
        ThePlatform->PostRedisplay();
        return;
    }
}

void MenuSelect(int value) {
    assert(value >= 0 && value < CommandCount);
    CommandTable[value].Handler();
    ThePlatform->PostRedisplay();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Mouse navigation

void MouseButton(int button, int state, int x, int y) {
    if (button == LeftButton && state == ButtonDown) {
        LastX = x;
        LastY = y;
        Rotating = true;
    } else if (button == LeftButton && state == ButtonUp) {
        Rotating = false;
    } else if (button == MiddleButton && state == ButtonDown) {
        LastX = x;
        LastY = y;
        Zooming = true;
        ZoomStartDistance = ViewDistance;
    } else if (button == MiddleButton && state == ButtonUp) {
        Zooming = false;
    }
}

void MouseMotion(int x, int y) {
    // No trackball fits a window without area.
    if (WindowWidth <= 0 || WindowHeight <= 0) return;

    if (Rotating) {
        const double w = WindowWidth, h = WindowHeight;
        const float x1 = float((2.0 * LastX - w) / w), y1 = float((h - 2.0 * LastY) / h);
        const float x2 = float((2.0 * x - w) / w), y2 = float((h - 2.0 * y) / h);
        float drag[4];
        TrackballDelta(drag, x1, y1, x2, y2);
        LastX = x;
        LastY = y;
        QuatCompose(drag, ViewQuat, ViewQuat);
        ThePlatform->PostRedisplay();
    } else if (Zooming) {
        // Absolute from the press: 100 pixels down move the camera one unit away.
        ViewDistance = ZoomStartDistance + float(double(y - LastY) * 0.01);
        ThePlatform->PostRedisplay();
    }
}

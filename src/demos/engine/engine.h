// engine: the animated reciprocating-engine demo, everything but main.
//
// The program draws a crankshaft with its connecting rods and pistons, turning at 100 rpm of
// wall-clock time, in one of three layouts (V-6, Inline-4, Boxer-6), three rendering styles and
// two drawing paths (immediate mode or display lists). The platform (platform.h: a GLUT or
// Win32 window, or an EGL context offscreen) calls the callbacks below one at a time on its one
// thread; they talk only through the demo state, the EngineModels table and the GL state, and
// reach the window system only through ThePlatform. Start-up (StartDemo, main.cpp) opens the
// platform, binds GL, installs the callbacks and runs the loop:
//
//     ThePlatform->InstallInput();  // DrawScene, KeyPress, MouseButton, ... and the menu
//     InitDemoState();
//     ThePlatform->SetIdle(Animating);  ThePlatform->Run();
//
// Every GL call goes through the GL binding's slots, so GL must be bound (and a context current)
// before any function here that draws or changes GL state runs. Lengths are scene units, angles
// handed to GL are degrees, window coordinates are pixels from the window's top-left corner, y downward.

#pragma once

#include <cstdint>
#include <cstdio>

class GLUquadric;

// ---------------------------------------------------------------------------------------------
// Demo state: the variables every callback reads and writes. All have static lifetime; the frame
// rate counters belong to DrawScene.

extern int32_t WindowWidth;      // pixels, kept by ReshapeWindow; 800 at load
extern int32_t WindowHeight;     // pixels; 500 at load
extern int32_t WindowId;         // the platform's window of the demo
extern GLUquadric* Q;            // the one quadric, smooth normals, orientation GLU_OUTSIDE
extern uint32_t ReflectTexture;  // sphere-map texture, bound to GL_TEXTURE_2D for good
extern float ViewQuat[4];        // view rotation, x y z w
extern float ViewDistance;       // eye to the centre of rotation, scene units
extern bool Rotating;            // left drag in progress
extern bool Zooming;             // middle drag in progress
extern int32_t LastX;            // previous pointer position of a drag, window pixels
extern int32_t LastY;
extern float ZoomStartDistance;  // ViewDistance when the middle button went down
extern uint32_t CurrentEngine;   // index into EngineModels
extern float CrankAngle;         // degrees
extern bool Animating;           // IdleStep registered
extern uint32_t RenderStyle;     // 0 lit solid, 1 wireframe, 2 lit reflective
extern bool UseDisplayLists;
extern bool ShowBox;
extern bool ShowInfo;
extern bool ShowBlock;
extern bool CrankStepping;      // the crank turns CrankStepDegrees a frame instead of by the clock
extern float CrankStepDegrees;
extern bool ReportOnStandardError;  // when the trace takes standard output
extern bool ReportToConsole;    // the five-second console report; off for the benchmark's table
// Until its first full second the info line shows the rate so far rather than 0: for runs that
// save a frame (but for stepped runs, whose frames repeat), which may end before then.
extern bool ShowRateSoFar;

extern int32_t RateFrames;      // frames in the current on-screen rate window
extern double RateWindowStart;  // seconds; negative until the first frame
extern int32_t ShownFps;        // whole frames per second shown in the info line
extern int32_t ReportFrames;    // frames since the last console report
extern int32_t ReportStartMs;   // platform clock of the last console report

// The view a fresh start shows.
inline constexpr float InitialViewQuat[4] = {-0.194143f, 0.507848f, 0.115245f, 0.831335f};
inline constexpr float InitialViewDistance = 12.0f;

// Gives the demo state the values of a fresh start (CurrentEngine and CrankAngle keep theirs:
// they start at zero from program load).
void InitDemoState();

// ---------------------------------------------------------------------------------------------
// GL the demo needs: every entry point that start-up and the callbacks call through the binding,
// each with the version that brings it (1.1 for the texture objects, 1.0 for the rest). The info
// line's window-position entry points are not needed: without them it places its text with
// glRasterPos. A need is met when its version flag is set and its slot is bound.

struct GLNeed {
    const char* Name;        // registry name: "glGenTextures"
    const char* Version;     // "1.1"
    const int* VersionFlag;  // &Has_GL_VERSION_1_1
    bool (*Bound)();         // true when the slot is not null
};

inline constexpr int GLNeedCount = 41;
extern const GLNeed GLNeeds[GLNeedCount];

// After binding: the first need the context does not meet, or null when it meets them all.
const GLNeed* FirstUnmetGLNeed();
// The same, as start-up uses it: false after one line on standard error that names the missing
// version, or the missing entry point when the version is there.
bool CheckGLNeeds();
// glGetString's answer, or "unknown".
const char* GLText(uint32_t name);
// --info: the renderer, the versions, the extensions, and what the demo draws with on them
// (the platform, the info line's placing, the texture), on `out`.
void PrintGLInfo(std::FILE* out, const char* texture);

// ---------------------------------------------------------------------------------------------
// Engine models and crank kinematics. The crankshaft axis is z; z = 0 is the front end of the
// first main journal. Journals and crank pins are BearingLength long, webs WebThickness thick.

struct EngineModel {
    const char* const Label;  // shown in the info line
    const int32_t Pistons;    // equals Throws or twice Throws
    const int32_t Throws;     // at least 2; 360 / Throws is whole
    const float BankAngle;    // degrees between the cylinders sharing a throw
    const float BoreRadius;
    const float PistonLength;
    const float GudgeonPinRadius;
    const float ThrowRadius;  // half the stroke; below RodLength
    const float WebThickness;
    const float ThrowPinRadius;
    const float MainJournalRadius;
    const float BearingLength;
    const float RodLength;     // crank-pin centre to gudgeon-pin centre
    const float RodThickness;  // also each piston's offset off the pin centre, two per throw
    // Display-list names of the four parts, 0 for none: the only fields that ever change
    // (ToggleDisplayLists writes them).
    uint32_t ShaftDL;
    uint32_t RodDL;
    uint32_t PistonDL;
    uint32_t BlockDL;
};

inline constexpr int EngineCount = 3;
extern EngineModel EngineModels[EngineCount];  // V-6, Inline-4, Boxer-6
// Each model's name on the command line and in file names: "v6", "inline4", "boxer6".
extern const char* const EngineNames[EngineCount];

// Placement of one piston for a crank angle, in its cylinder frame (the engine frame moved along
// z to PistonShaftPosition and turned about z by -BankAngle * bank; the cylinder axis is +y).
struct PistonPose {
    float Phi;  // crank-pin angle, degrees from +x towards +y
    float X;    // crank-pin centre
    float Y;
    float Lift;  // shaft axis to gudgeon-pin centre, along the cylinder axis
    float Tilt;  // degrees about +z from the cylinder axis to the rod
};

int PistonsPerThrow(const EngineModel* eng);
int ThrowOfPiston(const EngineModel* eng, int piston);
int BankOfPiston(const EngineModel* eng, int piston);
int ThrowSpacing(const EngineModel* eng);  // degrees between successive throws
float ShaftLength(const EngineModel* eng);

// Position along the shaft of the piston's cylinder axis. Asserts piston < eng->Pistons.
float PistonShaftPosition(const EngineModel* eng, int piston);
PistonPose PlacePiston(const EngineModel* eng, int piston, float crankAngle);

// Crank angle in whole degrees, 0 to 359, for a platform clock reading in milliseconds: 0.6 degrees
// per millisecond, for any time (past the 32-bit overflow of the product too).
float CrankAngleAt(int32_t elapsedMs);

// ---------------------------------------------------------------------------------------------
// Engine part geometry. Each draws in its own part frame, leaves the modelview matrix as it found
// it, and sets no colour, material or enable state. The quadric parts need Q.

void DrawShaft(const EngineModel* eng);             // along +z, 0 to ShaftLength
void DrawLink(float a, float t, float c, float d);  // x-y plane, centred on z = 0, along +y
void DrawPiston(const EngineModel* eng);            // origin at the gudgeon pin, axis +z
void DrawHoledPlate(float h, float r);              // z = 0 plane, facing +z
void DrawBlockWithHole(const EngineModel* eng);     // in the engine frame

// ---------------------------------------------------------------------------------------------
// Frame composition. DrawScene is the display callback; the pieces are exposed for tests.

void DrawScene();
void DrawReferenceBox();      // unlit ruled walls; leaves the line width at 1.0
void DrawTranslucentBlock();  // the current model's block, blended, depth writes off
void DrawInfoLine();          // "V-6  60 FPS  Immediate mode" at window position (10, 10)
void UpdateShownFps();
void CountFrameForReport();
// "%d frames in %6.3f seconds = %6.3f FPS" for the frames since the last report, which ends now.
void PrintReport(int32_t nowMs);
// The end of every frame, in place of a bare swap: see run.h.
void FinishFrame();
// run.cpp: whether a run that ends by itself has drawn no frame for a while (its window gets no
// redisplay); from then on its frames are drawn from the idle pass.
bool RunStalled();

// ---------------------------------------------------------------------------------------------
// Callbacks of the main loop and the command handlers.

void ReshapeWindow(int width, int height);  // a zero height counts as 1
void IdleStep();
// The crank for the next frame: from the clock, unless it steps a frame at a time.
void AdvanceCrank();

// ---------------------------------------------------------------------------------------------
// Rendering styles: one row each, in the order the m key steps through them. A style's Apply
// runs from a common base (lighting, texturing, blending and smoothing off, filled polygons,
// the default ambient) and enables only what it needs.

struct RenderStyleEntry {
    const char* Name;   // on the command line and in file names: "solid"
    const char* Label;  // for a person: "lit solid"
    void (*Apply)();
};

inline constexpr uint32_t StyleCount = 3;
extern const RenderStyleEntry RenderStyles[StyleCount];

// RenderStyle = style, then its GL state. Asserts style < StyleCount.
void ApplyRenderStyle(uint32_t style);
void NextRenderStyle();
void ToggleDisplayLists();
void ToggleAnimation();
void NextEngine();
void ToggleBlock();
void ToggleInfo();
void ToggleBox();
void ExitDemo();  // destroys the window and ends the process with status 0
void StepCrank();

// One command: the menu and the keyboard both walk CommandTable.
struct Command {
    const char* MenuLabel;  // null for a key-only row
    unsigned char Key;      // compared exactly, no case folding
    void (*Handler)();
};

inline constexpr int CommandCount = 9;
extern const Command CommandTable[CommandCount + 1];  // the last row is all empty

// The key is the character typed, EscapeKey for Esc (platform.h); the value a menu entry's.
void KeyPress(unsigned char key, int x, int y);
void MenuSelect(int value);

// button: a PointerButton, state: a PointerAction (platform.h); x, y in window pixels.
void MouseButton(int button, int state, int x, int y);
void MouseMotion(int x, int y);

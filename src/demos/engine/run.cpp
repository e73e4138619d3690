// run.cpp: the starting state of the options, and the end of each frame: the crank's step, the
// frame to capture, the end of a run by frames or seconds.

#include "gl_binding.h"

#include "run.h"

#include "engine.h"
#include "files.h"
#include "gl_checks.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Our state: what ends the run, what it saves, and the capture asked for the next frame.
int64_t FrameLimit = 0;      // 0: none
double SecondsLimit = 0.0;   // 0: none
int32_t RunStartMs = 0;      // the platform's clock when the run began
int64_t FramesDrawn = 0;     // since then
int32_t LastFrameMs = 0;     // the clock at the end of the last frame (or the run's start)
bool Stalled = false;        // frames come from the idle pass
constexpr int32_t StallMs = 250;
const char* ScreenshotFile = nullptr;
OutputFile Screenshot;  // opened before the run, written after its last frame
Picture* CaptureInto = nullptr;
Picture LastFrame;

void ReadFrame(Picture* into) {
    into->Width = WindowWidth;
    into->Height = WindowHeight;
    const size_t row = size_t(WindowWidth) * 3;
    std::vector<uint8_t> bottomUp(row * size_t(WindowHeight));
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(ThePlatform->DrawBuffer);
    glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPopClientAttrib();
    // GL's rows start at the bottom, a picture's at the top.
    into->Rgb.resize(bottomUp.size());
    for (int32_t y = 0; y < WindowHeight; ++y)
        std::copy_n(&bottomUp[size_t(WindowHeight - 1 - y) * row], row, &into->Rgb[size_t(y) * row]);
}

}  // namespace

bool OpenRunOutput(const char* path, OutputFile* out, const char* what) {
    std::string why;
    if (OpenOutput(path, out, &why)) return true;
    std::fprintf(stderr, "engine: %s: cannot write the %s: %s\n", path, what, why.c_str());
    return false;
}

bool OpenScreenshot(const char* path) {
    return !path || OpenRunOutput(path, &Screenshot, "screenshot");
}

void ApplyStartingState(const DemoOptions& options) {
    CurrentEngine = options.Engine;
    if (options.Style != RenderStyle) ApplyRenderStyle(options.Style);
    if (options.Lists) ToggleDisplayLists();
    if (options.Block) ToggleBlock();
    if (options.Box) ToggleBox();
    if (options.NoInfo) ToggleInfo();
    // The platform registers the idle pass from Animating when the run starts.
    if (options.Stopped) Animating = false;
}

void SetRunLimits(const DemoOptions& options) {
    FrameLimit = options.Frames;
    SecondsLimit = options.Seconds;
    // Offscreen there is no Exit, and a screenshot needs a last frame: one frame unless told
    // otherwise.
    if ((options.Offscreen || options.Screenshot) && !FrameLimit && SecondsLimit <= 0.0)
        FrameLimit = 1;
    CrankStepping = options.Stepping;
    CrankStepDegrees = options.StepDegrees;
    ScreenshotFile = options.Screenshot;
    RunStartMs = ThePlatform->ElapsedMs();
    LastFrameMs = RunStartMs;
    FramesDrawn = 0;
    // A run that ends by itself reports once, for the whole run, at its end.
    if (FrameLimit > 0 || SecondsLimit > 0.0) {
        ReportToConsole = false;
        ReportStartMs = RunStartMs;
        ReportFrames = 0;
    }
    // A saved frame shows the rate from the run's start, even before a full second; a stepped
    // run's frames stay the same from run to run.
    if (ScreenshotFile && !CrankStepping) {
        ShowRateSoFar = true;
        RateWindowStart = RunStartMs / 1000.0;
        RateFrames = 0;
    }
    Stalled = false;
}

bool RunIsBounded() {
    return FrameLimit > 0 || SecondsLimit > 0.0;
}

bool RunStalled() {
    if (!Stalled && RunIsBounded() && ThePlatform->ElapsedMs() - LastFrameMs > StallMs) Stalled = true;
    return Stalled;
}

void CaptureNextFrame(Picture* into) {
    CaptureInto = into;
}

void FinishFrame() {
    const bool limited = FrameLimit > 0 || SecondsLimit > 0.0;
    ++FramesDrawn;
    LastFrameMs = ThePlatform->ElapsedMs();
    const bool last = limited && ((FrameLimit > 0 && FramesDrawn >= FrameLimit) ||
                                  (SecondsLimit > 0.0 && ThePlatform->ElapsedMs() - RunStartMs >=
                                                             SecondsLimit * 1000.0));
    if (CaptureInto) {
        ReadFrame(CaptureInto);
        CaptureInto = nullptr;
    } else if (last && ScreenshotFile) {
        ReadFrame(&LastFrame);
    }
    ThePlatform->SwapBuffers();
    GLChecksFrameEnd();
    if (CrankStepping && Animating) CrankAngle += CrankStepDegrees;
    if (last) EndRun();
    // A stopped engine draws only when asked: keep asking until the run is over.
    if (limited && !Animating) ThePlatform->PostRedisplay();
}

void EndRun() {
    if (ReportFrames > 0) PrintReport(ThePlatform->ElapsedMs());
    if (ScreenshotFile) {
        std::string error;
        if (!WritePngTo(&Screenshot, LastFrame, &error)) {
            std::fprintf(stderr, "engine: %s: %s\n", ScreenshotFile, error.c_str());
            std::exit(FinishGLChecks(1));
        }
    }
    std::exit(FinishGLChecks(0));
}

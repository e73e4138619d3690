// run: start-up, and the runs the command line asks for.
//
// StartDemo parses the options, opens the platform (window or offscreen), binds GL, sets the
// scene up, gives the demo its starting state and then runs it: until Exit, for some frames or
// seconds, through the benchmark or through the validation. The pieces are here for the tests,
// which build the same scene on a context of their own:
//
//     ThePlatform = &EglPlatform;  ThePlatform->Open(nullptr, nullptr, 320, 200);
//     ThePlatform->Bind();  ThePlatform->Prepare();  SetUpScene("reflect.rgb");
//     InitDemoState();  DrawScene();
#pragma once

#include "options.h"

#include <cstdint>
#include <string>
#include <vector>

// main.cpp: the whole program; returns its exit status.
int StartDemo(int argc, char** argv);
// main.cpp: the quadric, the reflection texture (`textureFile`, or the usual search when null),
// lighting, material and blending, then rendering style 0. False after the texture's message.
bool SetUpScene(const char* textureFile);

struct OutputFile;

// run.cpp: the options' starting state, as if the keys had been pressed, on the state that
// InitDemoState gave. Needs the scene set up (the lists and styles change GL state).
void ApplyStartingState(const DemoOptions& options);
// run.cpp: the end of the run by frames or seconds, the crank's step and the screenshot, all
// taken at the end of each frame (FinishFrame). Without them a frame only swaps.
void SetRunLimits(const DemoOptions& options);
// run.cpp: whether SetRunLimits gave the run an end (frames, seconds, a screenshot, offscreen).
bool RunIsBounded();
// run.cpp: an output of the run opened before its work starts, by files.h's rules; false after
// "engine: PATH: cannot write the WHAT: why" on standard error.
bool OpenRunOutput(const char* path, OutputFile* out, const char* what);
// run.cpp: the screenshot's file (none for null), written by the run's end.
bool OpenScreenshot(const char* path);
// run.cpp: one line after the last frame, then exits with status 0, or 1 when the screenshot
// cannot be written.
[[noreturn]] void EndRun();

// An RGB picture, 3 bytes a pixel, its top row first.
struct Picture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;
};

// run.cpp: the next frame's pixels, read before its swap, go into *into (null: none).
void CaptureNextFrame(Picture* into);

// picture_png.cpp: PNG files of RGB pictures, with libpng, written through files.h (a regular
// file is replaced only once the whole picture is written). WritePngTo writes into an output
// already open, and finishes or discards it. ReadPng refuses what is not a regular file, and a
// header that claims more than largestWidth x largestHeight (when given) or than the file could
// hold, before allocating. All return false with *error saying why, in plain words.
bool WritePng(const char* path, const Picture& picture, std::string* error);
bool WritePngTo(OutputFile* out, const Picture& picture, std::string* error);
bool ReadPng(const char* path, Picture* picture, std::string* error, int32_t largestWidth = 0,
             int32_t largestHeight = 0);
// picture.cpp: ReadPng's check of a header's w x h against the limits and the file's size.
bool PictureSizeIsPlausible(unsigned long long w, unsigned long long h,
                            unsigned long long fileBytes, int32_t largestWidth,
                            int32_t largestHeight, std::string* error);

// benchmark.cpp: a case of the benchmark, named "ENGINE:STYLE:PATH" (v6:wireframe:lists), and the
// cases the options choose (--case, --engine, --style, --lists), in the table's order.
struct BenchmarkCase {
    uint32_t Engine;  // index into EngineModels
    uint32_t Style;   // index into RenderStyles
    bool Lists;
};
std::string BenchmarkCaseName(const BenchmarkCase& c);
std::vector<BenchmarkCase> BenchmarkCases(const DemoOptions& options);

// benchmark.cpp and validation.cpp: the runs of --benchmark and --validate, on the set-up
// scene; each returns the exit status.
int RunBenchmark(const DemoOptions& options, OutputFile* json);
int RunValidation(const DemoOptions& options);

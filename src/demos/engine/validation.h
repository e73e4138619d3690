// validation: a fixed set of frames compared with reference pictures, to tell a driver that
// draws the demo right from one that does not.
//
// Each frame sets the whole demo state (engine, style, drawing path, block, box, crank angle,
// view) and is drawn at ValidationWidth x ValidationHeight without the info line (its rate
// changes from run to run). A pixel differs when no pixel of the other picture within
// ShiftAllowed pixels of it comes within PixelTolerance in every channel, counted both ways. A
// frame passes when at most AllowedPixels differ: loose enough for Mesa's llvmpipe and softpipe,
// which round colours and place lines a pixel apart, to pass; tight enough that a wrong colour,
// a missing part or a rod turned a few degrees fails.
//
//     Picture drawn, reference;
//     DrawValidationFrame(ValidationFrames()[0], &drawn);
//     ReadPng("v6-solid.png", &reference, &error);
//     if (!CompareFrames(drawn, reference).Passes) ...
#pragma once

#include "run.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t ValidationWidth = 640;
inline constexpr int32_t ValidationHeight = 400;
inline constexpr int PixelTolerance = 24;  // per channel, of 255
inline constexpr int32_t ShiftAllowed = 1;
inline constexpr int AreaNeighbours = 3;  // of the 8 around a pixel, that differ too
inline constexpr int64_t AllowedPixels = 40;

struct ValidationFrame {
    std::string Name;
    std::string Reference;  // Reference + ".png" in the references' folder
    uint32_t Engine;
    uint32_t Style;
    bool Lists;
    bool Block;
    bool Box;
    float Crank;  // degrees
    float View[4];
    float Distance;
};

std::vector<ValidationFrame> ValidationFrames();

// Sets the state of `frame` and draws it into *picture. Needs the scene set up on a context of
// ValidationWidth x ValidationHeight.
void DrawValidationFrame(const ValidationFrame& frame, Picture* picture);

struct FrameDifference {
    bool SameSize;
    int64_t Pixels;  // beyond PixelTolerance, in either picture
    int Largest;     // the largest difference left after the shift, 0 to 255
    bool Passes;
};

FrameDifference CompareFrames(const Picture& drawn, const Picture& reference);


// validation.cpp: --validate, its frames, their comparison and the remaking of the references.

#include "gl_binding.h"

#include "validation.h"

#include "data_files.h"
#include "engine.h"
#include "engine_system.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

// Draws a fixed list of frames and either writes them as reference pictures or compares each with
// its reference. RunValidation first checks the window's size, then takes the list from
// ValidationFrames and passes each frame through DrawValidationFrame, which sets the demo's global
// state and captures the picture. With an update folder it writes one PNG per reference and stops;
// otherwise CompareFrames judges each picture, and one failing frame makes the whole run return 1.
// The comparison forgives small shifts first, then thin traces, then a few remaining pixels.
constexpr float Crank = 30.0f;  // every throw off its dead centres: each rod tilted
// Quaternions in the order x, y, z, w, made of the sine and cosine of half the turn: 45 degrees
// gives 0.707107 for both.
constexpr float SideView[4] = {0.0f, 0.707107f, 0.0f, 0.707107f};  // 90 degrees about y
constexpr float TopView[4] = {0.707107f, 0.0f, 0.0f, 0.707107f};   // 90 degrees about x

// A frame whose reference bears its name.
ValidationFrame Frame(std::string name, uint32_t engine, uint32_t style, bool lists, bool block,
                      bool box, float crank, const float view[4] = InitialViewQuat,
                      float distance = InitialViewDistance) {
    return {name, name, engine, style, lists, block, box, crank,
            {view[0], view[1], view[2], view[3]}, distance};
}

// The largest of the three channel differences: (10, 200, 30) against (20, 190, 60) gives 30. The
// bytes are promoted to int, so the subtraction cannot wrap.
int ChannelDifference(const uint8_t* p, const uint8_t* q) {
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

// The difference of a's pixel (x, y) to the closest of b's pixels at most ShiftAllowed away:
// drivers may place a line or an edge one pixel apart.
int NearestDifference(const Picture& a, const Picture& b, int32_t x, int32_t y) {
    // Rows are packed, three bytes a pixel: at width 640, pixel (2, 1) starts at byte (640 + 2) *
    // 3 = 1926.
    const uint8_t* p = &a.Rgb[(size_t(y) * size_t(a.Width) + size_t(x)) * 3];
    // 255 is the most a channel can differ. The loops are clipped to b, so a corner pixel is tried
    // against 4 pixels rather than 9.
    int nearest = 255;
    for (int32_t v = std::max(y - ShiftAllowed, 0); v <= std::min(y + ShiftAllowed, b.Height - 1); ++v)
        for (int32_t u = std::max(x - ShiftAllowed, 0); u <= std::min(x + ShiftAllowed, b.Width - 1); ++u)
            nearest = std::min(nearest,
                               ChannelDifference(p, &b.Rgb[(size_t(v) * size_t(b.Width) + size_t(u)) * 3]));
    return nearest;
}

}  // namespace

std::vector<ValidationFrame> ValidationFrames() {
    std::vector<ValidationFrame> frames;
    // Every engine in every style, on both drawing paths: the lists draw what immediate mode
    // draws, so both compare with one reference.
    for (uint32_t e = 0; e < uint32_t(EngineCount); ++e) {
        for (uint32_t s = 0; s < StyleCount; ++s) {
            const std::string name = std::string(EngineNames[e]) + "-" + RenderStyles[s].Name;
            for (bool lists : {false, true}) {
                frames.push_back(Frame(name + (lists ? "-lists" : "-immediate"), e, s, lists,
                                       false, false, Crank));
                // Replaces the reference that Frame set to the frame's own name, so that
                // "-immediate" and "-lists" share one file.
                frames.back().Reference = name;
            }
        }
    }
    // The block and the box, in each style.
    for (uint32_t s = 0; s < StyleCount; ++s)
        frames.push_back(Frame(std::string(EngineNames[s % EngineCount]) + "-" +
                                   RenderStyles[s].Name + "-block-box",
                               s % EngineCount, s, false, true, true, Crank));
    // Other crank angles and views.
    for (float angle : {0.0f, 90.0f, 200.0f})
        frames.push_back(Frame("inline4-solid-crank" + std::to_string(int(angle)), 1, 0, false,
                               false, false, angle));
    // The names are written by hand while engine and style are indices, so reordering either table
    // means changing these calls too. Each name is also a file name and must stay unique.
    frames.push_back(Frame("v6-solid-side", 0, 0, false, false, false, Crank, SideView));
    frames.push_back(Frame("v6-solid-top", 0, 0, false, false, false, Crank, TopView));
    frames.push_back(
        Frame("boxer6-solid-near", 2, 0, false, false, false, Crank, InitialViewQuat, 8.0f));
    return frames;
}

void DrawValidationFrame(const ValidationFrame& frame, Picture* picture) {
    CurrentEngine = frame.Engine;
    if (RenderStyle != frame.Style) ApplyRenderStyle(frame.Style);
    // ToggleDisplayLists flips the flag, so it may be called only when the flag differs. Switching
    // on compiles the lists of every engine, which is why a later change of engine needs nothing
    // more.
    if (UseDisplayLists != frame.Lists) ToggleDisplayLists();
    ShowBlock = frame.Block;
    ShowBox = frame.Box;
    ShowInfo = false;
    CrankAngle = frame.Crank;
    std::copy_n(frame.View, 4, ViewQuat);
    ViewDistance = frame.Distance;
    // The capture is requested before the drawing, since it applies to the next frame drawn.
    CaptureNextFrame(picture);
    DrawScene();
}

FrameDifference CompareFrames(const Picture& drawn, const Picture& reference) {
    FrameDifference d = {};
    d.SameSize = drawn.Width == reference.Width && drawn.Height == reference.Height &&
                 drawn.Rgb.size() == reference.Rgb.size();
    // Passes is still false here, so pictures of different sizes fail with no pixel counted.
    if (!d.SameSize) return d;
    const int32_t w = drawn.Width, h = drawn.Height;
    // Both ways, so that a part missing from either picture counts.
    std::vector<uint8_t> differs(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // One direction is not enough. For a white dot on black in the reference only, each
            // drawn black pixel finds black nearby and gives 0; only the search from the
            // reference's dot finds no match and gives 255.
            const int difference = std::max(NearestDifference(drawn, reference, x, y),
                                            NearestDifference(reference, drawn, x, y));
            d.Largest = std::max(d.Largest, difference);
            differs[size_t(y) * size_t(w) + size_t(x)] = difference > PixelTolerance;
        }
    }
    // A line the drivers step differently leaves thin traces; a fault leaves areas.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!differs[size_t(y) * size_t(w) + size_t(x)]) continue;
            // Within a straight trace one pixel wide, each pixel has at most 2 differing
            // neighbours and is not counted. In a 2 x 2 block each has 3, so all 4 count.
            int neighbours = 0;
            for (int32_t v = std::max(y - 1, 0); v <= std::min(y + 1, h - 1); ++v)
                for (int32_t u = std::max(x - 1, 0); u <= std::min(x + 1, w - 1); ++u)
                    neighbours += (u != x || v != y) && differs[size_t(v) * size_t(w) + size_t(u)];
            d.Pixels += neighbours >= AreaNeighbours;
        }
    }
    // A solid 6 x 6 area of differing pixels counts 36 and still passes; 7 x 7 counts 49 and
    // fails.
    d.Passes = d.Pixels <= AllowedPixels;
    return d;
}

int RunValidation(const DemoOptions& options) {
    ReportToConsole = false;
    // The window's size comes with its first reshape.
    ThePlatform->PumpEvents();
    if (WindowWidth != ValidationWidth || WindowHeight != ValidationHeight) {
        std::fprintf(stderr, "engine: validation: the %s is %dx%d, not %dx%d\n",
                     ThePlatform->Name, WindowWidth, WindowHeight, ValidationWidth,
                     ValidationHeight);
        return 1;
    }
    ReshapeWindow(WindowWidth, WindowHeight);
    const std::vector<ValidationFrame> frames = ValidationFrames();

    if (options.UpdateDir) {
        const std::string dir = options.UpdateDir;
        if (!MakeDirectory(dir.c_str())) {
            std::fprintf(stderr, "engine: %s: %s\n", dir.c_str(), std::strerror(errno));
            return 1;
        }
        std::set<std::string> written;
        for (const ValidationFrame& frame : frames) {
            // The first frame to name a reference draws it. ValidationFrames lists immediate mode
            // before display lists, so shared references come from immediate mode.
            if (!written.insert(frame.Reference).second) continue;
            Picture drawn;
            DrawValidationFrame(frame, &drawn);
            const std::string path = dir + "/" + frame.Reference + ".png";
            std::string error;
            if (!WritePng(path.c_str(), drawn, &error)) {
                std::fprintf(stderr, "engine: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
        std::printf("engine: validation: %zu references written to %s by %s, OpenGL %s\n",
                    written.size(), dir.c_str(), GLText(GL_RENDERER), GLText(GL_VERSION));
        return 0;
    }

    const std::string dir = options.ValidateDir ? options.ValidateDir : DefaultReferenceDir();
    // Nothing to compare with: said once, before a frame is drawn.
    // The mode is read only when stat found the path.
    struct stat info;
    const bool found = stat(dir.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "engine: %s: %s\n", dir.c_str(),
                     found ? "not a directory" : std::strerror(errno));
        return 1;
    }
    std::printf("engine: validation on %s, OpenGL %s, against %s\n", GLText(GL_RENDERER),
                GLText(GL_VERSION), dir.c_str());
    std::printf("%-30s %8s %8s\n", "Frame", "Pixels", "Largest");
    std::string failed;
    int failures = 0;
    for (const ValidationFrame& frame : frames) {
        Picture drawn, reference;
        DrawValidationFrame(frame, &drawn);
        const std::string path = dir + "/" + frame.Reference + ".png";
        std::string error;
        const char* verdict = nullptr;
        // Stays zeroed when the reference cannot be read: Passes is then false, so the frame
        // counts as failed and the run goes on to the next.
        FrameDifference d = {};
        if (!ReadPng(path.c_str(), &reference, &error, drawn.Width, drawn.Height)) {
            std::fprintf(stderr, "engine: %s: %s\n", path.c_str(), error.c_str());
            verdict = "no reference";
        } else {
            d = CompareFrames(drawn, reference);
            verdict = !d.SameSize ? "size differs" : d.Passes ? "ok" : "beyond the tolerance";
        }
        std::printf("%-30s %8lld %8d  %s\n", frame.Name.c_str(), static_cast<long long>(d.Pixels),
                    d.Largest, verdict);
        if (!d.Passes) {
            // The count is tested before it is raised, so the first name gets no comma before it.
            failed += (failures++ ? ", " : "") + frame.Name;
        }
    }
    // Puts the table out before the summary on standard error, for when both streams go to the
    // same place.
    std::fflush(stdout);
    if (failures) {
        std::fprintf(stderr, "engine: validation: %d of %zu frames fail: %s\n", failures,
                     frames.size(), failed.c_str());
        return 1;
    }
    std::printf("engine: validation: all %zu frames pass (at most %lld pixels off by more than %d "
                "of 255, a pixel's shift and thin traces allowed)\n",
                frames.size(), static_cast<long long>(AllowedPixels), PixelTolerance);
    return 0;
}

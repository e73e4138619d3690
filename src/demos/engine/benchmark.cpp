// benchmark.cpp: --benchmark. Every engine in every style on both drawing paths, each drawn for
// the same time, beside a run that only clears and swaps at the same size; progress on stderr,
// the table on stdout, the same figures as JSON on request (then the table on stderr when the
// JSON takes stdout).

#include "gl_binding.h"

#include "engine.h"
#include "files.h"
#include "platform.h"
#include "run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double DefaultSeconds = 5.0;
constexpr char PathNames[2][10] = {"immediate", "lists"};

struct CaseResult {
    uint32_t Engine;
    uint32_t Style;
    bool Lists;
    double Fps;
};

// Frames drawn by `draw` in `seconds`, per second; the window's events are handled between.
template <typename Draw>
double FramesPerSecond(double seconds, Draw draw) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long frames = 0;
    Clock::time_point now = start;
    while (now < end) {
        ThePlatform->PumpEvents();
        draw();
        ++frames;
        now = Clock::now();
    }
    return double(frames) / std::chrono::duration<double>(now - start).count();
}

std::string JsonText(const char* text) {
    std::string s = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            s += '\\';
            s += *c;
        } else if (static_cast<unsigned char>(*c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
            s += escaped;
        } else {
            s += *c;
        }
    }
    return s + "\"";
}

bool WriteJson(OutputFile* out, const std::vector<CaseResult>& results, double clearFps,
               double score, double seconds, std::string* error) {
    std::FILE* f = out->Stream;
    std::fprintf(f, "{\n  \"renderer\": %s,\n  \"version\": %s,\n", JsonText(GLText(GL_RENDERER)).c_str(),
                 JsonText(GLText(GL_VERSION)).c_str());
    std::fprintf(f, "  \"platform\": %s,\n  \"width\": %d,\n  \"height\": %d,\n",
                 JsonText(ThePlatform->Name).c_str(), WindowWidth, WindowHeight);
    std::fprintf(f, "  \"seconds_per_case\": %g,\n  \"clear_and_swap_fps\": %.3f,\n", seconds,
                 clearFps);
    std::fprintf(f, "  \"cases\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const CaseResult& r = results[i];
        std::fprintf(f,
                     "    {\"engine\": \"%s\", \"style\": \"%s\", \"path\": \"%s\", \"fps\": %.3f, "
                     "\"frame_ms\": %.4f, \"ratio_to_clear\": %.5f}%s\n",
                     EngineNames[r.Engine], RenderStyles[r.Style].Name, PathNames[r.Lists], r.Fps,
                     1000.0 / r.Fps, r.Fps / clearFps, i + 1 < results.size() ? "," : "");
    }
    std::fprintf(f, "  ],\n  \"score\": %.3f\n}\n", score);
    return FinishOutput(out, error);
}

}  // namespace

int RunBenchmark(const DemoOptions& options, OutputFile* json) {
    const double seconds = options.Seconds > 0.0 ? options.Seconds : DefaultSeconds;
    CrankStepping = options.Stepping;
    CrankStepDegrees = options.StepDegrees;
    // The table goes to stdout alone.
    ReportToConsole = false;
    const int cases = EngineCount * int(StyleCount) * 2;

    std::fprintf(stderr, "engine: benchmark: %d cases of %g s at %dx%d on %s\n", cases + 1,
                 seconds, WindowWidth, WindowHeight, GLText(GL_RENDERER));
    const double clearFps = FramesPerSecond(seconds, [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ThePlatform->SwapBuffers();
    });
    std::fprintf(stderr, "engine: benchmark: [0/%d] clear and swap: %.1f FPS\n", cases, clearFps);

    std::vector<CaseResult> results;
    for (uint32_t e = 0; e < uint32_t(EngineCount); ++e) {
        for (uint32_t s = 0; s < StyleCount; ++s) {
            for (bool lists : {false, true}) {
                CurrentEngine = e;
                ApplyRenderStyle(s);
                if (UseDisplayLists != lists) ToggleDisplayLists();
                const double fps = FramesPerSecond(seconds, [] {
                    if (Animating) AdvanceCrank();
                    DrawScene();
                });
                results.push_back({e, s, lists, fps});
                std::fprintf(stderr, "engine: benchmark: [%zu/%d] %s, %s, %s: %.1f FPS\n",
                             results.size(), cases, EngineModels[e].Label, RenderStyles[s].Name,
                             PathNames[lists], fps);
            }
        }
    }

    double logSum = 0.0;
    for (const CaseResult& r : results) logSum += std::log(r.Fps);
    const double score = std::exp(logSum / double(results.size()));

    // JSON on standard output leaves the table to standard error.
    std::FILE* table = json && NamedDescriptor(options.Json) == 1 ? stderr : stdout;
    std::fprintf(table, "%s, OpenGL %s, %s %dx%d, %g s a case\n\n", GLText(GL_RENDERER),
                GLText(GL_VERSION), ThePlatform->Name, WindowWidth, WindowHeight, seconds);
    std::fprintf(table, "%-10s %-11s %-10s %10s %10s %9s\n", "Engine", "Style", "Path", "FPS", "Frame ms",
                "x clear");
    for (const CaseResult& r : results)
        std::fprintf(table, "%-10s %-11s %-10s %10.1f %10.3f %9.4f\n", EngineModels[r.Engine].Label,
                    RenderStyles[r.Style].Name, PathNames[r.Lists], r.Fps, 1000.0 / r.Fps,
                    r.Fps / clearFps);
    std::fprintf(table, "%-33s %10.1f %10.3f %9.4f\n", "clear and swap", clearFps, 1000.0 / clearFps,
                1.0);
    std::fprintf(table, "\nScore (geometric mean of the FPS): %.1f\n", score);
    std::fflush(table);

    std::string why;
    if (json && !WriteJson(json, results, clearFps, score, seconds, &why)) {
        std::fprintf(stderr, "engine: %s: cannot write the benchmark's JSON: %s\n", options.Json,
                     why.c_str());
        return 1;
    }
    return 0;
}

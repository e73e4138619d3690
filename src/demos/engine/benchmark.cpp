// benchmark.cpp: --benchmark. Every engine in every style on both drawing paths (or the cases
// chosen by name), beside a run that only clears and swaps at the same size. Each round draws
// every case and the ceiling once, after a warm-up, for the same time; a case's figure is the
// median of its rounds, so that a burst of other work on the machine moves one sample, not the
// result. Progress on stderr, the table on stdout, the same figures as JSON on request (then the
// table on stderr when the JSON takes stdout).

#include "gl_binding.h"

#include "engine.h"
#include "engine_system.h"
#include "files.h"
#include "platform.h"
#include "run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#ifndef ENGINE_VERSION
#define ENGINE_VERSION "unknown"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr double DefaultSeconds = 4.5;  // a case's, shared among the rounds
// After every change of case: the first frames of a state compile the driver's shaders and
// fill its caches, which the timed frames must not pay for. Never longer than the timed part.
constexpr double WarmUpSeconds = 0.05;
constexpr char PathNames[2][10] = {"immediate", "lists"};
// The variables that choose or shape Mesa's drivers: a run's figures mean little without them.
constexpr const char* DriverVariables[] = {
    "GALLIUM_DRIVER",           "LP_NUM_THREADS",
    "LIBGL_ALWAYS_SOFTWARE",    "MESA_LOADER_DRIVER_OVERRIDE",
    "MESA_GL_VERSION_OVERRIDE", "vblank_mode"};

// One case's (or the ceiling's) frame rates, one a round.
struct Samples {
    std::vector<double> Fps;

    double Median() const {
        std::vector<double> v = Fps;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    }
    double Lowest() const { return *std::min_element(Fps.begin(), Fps.end()); }
    double Highest() const { return *std::max_element(Fps.begin(), Fps.end()); }
    // (highest - lowest) / median: 0.02 when the rounds lie within 2 % of the median's size.
    double Spread() const { return (Highest() - Lowest()) / Median(); }
};

struct CaseResult {
    BenchmarkCase Case;
    Samples Rates;
};

// Frames drawn by `draw` in `seconds`, per second; the window's events are handled between.
template <typename Draw>
double FramesPerSecond(double seconds, Draw draw) {
    // Divides by the time really spent, not by the time asked for, because the last frame may run
    // past the end: 251 frames finishing at 5.02 s in a 5 s case give 50 FPS.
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

void ClearAndSwap() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ThePlatform->SwapBuffers();
}

void DrawBenchmarkFrame() {
    if (Animating) AdvanceCrank();
    DrawScene();
}

void SetCase(const BenchmarkCase& c) {
    CurrentEngine = c.Engine;
    if (RenderStyle != c.Style) ApplyRenderStyle(c.Style);
    if (UseDisplayLists != c.Lists) ToggleDisplayLists();
}

double GeometricMean(const std::vector<double>& values) {
    double logSum = 0.0;
    for (double v : values) logSum += std::log(v);
    return std::exp(logSum / double(values.size()));
}

// Returns the text as a quoted JSON string; null becomes an empty one. For example, a"b comes out
// as "a\"b".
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

std::string JsonNumbers(const std::vector<double>& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.3f", i ? ", " : "", values[i]);
        s += number;
    }
    return s + "]";
}

// The median, the lowest and highest rounds, their spread and every round, as JSON members.
std::string JsonRates(const Samples& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "\"fps\": %.3f, \"fps_lowest\": %.3f, \"fps_highest\": %.3f, \"spread\": %.5f, ",
                  r.Median(), r.Lowest(), r.Highest(), r.Spread());
    return text + std::string("\"samples\": ") + JsonNumbers(r.Fps);
}

struct RunFacts {
    const DemoOptions* Options;
    std::string Date;  // of the start, UTC
    double LoadAtStart;
    int Rounds;
    double SampleSeconds;
    double WarmUp;
    Samples Clear;
    std::vector<double> RoundScores;
    double Score;
};

bool WriteJson(OutputFile* out, const RunFacts& run, const std::vector<CaseResult>& results,
               std::string* error) {
    std::FILE* f = out->Stream;
    std::fprintf(f, "{\n  \"program\": \"engine\",\n  \"program_version\": %s,\n",
                 JsonText(ENGINE_VERSION).c_str());
    std::fprintf(f, "  \"command_line\": %s,\n  \"date\": %s,\n",
                 JsonText(run.Options->CommandLine.c_str()).c_str(),
                 JsonText(run.Date.c_str()).c_str());
    std::fprintf(f, "  \"renderer\": %s,\n  \"version\": %s,\n",
                 JsonText(GLText(GL_RENDERER)).c_str(), JsonText(GLText(GL_VERSION)).c_str());
    std::fprintf(f, "  \"platform\": %s,\n  \"width\": %d,\n  \"height\": %d,\n",
                 JsonText(ThePlatform->Name).c_str(), WindowWidth, WindowHeight);
    // How busy the machine was, and what the driver was told: what a reader of the figures needs
    // to judge them. A load average the system does not have is null.
    std::string environment;
    for (const char* name : DriverVariables) {
        const char* value = std::getenv(name);
        if (!value) continue;
        if (!environment.empty()) environment += ' ';
        environment.append(name).append("=").append(value);
    }
    const auto load = [](double l) {
        char text[32] = "null";
        if (l >= 0.0) std::snprintf(text, sizeof text, "%.2f", l);
        return std::string(text);
    };
    std::fprintf(f, "  \"processors\": %u,\n  \"driver_environment\": %s,\n",
                 std::thread::hardware_concurrency(), JsonText(environment.c_str()).c_str());
    std::fprintf(f, "  \"load_average_start\": %s,\n  \"load_average_end\": %s,\n",
                 load(run.LoadAtStart).c_str(), load(LoadAverage()).c_str());
    std::fprintf(f,
                 "  \"rounds\": %d,\n  \"seconds_per_case\": %g,\n  \"seconds_per_round\": %.4g,\n",
                 run.Rounds, run.SampleSeconds * run.Rounds, run.SampleSeconds);
    std::fprintf(f, "  \"warm_up_seconds\": %g,\n  \"clear_and_swap_fps\": %.3f,\n", run.WarmUp,
                 run.Clear.Median());
    std::fprintf(f, "  \"clear_and_swap\": {%s},\n", JsonRates(run.Clear).c_str());
    std::fprintf(f, "  \"cases\": [\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const BenchmarkCase& c = results[i].Case;
        const Samples& r = results[i].Rates;
        std::fprintf(f,
                     "    {\"name\": %s, \"engine\": \"%s\", \"style\": \"%s\", \"path\": \"%s\", "
                     "%s, \"frame_ms\": %.4f, \"ratio_to_clear\": %.5f}%s\n",
                     JsonText(BenchmarkCaseName(c).c_str()).c_str(), EngineNames[c.Engine],
                     RenderStyles[c.Style].Name, PathNames[c.Lists], JsonRates(r).c_str(),
                     1000.0 / r.Median(), r.Median() / run.Clear.Median(),
                     i + 1 < results.size() ? "," : "");
    }
    std::fprintf(f, "  ],\n  \"round_scores\": %s,\n  \"score\": %.3f\n}\n",
                 JsonNumbers(run.RoundScores).c_str(), run.Score);
    return FinishOutput(out, error);
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "unknown";
    // The demo's one thread is the only caller of gmtime, whose result is shared.
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

}  // namespace

std::string BenchmarkCaseName(const BenchmarkCase& c) {
    return std::string(EngineNames[c.Engine]) + ":" + RenderStyles[c.Style].Name + ":" +
           PathNames[c.Lists];
}

std::vector<BenchmarkCase> BenchmarkCases(const DemoOptions& options) {
    std::vector<BenchmarkCase> cases;
    for (uint32_t e = 0; e < uint32_t(EngineCount); ++e) {
        for (uint32_t s = 0; s < StyleCount; ++s) {
            for (bool lists : {false, true}) {
                const BenchmarkCase c = {e, s, lists};
                if ((options.EngineGiven && e != options.Engine) ||
                    (options.StyleGiven && s != options.Style) || (options.Lists && !lists))
                    continue;
                if (!options.Cases.empty() &&
                    std::find(options.Cases.begin(), options.Cases.end(), BenchmarkCaseName(c)) ==
                        options.Cases.end())
                    continue;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

int RunBenchmark(const DemoOptions& options, OutputFile* json) {
    const double seconds = options.Seconds > 0.0 ? options.Seconds : DefaultSeconds;
    const int rounds = options.Rounds;
    // The case's time is shared among the rounds.
    const double sampleSeconds = seconds / rounds;
    CrankStepping = options.Stepping;
    CrankStepDegrees = options.StepDegrees;
    // The table goes to stdout alone.
    ReportToConsole = false;
    std::vector<CaseResult> results;
    for (const BenchmarkCase& c : BenchmarkCases(options)) results.push_back({c, {}});
    const int cases = int(results.size());
    const double warmUp = std::min(WarmUpSeconds, sampleSeconds);
    RunFacts run = {&options, UtcNow(), LoadAverage(), rounds, sampleSeconds, warmUp, {}, {}, 0.0};

    std::fprintf(
        stderr,
        "engine: benchmark: %d case%s and the clear-and-swap ceiling, %d round%s of %.3g s "
        "each after %.3g s of warm-up, at %dx%d on %s\n",
        cases, cases == 1 ? "" : "s", rounds, rounds == 1 ? "" : "s", sampleSeconds, warmUp,
        WindowWidth, WindowHeight, GLText(GL_RENDERER));
    for (int round = 0; round < rounds; ++round) {
        FramesPerSecond(warmUp, ClearAndSwap);
        run.Clear.Fps.push_back(FramesPerSecond(sampleSeconds, ClearAndSwap));
        std::fprintf(stderr, "engine: benchmark: round %d/%d, clear and swap: %.1f FPS\n",
                     round + 1, rounds, run.Clear.Fps.back());
        // Every other round walks the cases backwards, so that a load that grows or fades
        // during the run falls on every case alike.
        std::vector<double> roundRates;
        for (int k = 0; k < cases; ++k) {
            CaseResult& r = results[size_t(round % 2 ? cases - 1 - k : k)];
            SetCase(r.Case);
            FramesPerSecond(warmUp, DrawBenchmarkFrame);
            r.Rates.Fps.push_back(FramesPerSecond(sampleSeconds, DrawBenchmarkFrame));
            roundRates.push_back(r.Rates.Fps.back());
            std::fprintf(stderr, "engine: benchmark: round %d/%d, case %d/%d, %s: %.1f FPS\n",
                         round + 1, rounds, k + 1, cases, BenchmarkCaseName(r.Case).c_str(),
                         r.Rates.Fps.back());
        }
        run.RoundScores.push_back(GeometricMean(roundRates));
    }

    std::vector<double> medians;
    for (const CaseResult& r : results) medians.push_back(r.Rates.Median());
    run.Score = GeometricMean(medians);
    const double clearFps = run.Clear.Median();

    // JSON on standard output leaves the table to standard error.
    std::FILE* table = json && NamedDescriptor(options.Json) == 1 ? stderr : stdout;
    std::fprintf(table, "%s, OpenGL %s, %s %dx%d, %d round%s of %.3g s a case\n\n",
                 GLText(GL_RENDERER), GLText(GL_VERSION), ThePlatform->Name, WindowWidth,
                 WindowHeight, rounds, rounds == 1 ? "" : "s", sampleSeconds);
    std::fprintf(table, "%-10s %-11s %-10s %10s %8s %10s %9s\n", "Engine", "Style", "Path", "FPS",
                 "Spread", "Frame ms", "x clear");
    const auto row = [&](const char* name, const Samples& r) {
        std::fprintf(table, "%-33s %10.1f %6.1f %% %10.3f %9.4f\n", name, r.Median(),
                     100.0 * r.Spread(), 1000.0 / r.Median(), r.Median() / clearFps);
    };
    for (const CaseResult& r : results) {
        char name[40];
        std::snprintf(name, sizeof name, "%-10s %-11s %-10s", EngineModels[r.Case.Engine].Label,
                      RenderStyles[r.Case.Style].Name, PathNames[r.Case.Lists]);
        row(name, r.Rates);
    }
    row("clear and swap", run.Clear);
    std::fprintf(table,
                 "\nFPS: the median of the rounds; spread: their highest less their lowest, "
                 "of the median.\n");
    std::fprintf(table, "Score (geometric mean of the median FPS): %.1f\n", run.Score);
    std::fflush(table);

    std::string why;
    if (json && !WriteJson(json, run, results, &why)) {
        std::fprintf(stderr, "engine: %s: cannot write the benchmark's JSON: %s\n", options.Json,
                     why.c_str());
        return 1;
    }
    return 0;
}

// The real program from the command line: exit statuses and messages, offscreen runs with their
// screenshots, the crank's step, the starting state, the benchmark's JSON and the validation.
// Each run gets a fresh working directory and the build's texture by --texture; only the window
// test needs a display (the caller's, as ctest runs under tools/with-display.sh).
#include "engine.h"
#include "run.h"
#include "data_files.h"
#include "validation.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EngineCommandLine : public testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so temp can still be told to keep the
    // folder with the failed run's pictures and JSON.
    void TearDown() override {
        if (HasFailure()) {
            temp.Keep();
            std::printf("kept %s\n", dir.c_str());
        }
    }

    // Runs the engine to its end in the test's folder.
    ToolRun Run(std::vector<std::string> args) {
        // The program's own path has to come first. args is a copy, so a caller can use its list
        // again for the next run.
        args.insert(args.begin(), ENGINE_EXECUTABLE);
        return RunTool(args, {.cwd = dir});
    }

    // An offscreen run of `frames` frames, its last one read back.
    Picture Shot(std::vector<std::string> args, const std::string& name = "shot.png") {
        args.insert(args.end(),
                    {"--offscreen", "--texture", REFLECT_TEXTURE, "--screenshot", name});
        const ToolRun r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        Picture p;
        std::string error;
        EXPECT_TRUE(ReadPng((dir / name).c_str(), &p, &error)) << error;
        return p;
    }

    // Declared before dir, which is initialised from it: members are built in the order of
    // declaration.
    TempDir temp{"engine-cli"};
    fs::path dir = temp.Path();
};

TEST_F(EngineCommandLine, ExitStatusesAndWhereTheWordsGo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outStart, errStart;  // what each stream begins with
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: engine [GLUT options] [OPTION]...\n", ""},
        {{"--version"}, 0, "engine 1.", ""},
        {{"-h"}, 0, "Usage: engine [GLUT options] [OPTION]...\n", ""},
        {{"--list-engines"}, 0, "v6\tV-6\ninline4\tInline-4\nboxer6\tBoxer-6\n", ""},
        // Options that contradict each other.
        {{"--offscreen", "--frames", "5", "--seconds", "10"},
         2,
         "",
         "engine: --frames and --seconds both end the run: give one\n"},
        {{"-geometry", "300x200", "--size", "500x400"},
         2,
         "",
         "engine: -geometry and --size both set the size: give one\n"},
        // Answered before GLUT opens a display, with GLUT's own options passed over.
        {{"-display", ":4095", "--help"}, 0, "Usage: engine [GLUT options] [OPTION]...\n", ""},
        // A screenshot alone asks for one frame.
        {{"--offscreen", "--texture", REFLECT_TEXTURE, "--screenshot", "one.png"},
         0,
         "1 frames in ",
         ""},
        {{"--platform", "egl", "--texture", REFLECT_TEXTURE, "--screenshot", "one.png"},
         0,
         "1 frames in ",
         ""},
        {{"--engine", "v8"}, 2, "", "engine: invalid value 'v8' for --engine"},
        {{"--size", "0x0"}, 2, "", "engine: invalid value '0x0' for --size"},
        {{"--frames", "-3"}, 2, "", "engine: invalid value '-3' for --frames"},
        {{"--offscreen", "--frames"}, 2, "", "engine: option '--frames' needs a value"},
        {{"--offscreen", "--bogus"}, 2, "", "engine: unrecognized option '--bogus'"},
        // The reader's line on stderr, start-up's on stdout, as without options.
        {{"--offscreen", "--texture", "missing.rgb"},
         1,
         "Error: couldn't load texture image file missing.rgb\n",
         "missing.rgb: "},
        // Exactly the file named: not the same name in the working directory.
        {{"--offscreen", "--texture", "elsewhere/reflect.rgb"},
         1,
         "Error: couldn't load texture image file elsewhere/reflect.rgb\n",
         "elsewhere/reflect.rgb: "},
    };
    fs::copy_file(REFLECT_TEXTURE, dir / "reflect.rgb");
    for (const Case& c : cases) {
        const ToolRun r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.out.compare(0, c.outStart.size(), c.outStart), 0) << c.args[0] << ": " << r.out;
        EXPECT_EQ(r.err.compare(0, c.errStart.size(), c.errStart), 0) << c.args[0] << ": " << r.err;
        if (c.outStart.empty()) {
            EXPECT_EQ(r.out, "") << c.args[0];
        }
        if (c.errStart.empty()) {
            EXPECT_EQ(r.err, "") << c.args[0];
        }
    }
}

TEST_F(EngineCommandLine, OffscreenDrawsTheFramesAskedAtTheSizeAskedAndReports) {
    const ToolRun r = Run({"--offscreen", "--frames", "3", "--size", "160x100", "--texture",
                           REFLECT_TEXTURE, "--screenshot", "three.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One report line, for the three frames.
    float seconds = 0, rate = 0;
    int frames = 0, end = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "%d frames in %f seconds = %f FPS\n%n", &frames, &seconds,
                          &rate, &end),
              3)
        << r.out;
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(size_t(end), r.out.size()) << r.out;
    EXPECT_GT(rate, 0.0f);
    Picture p;
    std::string error;
    ASSERT_TRUE(ReadPng((dir / "three.png").c_str(), &p, &error)) << error;
    EXPECT_EQ(p.Width, 160);
    EXPECT_EQ(p.Height, 100);
    // The engine stands in the middle, on the clear colour's grey (0.3 of 255).
    const uint8_t* corner = &p.Rgb[0];
    EXPECT_EQ(int(corner[0]), 76);
    const uint8_t* centre = &p.Rgb[(50 * 160 + 80) * 3];
    EXPECT_FALSE(centre[0] == 76 && centre[1] == 76 && centre[2] == 76);
    EXPECT_FALSE(fs::exists(dir / "three.png.part"));
}

// Without a display, GLUT's message is one line of the demo's that points to --offscreen.
TEST_F(EngineCommandLine, NoDisplaySuggestsOffscreen) {
    const ToolRun r = RunTool({ENGINE_EXECUTABLE}, {.cwd = dir, .unsetEnv = {"DISPLAY"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "engine: failed to open display '' (--offscreen draws without a display)\n");
    EXPECT_EQ(r.out, "");
}

// --info: the context's strings, then what the demo draws with, then the run as usual.
TEST_F(EngineCommandLine, InfoNamesTheContextAndWhatTheDemoUses) {
    const ToolRun r =
        Run({"--offscreen", "--info", "--size", "64x40", "--texture", REFLECT_TEXTURE});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"GL_RENDERER   = ", "\nGL_VERSION    = ", "\nGL_VENDOR     = ", "\nGL_EXTENSIONS = GL_",
          " GL_ARB_window_pos ", "\nengine: OpenGL ", " through the egl platform (offscreen)\n",
          "\nengine: info line placed by glWindowPos2iARB (GL_ARB_window_pos)\n",
          "\nengine: reflection texture " REFLECT_TEXTURE "\n1 frames in "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// The offscreen run begins as a window's does, with the reshape's viewport and projection.
TEST_F(EngineCommandLine, OffscreenTraceHasTheReshape) {
    const ToolRun r = Run(
        {"--offscreen", "--size", "64x40", "--texture", REFLECT_TEXTURE, "--trace", "trace.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trace = ReadFile((dir / "trace.txt").string());
    const size_t viewport = trace.find("glViewport(0, 0, 64, 40)\n");
    const size_t frustum =
        trace.find("glFrustum(-0.800000011920929, 0.800000011920929, -0.5, 0.5, 2, 50)\n");
    const size_t clear = trace.find("glClear(");
    EXPECT_LT(viewport, frustum);
    EXPECT_LT(frustum, clear);
    EXPECT_NE(clear, std::string::npos) << trace.substr(0, 400);
}

// A run that ends after more than five seconds prints one line, for the whole run.
TEST_F(EngineCommandLine, ALimitedRunReportsOnceForTheWholeRun) {
    const ToolRun r = Run({"--offscreen", "--seconds", "5.3", "--size", "32x20", "--no-info",
                           "--texture", REFLECT_TEXTURE});
    ASSERT_EQ(r.status, 0) << r.err;
    float seconds = 0, rate = 0;
    int frames = 0, end = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%d frames in %f seconds = %f FPS\n%n", &frames, &seconds,
                          &rate, &end),
              3)
        << r.out;
    EXPECT_EQ(size_t(end), r.out.size()) << r.out;
    EXPECT_GE(seconds, 5.3f);
    EXPECT_LT(seconds, 30.0f);
}

TEST_F(EngineCommandLine, SecondsEndTheRunAfterThatLong) {
    const ToolRun r =
        Run({"--offscreen", "--seconds", "0.5", "--size", "64x40", "--texture", REFLECT_TEXTURE});
    ASSERT_EQ(r.status, 0) << r.err;
    float seconds = 0, rate = 0;
    int frames = 0;
    ASSERT_EQ(
        std::sscanf(r.out.c_str(), "%d frames in %f seconds = %f FPS", &frames, &seconds, &rate), 3)
        << r.out;
    EXPECT_GE(frames, 1);
    EXPECT_GE(seconds, 0.5f);
}

TEST_F(EngineCommandLine, AStepGivesTheSameFramesOnEveryRun) {
    const std::vector<std::string> args = {"--frames", "4", "--step", "7", "--size", "200x120"};
    const Picture first = Shot(args, "a.png");
    const Picture again = Shot(args, "b.png");
    EXPECT_EQ(first.Rgb, again.Rgb);
    const Picture later = Shot({"--frames", "5", "--step", "7", "--size", "200x120"}, "c.png");
    EXPECT_NE(first.Rgb, later.Rgb);
    // Stopped, the crank does not step (the info line of a run without a step shows its rate).
    const Picture stopped = Shot(
        {"--frames", "5", "--step", "7", "--stopped", "--no-info", "--size", "200x120"}, "d.png");
    const Picture stoppedOnce =
        Shot({"--frames", "1", "--stopped", "--no-info", "--size", "200x120"}, "e.png");
    EXPECT_EQ(stopped.Rgb, stoppedOnce.Rgb);
}

// The starting-state options draw what the validation draws from the same state: the second
// frame of a 30-degree step stands at the validation's crank angle.
TEST_F(EngineCommandLine, StartingStateOptionsDrawTheMatchingValidationFrame) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "v6-solid"},
        {{"--engine", "inline4", "--style", "wireframe"}, "inline4-wireframe"},
        {{"--engine", "boxer6", "--style", "reflective", "--lists"}, "boxer6-reflective"},
        {{"--block", "--box"}, "v6-solid-block-box"},
        {{"--engine", "inline4", "--style", "wireframe", "--block", "--box"},
         "inline4-wireframe-block-box"},
    };
    for (const auto& [options, frame] : cases) {
        std::vector<std::string> args = options;
        args.insert(args.end(),
                    {"--frames", "2", "--step", "30", "--no-info", "--size",
                     std::to_string(ValidationWidth) + "x" + std::to_string(ValidationHeight)});
        const Picture drawn = Shot(args, frame + ".png");
        Picture reference;
        std::string error;
        ASSERT_TRUE(
            ReadPng((DefaultReferenceDir() + "/" + frame + ".png").c_str(), &reference, &error))
            << error;
        const FrameDifference d = CompareFrames(drawn, reference);
        EXPECT_TRUE(d.Passes) << frame << ": " << d.Pixels << " pixels differ";
    }
}

// The window and offscreen draw the same frame, pixel for pixel, in every style and on both of
// Mesa's software drivers: a framebuffer object in place of the pbuffer draws the wireframe's
// lines a pixel apart (thousands of pixels), and a missing offscreen text loses the info line.
struct WindowCase {
    const char* driver;  // GALLIUM_DRIVER
    uint32_t style;      // index into RenderStyles
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.driver << " " << RenderStyles[c.style].Name;
}

class EngineInBoth : public EngineCommandLine, public testing::WithParamInterface<WindowCase> {};

TEST_P(EngineInBoth, AFrameOffscreenMatchesTheSameFrameInAWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The box and the block add plain lines and blending to each style's own drawing.
    const std::vector<std::string> args = {
        "--engine",    "boxer6",  "--style",   RenderStyles[GetParam().style].Name,
        "--box",       "--block", "--step",    "5",
        "--frames",    "12",      "--texture", REFLECT_TEXTURE,
        "--screenshot"};
    std::vector<std::string> window = args, offscreen = args;
    window.insert(window.begin(), ENGINE_EXECUTABLE);
    window.push_back("window.png");
    offscreen.insert(offscreen.begin(), ENGINE_EXECUTABLE);
    offscreen.insert(offscreen.end(), {"offscreen.png", "--offscreen"});
    const ToolOptions options = {.cwd = dir, .env = {{"GALLIUM_DRIVER", GetParam().driver}}};
    const ToolRun w = RunTool(window, options);
    ASSERT_EQ(w.status, 0) << w.err;
    const ToolRun o = RunTool(offscreen, options);
    ASSERT_EQ(o.status, 0) << o.err;
    Picture a, b;
    std::string error;
    ASSERT_TRUE(ReadPng((dir / "window.png").c_str(), &a, &error)) << error;
    ASSERT_TRUE(ReadPng((dir / "offscreen.png").c_str(), &b, &error)) << error;
    ASSERT_EQ(a.Width, 800);
    ASSERT_EQ(a.Height, 500);
    ASSERT_EQ(a.Rgb.size(), b.Rgb.size());
    int differ = 0, infoLine = 0;
    for (size_t i = 0; i < a.Rgb.size(); i += 3) {
        const size_t x = (i / 3) % 800, y = (i / 3) / 800;
        // White text at the lower left, in both. Its frame rate follows the clock, which a loaded
        // machine can move between the two runs, so the text is not compared pixel for pixel.
        const bool inInfoLine = x < 320 && y > 470;
        infoLine += inInfoLine && a.Rgb[i] == 255 && b.Rgb[i] == 255;
        if (!inInfoLine)
            differ += a.Rgb[i] != b.Rgb[i] || a.Rgb[i + 1] != b.Rgb[i + 1] ||
                      a.Rgb[i + 2] != b.Rgb[i + 2];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(infoLine, 100);
}

INSTANTIATE_TEST_SUITE_P(StylesAndDrivers, EngineInBoth,
                         testing::Values(WindowCase{"llvmpipe", 0}, WindowCase{"llvmpipe", 1},
                                         WindowCase{"llvmpipe", 2}, WindowCase{"softpipe", 0},
                                         WindowCase{"softpipe", 1}, WindowCase{"softpipe", 2}),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.driver) + "_" +
                                    RenderStyles[info.param.style].Name;
                         });

TEST_F(EngineCommandLine, GlutTakesItsOwnOptionsAndTheDemoTheRest) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const ToolRun r = Run({"-geometry", "320x200", "--stopped", "--frames", "1", "--texture",
                           REFLECT_TEXTURE, "--screenshot", "small.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p;
    std::string error;
    ASSERT_TRUE(ReadPng((dir / "small.png").c_str(), &p, &error)) << error;
    // No --size is given, so the picture can have this size only if -geometry took effect.
    EXPECT_EQ(p.Width, 320);
    EXPECT_EQ(p.Height, 200);
}

// Every case and the ceiling once a round: each has its rounds' figures, the median of them and
// their spread, beside the run's facts.
TEST_F(EngineCommandLine, BenchmarkJsonHoldsEveryCaseWithEachRound) {
    // The driver's variables as the run had them: the rasteriser's threads shape every figure.
    const ToolRun r =
        RunTool({ENGINE_EXECUTABLE, "--offscreen", "--benchmark", "--seconds", "0.04", "--rounds",
                 "2", "--size", "80x50", "--texture", REFLECT_TEXTURE, "--json", "bench.json"},
                {.cwd = dir, .env = {{"LP_NUM_THREADS", "2"}}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = ReadFile(dir / "bench.json");
    const size_t environment = json.find("\"driver_environment\": \"");
    ASSERT_NE(environment, std::string::npos);
    EXPECT_NE(json.substr(environment, json.find('\n', environment) - environment)
                  .find("LP_NUM_THREADS=2"),
              std::string::npos);
    unsigned processors = 0;
    ASSERT_EQ(std::sscanf(json.c_str() + json.find("\"processors\": "), "\"processors\": %u",
                          &processors),
              1);
    EXPECT_EQ(processors, std::thread::hardware_concurrency());
    double loadStart = -1, loadEnd = -1;
    ASSERT_EQ(std::sscanf(json.c_str() + json.find("\"load_average_start\": "),
                          "\"load_average_start\": %lf,\n  \"load_average_end\": %lf", &loadStart,
                          &loadEnd),
              2);
    EXPECT_GE(loadStart, 0.0);
    EXPECT_GE(loadEnd, 0.0);
    int cases = 0;
    for (const BenchmarkCase& c : BenchmarkCases(DemoOptions{})) {
        const std::string name = BenchmarkCaseName(c);
        const std::string row = "{\"name\": \"" + name + "\", \"engine\": \"" +
                                EngineNames[c.Engine] + "\", \"style\": \"" +
                                RenderStyles[c.Style].Name + "\", \"path\": \"" +
                                (c.Lists ? "lists" : "immediate") + "\", ";
        const size_t at = json.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_EQ(json.find(row, at + 1), std::string::npos) << row;
        // Of two rounds, the median lies halfway.
        const std::string rest =
            json.substr(at + row.size(), json.find('\n', at) - at - row.size());
        double median = 0, lowest = 0, highest = 0, spread = 0, a = 0, b = 0;
        ASSERT_EQ(std::sscanf(rest.c_str(),
                              "\"fps\": %lf, \"fps_lowest\": %lf, \"fps_highest\": %lf, "
                              "\"spread\": %lf, \"samples\": [%lf, %lf]",
                              &median, &lowest, &highest, &spread, &a, &b),
                  6)
            << rest;
        EXPECT_NEAR(median, (a + b) / 2, 0.002) << name;
        EXPECT_DOUBLE_EQ(lowest, std::min(a, b)) << name;
        EXPECT_DOUBLE_EQ(highest, std::max(a, b)) << name;
        ++cases;
    }
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), cases + 2);  // the ceiling and the whole
    // The date in UTC, as ISO 8601 writes it; a score a round.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    const size_t date = json.find("\"date\": \"");
    ASSERT_NE(date, std::string::npos);
    EXPECT_EQ(std::sscanf(json.c_str() + date, "\"date\": \"%4d-%2d-%2dT%2d:%2d:%2d%c", &year,
                          &month, &day, &hour, &minute, &second, &zone),
              7);
    EXPECT_GE(year, 2024);
    EXPECT_EQ(zone, 'Z');
    const size_t scores = json.find("\"round_scores\": [");
    ASSERT_NE(scores, std::string::npos);
    double first = 0, last = 0;
    char close = 0;
    EXPECT_EQ(
        std::sscanf(json.c_str() + scores, "\"round_scores\": [%lf, %lf%c", &first, &last, &close),
        3);
    EXPECT_EQ(close, ']');
    for (const std::string& field : std::vector<std::string>{
             "\"program_version\": \"", "\"renderer\": \"", "\"version\": \"", "\"width\": 80,",
             "\"height\": 50,", "\"rounds\": 2,", "\"score\": ", "\"clear_and_swap_fps\": ",
             "\"command_line\": \"" + std::string(ENGINE_EXECUTABLE) +
                 " --offscreen --benchmark --seconds 0.04 --rounds 2 "})
        EXPECT_NE(json.find(field), std::string::npos) << field;
    // The table on stdout: a line a case and the ceiling; the progress on stderr, counted right.
    EXPECT_NE(r.out.find("\nScore (geometric mean of the median FPS): "), std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 1 + cases + 1 + 3);
    EXPECT_NE(r.err.find("engine: benchmark: 18 cases and the clear-and-swap ceiling, 2 rounds"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("round 2/2, case 18/18, v6:solid:immediate: "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("case 19/"), std::string::npos) << r.err;
}

// The cases chosen on the command line, and no other.
TEST_F(EngineCommandLine, BenchmarkTimesOnlyTheCasesNamed) {
    const ToolRun r = Run({"--offscreen", "--benchmark",
                           "--seconds",   "0.02",
                           "--rounds",    "1",
                           "--size",      "80x50",
                           "--texture",   REFLECT_TEXTURE,
                           "--json",      "bench.json",
                           "--style",     "wireframe",
                           "--case",      "inline4:wireframe:lists",
                           "--case",      "inline4:solid:lists",
                           "--case",      "v6:wireframe:immediate"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = ReadFile(dir / "bench.json");
    std::vector<std::string> names;
    const std::string key = "\"name\": \"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const size_t from = at + key.size();
        names.push_back(json.substr(from, json.find('"', from) - from));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"v6:wireframe:immediate", "inline4:wireframe:lists"}));
    EXPECT_NE(r.out.find("Inline-4   wireframe   lists "), std::string::npos) << r.out;
}

TEST_F(EngineCommandLine, ValidationFailsOnAChangedReferenceAndUpdateRemakesThem) {
    // Inside the test's folder, so that --update writes there and leaves the references in
    // DefaultReferenceDir alone.
    const fs::path refs = dir / "refs";
    const ToolRun update =
        Run({"--offscreen", "--texture", REFLECT_TEXTURE, "--validate", "--update", refs});
    ASSERT_EQ(update.status, 0) << update.err;
    EXPECT_NE(update.out.find(" references written to "), std::string::npos);
    size_t written = 0;
    for (const auto& f : fs::directory_iterator(refs)) written += f.path().extension() == ".png";
    // A set, so that a reference named by several frames counts once, as the one file it is.
    std::set<std::string> references;
    for (const ValidationFrame& f : ValidationFrames()) references.insert(f.Reference);
    EXPECT_EQ(written, references.size());

    const ToolRun same = Run({"--offscreen", "--texture", REFLECT_TEXTURE, "--validate", refs});
    EXPECT_EQ(same.status, 0) << same.err;
    // The line break before and the space after make the whole name match: v6-solid is not found
    // in the row of v6-solid-top.
    for (const ValidationFrame& f : ValidationFrames())
        EXPECT_NE(same.out.find("\n" + f.Name + " "), std::string::npos) << f.Name;

    // A square of 12 x 12 pixels of the reference painted over: a part that is not there.
    const fs::path changed = refs / "inline4-solid-crank90.png";
    Picture p;
    std::string error;
    ASSERT_TRUE(ReadPng(changed.c_str(), &p, &error)) << error;
    // Columns 314 to 325 and rows 194 to 205, 144 pixels. Flipping the top bit moves every channel
    // by exactly 128, whatever it held: 76 becomes 204, and 200 becomes 72.
    for (int y = 194; y < 206; ++y)
        for (int x = 314; x < 326; ++x)
            for (int c = 0; c < 3; ++c) p.Rgb[(size_t(y) * p.Width + x) * 3 + c] ^= 0x80;
    ASSERT_TRUE(WritePng(changed.c_str(), p, &error)) << error;
    const ToolRun differs = Run({"--offscreen", "--texture", REFLECT_TEXTURE, "--validate", refs});
    EXPECT_EQ(differs.status, 1);
    // One frame and no more: the untouched references must still pass.
    EXPECT_NE(differs.err.find("engine: validation: 1 of "), std::string::npos) << differs.err;
    EXPECT_NE(differs.err.find(": inline4-solid-crank90\n"), std::string::npos) << differs.err;
    const size_t row = differs.out.find("\ninline4-solid-crank90 ");
    ASSERT_NE(row, std::string::npos) << differs.out;
    // row is the line break before the frame's row, so the search from row + 1 finds the one that
    // ends it. The 20 characters before that are the row's verdict.
    EXPECT_EQ(differs.out.substr(differs.out.find('\n', row + 1) - 20, 20), "beyond the tolerance")
        << differs.out;

    fs::remove(refs / "v6-solid-top.png");
    const ToolRun missing = Run({"--offscreen", "--texture", REFLECT_TEXTURE, "--validate", refs});
    EXPECT_EQ(missing.status, 1);
    // The repainted reference is still in place and would by itself give status 1, so it is this
    // message that shows the missing file was noticed.
    EXPECT_NE(missing.err.find("v6-solid-top.png: "), std::string::npos) << missing.err;
}

}  // namespace

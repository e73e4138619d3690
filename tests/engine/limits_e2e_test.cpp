// Runs that must end, and end with one clear line: references whose header claims more than the
// frame or the file, a FIFO or a missing folder of references, sizes beyond the window system's
// or the driver's, memory that runs out, and bounded runs in windows that are never shown.
#include "run.h"
#include "data_files.h"
#include "validation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "support/files.h"
#include "support/process.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Command = std::vector<std::string>;

void PutBe32(std::string* s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s->push_back(char(v >> shift));
}

void Chunk(std::string* png, const char* type, const std::string& data) {
    PutBe32(png, uint32_t(data.size()));
    const std::string typed = type + data;
    *png += typed;
    PutBe32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A PNG whose header claims width x height RGB pixels, padded to `bytes` with a text chunk and
// holding one empty image-data chunk.
std::string ClaimingPng(uint32_t width, uint32_t height, std::size_t bytes) {
    std::string png = "\x89PNG\r\n\x1a\n", header;
    PutBe32(&header, width);
    PutBe32(&header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    Chunk(&png, "IHDR", header);
    const std::size_t tail = 12 + 12 + 12 + 8;  // tEXt's frame, IDAT, IEND, the deflate stream
    Chunk(&png, "tEXt", "Comment" + std::string(1, '\0') + std::string(bytes - png.size() - tail - 8, 'x'));
    Chunk(&png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    Chunk(&png, "IEND", "");
    return png;
}

// The tree's references in a folder of the test's, with v6-solid.png made by `replace`.
std::string References(const TempDir& dir, const std::function<void(const std::string&)>& replace) {
    const std::string refs = dir.Path() + "/refs";
    fs::create_directory(refs);
    for (const auto& entry : fs::directory_iterator(DefaultReferenceDir()))
        if (entry.path().extension() == ".png") fs::copy_file(entry.path(), refs + "/" + entry.path().filename().string());
    fs::remove(refs + "/v6-solid.png");
    replace(refs + "/v6-solid.png");
    return refs;
}

struct Limit {
    const char* name;
    std::function<Command(const TempDir& dir)> args;  // after the engine and --texture
    long memoryKiB;  // ulimit -v for the run, 0 for none
    int status;
    std::vector<std::string> err;  // one of these is the whole of standard error; empty: any
    std::string errHas = {};       // ... or this is in it
};

void PrintTo(const Limit& c, std::ostream* out) {
    *out << c.name;
}

const Limit Limits[] = {
    {"reference_claiming_37000_squared",
     [](const TempDir& d) {
         return Command{"--offscreen", "--validate",
                        References(d, [](const std::string& p) { WriteFile(p, ClaimingPng(37000, 37000, 1245)); })};
     },
     3000000, 1, {}, "v6-solid.png: a picture of 37000x37000, larger than the 640x400 frame it is compared with\n"},
    {"reference_claiming_100000_squared",
     [](const TempDir& d) {
         return Command{"--offscreen", "--validate",
                        References(d, [](const std::string& p) { WriteFile(p, ClaimingPng(100000, 100000, 1245)); })};
     },
     3000000, 1, {}, "v6-solid.png: a picture of 100000x100000, larger than the 640x400 frame"},
    {"reference_a_fifo",
     [](const TempDir& d) {
         return Command{"--offscreen", "--validate",
                        References(d, [](const std::string& p) { mkfifo(p.c_str(), 0644); })};
     },
     0, 1, {}, "v6-solid.png: not a regular file (a FIFO)\n"},
    {"references_missing",
     [](const TempDir& d) { return Command{"--offscreen", "--validate", d.Path() + "/no-such-folder"}; }, 0, 1,
     {"engine: @DIR@/no-such-folder: No such file or directory\n"}},
    {"geometry_32767_squared", [](const TempDir&) { return Command{"-geometry", "32767x32767", "--frames", "1"}; }, 0, 1,
     {}, "x32767 window is larger than this driver draws (at most "},
    {"geometry_40000_squared", [](const TempDir&) { return Command{"-geometry", "40000x40000", "--frames", "1"}; }, 0, 1,
     {"engine: a 40000x40000 window is larger than the window system makes (at most 32767x32767)\n"}},
    {"geometry_100000_squared", [](const TempDir&) { return Command{"-geometry", "100000x100000", "--frames", "1"}; },
     0, 1, {"engine: a 100000x100000 window is larger than the window system makes (at most 32767x32767)\n"}},
    // The framebuffer may fit where the frame read back does not: either way one line. With few
    // cores llvmpipe takes less, and the whole run fits in 5.2 GB; 4 GB is short on any machine.
    {"frame_beyond_memory",
     [](const TempDir& d) {
         return Command{"--offscreen", "--size", "16384x16384", "--screenshot", d.Path() + "/big.png"};
     },
     4000000, 1,
     {"engine: out of memory\n", "engine: --offscreen: the driver cannot draw into a 16384x16384 framebuffer\n"}},
    // Windows wholly off screen (no window manager places them) are never asked to draw.
    {"window_1x1", [](const TempDir&) { return Command{"--size", "1x1", "--frames", "2"}; }, 0, 0, {""}},
    {"window_1x100", [](const TempDir&) { return Command{"--size", "1x100", "--frames", "2"}; }, 0, 0, {""}},
    {"window_100x1", [](const TempDir&) { return Command{"--size", "100x1", "--frames", "2"}; }, 0, 0, {""}},
    {"window_off_screen", [](const TempDir&) { return Command{"-geometry", "20x20+5000+5000", "--frames", "2"}; }, 0, 0,
     {""}},
    {"window_off_screen_stopped",
     [](const TempDir&) { return Command{"-geometry", "20x20+5000+5000", "--stopped", "--seconds", "0.5"}; }, 0, 0,
     {""}},
    {"window_1x1_screenshot",
     [](const TempDir& d) { return Command{"--size", "1x1", "--screenshot", d.Path() + "/one.png"}; }, 0, 0, {""}},
};

class RunLimits : public testing::TestWithParam<Limit> {};

TEST_P(RunLimits, EndWithOneClearLine) {
    const Limit& c = GetParam();
    if (c.memoryKiB && RunsUnderAMemoryChecker()) GTEST_SKIP() << "the sanitizer's shadow memory needs more room";
    TempDir dir;
    Command argv = {"/bin/sh", "-c",
                    c.memoryKiB ? "ulimit -v " + std::to_string(c.memoryKiB) + "; exec timeout 120 \"$@\""
                                : "exec timeout 120 \"$@\"",
                    "sh", ENGINE_EXECUTABLE, "--texture", REFLECT_TEXTURE};
    for (const std::string& a : c.args(dir)) argv.push_back(a);
    const ToolRun run = RunTool(argv);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (!c.err.empty()) {
        std::vector<std::string> expected = c.err;
        for (std::string& e : expected)
            if (const std::size_t at = e.find("@DIR@"); at != std::string::npos) e.replace(at, 5, dir.Path());
        EXPECT_NE(std::find(expected.begin(), expected.end(), run.err), expected.end()) << run.err;
    }
    if (!c.errHas.empty()) {
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
    }
    // A missing folder fails before a frame is drawn.
    if (std::string(c.name) == "references_missing") {
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, RunLimits, testing::ValuesIn(Limits),
                         [](const testing::TestParamInfo<Limit>& info) { return info.param.name; });

// A reference whose header claims more than its bytes could hold is refused before it is held,
// whatever frame it would be compared with.
TEST(ReadPng, RefusesAHeaderItsFileCannotHold) {
    TempDir dir;
    const std::string path = dir.Write("claims.png", ClaimingPng(30000, 30000, 200));
    Picture p;
    std::string error;
    EXPECT_FALSE(ReadPng(path.c_str(), &p, &error));
    EXPECT_EQ(error, "a picture of 30000x30000, more than its 200 bytes can hold");
    EXPECT_EQ(p.Rgb.size(), 0u);
}

// A window of one pixel draws the pixel an offscreen frame of one pixel draws.
TEST(OnePixel, WindowDrawsWhatOffscreenDraws) {
    TempDir dir;
    Picture shots[2];
    const char* where[2] = {"window.png", "offscreen.png"};
    for (int i = 0; i < 2; ++i) {
        Command argv = {ENGINE_EXECUTABLE, "--texture", REFLECT_TEXTURE, "--size", "1x1", "--stopped",
                        "--no-info", "--screenshot", dir.Path() + "/" + where[i]};
        if (i == 1) argv.push_back("--offscreen");
        Command full = {"timeout", "120"};
        full.insert(full.end(), argv.begin(), argv.end());
        const ToolRun shot = RunTool(full);
        ASSERT_EQ(shot.status, 0) << shot.err;
        std::string error;
        ASSERT_TRUE(ReadPng((dir.Path() + "/" + where[i]).c_str(), &shots[i], &error)) << error;
    }
    ASSERT_EQ(shots[0].Width, 1);
    ASSERT_EQ(shots[1].Width, 1);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE(std::abs(shots[0].Rgb[channel] - shots[1].Rgb[channel]), PixelTolerance) << channel;
}

}  // namespace

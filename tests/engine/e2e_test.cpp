// The real program, run as a user runs it: each test starts its own Xvfb (so that parallel tests
// never share a screen, a pointer or a keyboard focus), starts the engine on it from a fresh
// working directory, types and drags with xdotool, and reads the window's pixels with XGetImage.
// A preloaded test library reports every frame swapped and the info line drawn in it, and can
// drive GLUT's clock from the frame count (test_preload.cpp).
#include "support/files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char Title[] = "OpenGL Engine Demo";
constexpr char InstalledTexture[] = "/usr/local/share/quillworks/reflect.rgb";
constexpr auto StartTimeout = 60s;  // generous: fifteen of these may start at once
constexpr auto FrameTimeout = 30s;  // without a new frame: the engine has stopped drawing
// Every wait of a test ends by then, so that a test that runs out of time says where, before
// ctest's timeout for it (180 s) stops it without a word.
constexpr auto TestBudget = 150s;
// An xdotool call that has not returned by then has hung (it happens on a loaded machine).
constexpr auto XdotoolTimeout = 20s;
constexpr int XdotoolAttempts = 3;  // for the calls that may be made twice, such as a move

// Runs argv with the environment changes given, in dir, with stdout and stderr to files there
// (and stdin from /dev/null); closeFd, one of 0 to 2, starts it with that stream closed; outFd,
// when given, is its stdout instead of the file.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const fs::path& dir, const std::string& outName, const std::string& errName,
            int keepFd = -1, int closeFd = -1, int outFd = -1) {
    return ::Spawn(argv, {.cwd = dir, .env = env, .unsetEnv = {"LD_PRELOAD"},
                          .stdoutPath = dir / outName, .stdoutFd = outFd, .stderrPath = dir / errName,
                          .keepFd = keepFd, .closeFd = closeFd});
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first

    bool operator==(const Picture&) const = default;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Pixels that differ from the clear colour, read in the top right corner.
    size_t Drawn() const {
        size_t n = 0;
        for (uint32_t p : pixels) n += p != At(width - 1, 0);
        return n;
    }
    // White pixels where the info line's text stands, 10 pixels off the lower left corner.
    int InfoLinePixels() const {
        int white = 0;
        for (int y = height - 24; y < height - 8; ++y)
            for (int x = 8; x < 240; ++x) white += At(x, y) == 0xFFFFFF;
        return white;
    }
};

class EngineRun : public testing::Test {
protected:
    void SetUp() override {
        StartServer();
    }

    void TearDown() override {
        Stop(engine);
        if (display) XCloseDisplay(display);
        Stop(server);
        if (HasFailure()) {
            folder.Keep();
            std::printf("kept %s\n", dir.c_str());
        }
    }

    void StartServer() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp", "-noreset"},
                       {}, dir, "xvfb.out", "xvfb.err", fds[1]);
        close(fds[1]);
        std::string number;
        const auto end = Until(StartTimeout);
        pollfd p = {fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos)
            << "Xvfb did not start: " << ReadFile(dir / "xvfb.err");
        displayName = ":" + number.substr(0, number.find('\n'));
        display = XOpenDisplay(displayName.c_str());
        ASSERT_NE(display, nullptr) << displayName;
    }

    // Starts the engine; by default with the texture only in its working directory.
    void StartEngine(std::map<std::string, std::string> env = {}, bool withTexture = true) {
        if (withTexture) fs::copy_file(REFLECT_TEXTURE, dir / "reflect.rgb");
        env["DISPLAY"] = displayName;
        // Ahead of any preload the suite itself runs under (the sanitizer build has one).
        const char* inherited = std::getenv("LD_PRELOAD");
        env["LD_PRELOAD"] = std::string(TEST_PRELOAD) + (inherited && *inherited ? ":" : "") +
                            (inherited ? inherited : "");
        env["ENGINE_TEST_LOG"] = (dir / "frames").string();
        // The texture is looked for beside the program too, where the build puts one.
        if (!env.count("ENGINE_TEST_HIDE"))
            env["ENGINE_TEST_HIDE"] = std::string(InstalledTexture) + ":" +
                                      (fs::canonical(program).parent_path() / "reflect.rgb").string();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        engine = Spawn(argv, env, dir, "stdout", "stderr", -1, closedStream, stdoutFd);
        ASSERT_GT(engine, 0);
    }

    void WaitForWindow() {
        const auto end = Until(StartTimeout);
        while (!window && Clock::now() < end) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
                           &count)) {
                for (unsigned i = 0; i < count && !window; ++i) {
                    char* name = nullptr;
                    XWindowAttributes a;
                    if (XFetchName(display, children[i], &name) && name &&
                        std::strcmp(name, Title) == 0 &&
                        XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                        window = children[i];
                    if (name) XFree(name);
                }
                if (children) XFree(children);
            }
            if (!window) std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(window, 0u) << "no window titled \"" << Title
                              << "\"; stderr: " << ReadFile(dir / "stderr");
        // Without a window manager the window opens at (-1, -1), a pixel off the screen, where
        // its picture cannot be read back; a move does not resize it.
        XMoveWindow(display, window, 0, 0);
        XSync(display, False);
        WaitForFrames(1);
    }

    // Frames swapped so far and the info lines of the first and the last, from the preload.
    struct FrameLog {
        int frames = 0;
        std::string first, last;
    };
    FrameLog Log() const {
        FrameLog log;
        std::istringstream in(ReadFile(dir / "frames"));
        in >> log.frames;
        in.ignore(1);
        std::getline(in, log.first);
        std::getline(in, log.last);
        return log;
    }

    // However slowly the frames come, as long as they come within FrameTimeout of each other.
    void WaitForFrames(int atLeast) {
        int frames = Log().frames;
        auto end = Until(FrameTimeout);
        while (frames < atLeast && Clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            const int now = Log().frames;
            if (now != frames) frames = now, end = Until(FrameTimeout);
        }
        ASSERT_GE(frames, atLeast) << (Clock::now() >= testEnd ? "the test ran out of time"
                                                                : "the engine stopped drawing");
    }

    // Waits until no frame has been drawn for a while: with the animation off, the picture is
    // then the one of the last event.
    void Settle() {
        int frames = Log().frames;
        auto quietSince = Clock::now();
        const auto end = Until(FrameTimeout);
        while (Clock::now() - quietSince < 300ms && Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            const int now = Log().frames;
            if (now != frames) frames = now, quietSince = Clock::now();
        }
    }

    // A hung call is stopped, and made again if making it twice does no harm.
    void Xdotool(std::vector<std::string> args) {
        const int attempts = args[0] == "mousemove" ? XdotoolAttempts : 1;
        args.insert(args.begin(), "xdotool");
        int status = -1;
        for (int attempt = 0; attempt < attempts && status == -1; ++attempt) {
            const pid_t pid =
                Spawn(args, {{"DISPLAY", displayName}}, dir, "xdotool.out", "xdotool.err");
            status = WaitFor(pid, XdotoolTimeout);
            if (status == -1) Stop(pid);
        }
        ASSERT_NE(status, -1) << "xdotool " << args[1] << " did not answer in "
                              << XdotoolTimeout.count() << " s, " << attempts << " times";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "xdotool failed: " << ReadFile(dir / "xdotool.err");
    }

    // Pointer into the window, so that the keyboard (focus follows the pointer without a window
    // manager) and the buttons reach it.
    void PointAt(int x, int y) {
        Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x),
                 std::to_string(y)});
    }

    // Presses a key and waits for the frame it causes.
    void Press(const std::string& key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            const int before = Log().frames;
            Xdotool({"key", key});
            WaitForFrames(before + 1);
        }
        Settle();
    }

    // Pauses the animation so that the picture changes only on events.
    void Pause() {
        PointAt(700, 50);
        Press("a");
    }

    void Drag(int button, int x1, int y1, int x2, int y2) {
        PointAt(x1, y1);
        Xdotool({"mousedown", std::to_string(button)});
        const int steps = 8;
        for (int s = 1; s <= steps; ++s) {
            const int before = Log().frames;
            PointAt(x1 + (x2 - x1) * s / steps, y1 + (y2 - y1) * s / steps);
            WaitForFrames(before + 1);
        }
        Xdotool({"mouseup", std::to_string(button)});
        Settle();
    }

    Picture Grab() {
        XWindowAttributes a;
        XGetWindowAttributes(display, window, &a);
        Picture p;
        // Two equal reads in a row: the last swap has reached the window.
        for (int attempt = 0; attempt < 50; ++attempt) {
            XSync(display, False);
            XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
            if (!image) break;
            Picture q;
            q.width = a.width, q.height = a.height;
            q.pixels.resize(size_t(a.width) * a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    q.pixels[size_t(y) * a.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
            XDestroyImage(image);
            if (q == p) return q;
            p = q;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the window's picture did not settle";
        return p;
    }

    // Waits for the engine to end by itself; returns its wait status or -1.
    int Exit(std::chrono::milliseconds timeout = 30s) {
        const int status = WaitFor(engine, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Until(timeout) - Clock::now()));
        if (status != -1) engine = 0;
        return status;
    }

    // Presses Esc in the window: the engine must end with status 0 within the timeout.
    void PressEscapeExpectingStatusZero(std::chrono::milliseconds timeout = 30s) {
        PointAt(400, 250);
        Xdotool({"key", "Escape"});
        const int status = Exit(timeout);
        ASSERT_NE(status, -1) << "still running after Esc";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // The end of a wait of `timeout` from now, or of the test's time if that comes first.
    Clock::time_point Until(Clock::duration timeout) const {
        return std::min(Clock::now() + timeout, testEnd);
    }

    const Clock::time_point testEnd = Clock::now() + TestBudget;
    std::string program = ENGINE_EXECUTABLE;  // what StartEngine runs
    std::vector<std::string> arguments;       // and its arguments
    int closedStream = -1;                    // a standard stream StartEngine leaves closed
    int stdoutFd = -1;                        // the engine's stdout, when not a file
    TempDir folder{"engine-e2e"};
    fs::path dir = folder.Path();
    pid_t server = 0, engine = 0;
    std::string displayName;
    Display* display = nullptr;
    Window window = 0;
};

TEST_F(EngineRun, WindowTitleSizeAndFirstInfoLine) {
    StartEngine();
    WaitForWindow();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 500);
    EXPECT_EQ(Log().first, "V-6  0 FPS  Immediate mode");

    // The lit engine in the middle, the white text in the lower left corner.
    Pause();
    const Picture p = Grab();
    EXPECT_GT(p.Drawn(), 20000u);
    EXPECT_GT(p.InfoLinePixels(), 100);
}

TEST_F(EngineRun, ConsoleReportOfSixtyFramesASecond) {
    StartEngine({{"ENGINE_TEST_CLOCK", "frames"}});
    WaitForWindow();
    WaitForFrames(300);
    const auto end = Until(FrameTimeout);
    while (ReadFile(dir / "stdout").find('\n') == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(20ms);
    const std::string out = ReadFile(dir / "stdout");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "300 frames in  5.000 seconds = 60.000 FPS\n");
    // The clock gives 60 frames a second: the info line says so after the first second.
    WaitForFrames(200);
    EXPECT_EQ(Log().last, "V-6  60 FPS  Immediate mode");
}

TEST_F(EngineRun, MissingTextureEndsWithItsMessageAndStatusOne) {
    StartEngine({}, false);
    const int status = Exit();
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(dir / "stdout"),
              std::string("Error: couldn't load texture image file ") + InstalledTexture + "\n");
}

// A 264 KB run-length file of 65535 x 10924 pixels whose rows all share one packed row: larger
// than any texture this context takes, and than gluBuild2DMipmaps can take (it crashed there).
void WriteHugeTexture(const fs::path& path) {
    constexpr unsigned kWidth = 65535, kHeight = 10924, kChannels = 3, kRows = kHeight * kChannels;
    std::string packed;
    for (unsigned left = kWidth; left > 0; left -= std::min(left, 127u)) {
        packed += char(std::min(left, 127u));
        packed += char(0x80);
    }
    packed += '\0';
    std::string bytes(512 + 8 * kRows, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = char(value >> (8 * (size - 1 - i)));
    };
    put(0, 474, 2), put(2, 0x0101, 2), put(4, 3, 2), put(6, kWidth, 2), put(8, kHeight, 2),
        put(10, kChannels, 2);
    for (unsigned i = 0; i < kRows; ++i) {
        put(512 + 4 * i, std::uint32_t(bytes.size()), 4);
        put(512 + 4 * kRows + 4 * i, std::uint32_t(packed.size()), 4);
    }
    std::ofstream(path, std::ios::binary) << bytes << packed;
}

// The header of a verbatim RGB file of no pixel, and nothing behind it.
void WriteEmptyTexture(const fs::path& path, unsigned sizeX, unsigned sizeY) {
    std::string bytes(512, '\0');
    const unsigned header[] = {474, 0x0001, 3, sizeX, sizeY, 3};
    for (int i = 0; i < 6; ++i) bytes[2 * i] = char(header[i] >> 8), bytes[2 * i + 1] = char(header[i]);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Textures start-up cannot use: it ends at once with status 1 and its own line, after the
// reader's line that names the file and why, and never hangs or crashes.
TEST_F(EngineRun, UnusableTexturesEndStartUpWithTheReason) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string says;
    } cases[] = {
        {"huge", WriteHugeTexture,
         "reflect.rgb: image of 65535 x 10924 pixels, larger than this context's textures"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "reflect.rgb: not a regular file (a FIFO)\n"},
        {"no_rows", [](const fs::path& p) { WriteEmptyTexture(p, 8, 0); },
         "reflect.rgb: empty SGI image: 8 x 0 pixels\n"},
        {"no_columns", [](const fs::path& p) { WriteEmptyTexture(p, 0, 8); },
         "reflect.rgb: empty SGI image: 0 x 8 pixels\n"},
        // Root reads any file; a link to itself cannot be opened by anyone.
        {"unopenable", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         std::string(InstalledTexture) +
             ": No such file or directory\nreflect.rgb: Too many levels of symbolic links\nFile not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "reflect.rgb");
        c.make(dir / "reflect.rgb");
        StartEngine({}, false);
        const int status = Exit();
        ASSERT_NE(status, -1) << "still running";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadFile(dir / "stdout"),
                  std::string("Error: couldn't load texture image file ") + InstalledTexture + "\n");
        EXPECT_NE(ReadFile(dir / "stderr").find(c.says), std::string::npos) << ReadFile(dir / "stderr");
    }
}

TEST_F(EngineRun, TextureInTheWorkingDirectoryIsEnough) {
    StartEngine();
    WaitForWindow();
    WaitForFrames(10);
    EXPECT_EQ(ReadFile(dir / "stdout"), "");
}

// As ./build/engine, run from anywhere, finds the texture the build put beside it.
TEST_F(EngineRun, TextureBesideTheProgramIsEnough) {
    ASSERT_TRUE(fs::exists(fs::canonical(program).parent_path() / "reflect.rgb"));
    StartEngine({{"ENGINE_TEST_HIDE", InstalledTexture}}, false);
    WaitForWindow();
    WaitForFrames(10);
    EXPECT_EQ(ReadFile(dir / "stdout"), "");
}

TEST_F(EngineRun, NoGLLibraryEndsWithOneLineOnStandardError) {
    StartEngine({{"ENGINE_TEST_NO_GL", "1"}});
    const int status = Exit();
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = ReadFile(dir / "stderr");
    EXPECT_NE(err.find("couldn't bind the OpenGL entry points"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Log().frames, 0);
}

TEST_F(EngineRun, ListFramesArePixelIdenticalToImmediateFrames) {
    StartEngine();
    WaitForWindow();
    Pause();
    Press("i");  // the info line names the mode; everything else must be equal
    for (int style = 0; style < 3; ++style) {
        for (int model = 0; model < 3; ++model) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", model " << model);
            const Picture immediate = Grab();
            EXPECT_GT(immediate.Drawn(), 10000u);
            Press("d");
            EXPECT_TRUE(Grab() == immediate);
            Press("d");
            Press("e");
        }
        Press("m");
    }
}

TEST_F(EngineRun, CommandsChangeThePictureAndARoundRestoresIt) {
    StartEngine();
    WaitForWindow();
    Pause();
    Press("i");  // the rate in the info line changes as time goes by
    const Picture base = Grab();
    const struct {
        const char* key;
        int round;
    } commands[] = {{"e", 3}, {"m", 3}, {"b", 2}, {"x", 2}, {"i", 2}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.key);
        Press(c.key);
        EXPECT_FALSE(Grab() == base);
        Press(c.key, c.round - 1);
        EXPECT_TRUE(Grab() == base);
    }
}

TEST_F(EngineRun, UpperCaseKeysChangeNothing) {
    StartEngine();
    WaitForWindow();
    Pause();
    const Picture base = Grab();
    const int frames = Log().frames;
    Xdotool({"key", "E", "M", "B", "X", "I", "A"});
    Settle();
    EXPECT_EQ(Log().frames, frames);
    EXPECT_TRUE(Grab() == base);
}

TEST_F(EngineRun, LeftDragTurnsTheView) {
    StartEngine();
    WaitForWindow();
    Pause();
    const Picture base = Grab();
    Drag(1, 400, 250, 520, 250);
    const Picture turned = Grab();
    EXPECT_FALSE(turned == base);
    EXPECT_GT(turned.Drawn(), 10000u);
}

TEST_F(EngineRun, MiddleDragChangesTheApparentSize) {
    StartEngine();
    WaitForWindow();
    Pause();
    Press("i");
    const size_t base = Grab().Drawn();
    Drag(2, 400, 100, 400, 400);  // three units farther away
    const size_t farther = Grab().Drawn();
    EXPECT_LT(farther, base * 3 / 4);
    Drag(2, 400, 400, 400, 0);  // a new zoom, four units nearer than that
    EXPECT_GT(Grab().Drawn(), base);
}

TEST_F(EngineRun, MenuOnTheRightButtonAndItsExitEntry) {
    StartEngine();
    WaitForWindow();
    PointAt(300, 200);
    Xdotool({"mousedown", "3"});

    // The menu is a window of its own, with its eight entries stacked top to bottom.
    Window menu = 0;
    XWindowAttributes m{};
    const auto end = Until(StartTimeout);
    while (!menu && Clock::now() < end) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (children[i] != window && XGetWindowAttributes(display, children[i], &a) &&
                a.map_state == IsViewable)
                menu = children[i], m = a;
        }
        if (children) XFree(children);
        if (!menu) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(menu, 0u) << "no menu opened";
    EXPECT_GT(m.height, 8 * 10);
    const int entry = m.height / 8;
    Xdotool({"mousemove", std::to_string(m.x + m.width / 2),
             std::to_string(m.y + 7 * entry + entry / 2)});
    Xdotool({"mouseup", "3"});

    const int status = Exit();
    ASSERT_NE(status, -1) << "still running after Exit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(EngineRun, EscapeEndsWithStatusZero) {
    StartEngine();
    WaitForWindow();
    PressEscapeExpectingStatusZero();
}

// Started with stdin, stdout or stderr closed, it must not hand that descriptor to the X
// connection: the console report (or any message) would then go into the X socket.
class EngineRunWithClosedStream : public EngineRun, public testing::WithParamInterface<int> {};

TEST_P(EngineRunWithClosedStream, DrawsPastTheFirstReportAndEndsOnEscape) {
    closedStream = GetParam();
    StartEngine({{"ENGINE_TEST_CLOCK", "frames"}});
    WaitForWindow();
    const fs::path fd =
        fs::path("/proc") / std::to_string(engine) / "fd" / std::to_string(GetParam());
    EXPECT_EQ(fs::read_symlink(fd).string(), "/dev/null");

    WaitForFrames(320);  // the first report comes with frame 300
    Pause();
    EXPECT_GT(Grab().Drawn(), 20000u);
    PressEscapeExpectingStatusZero(10s);
    if (GetParam() != 1) {
        const std::string out = ReadFile(dir / "stdout");
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "300 frames in  5.000 seconds = 60.000 FPS\n");
    }
    if (GetParam() != 2) {
        EXPECT_EQ(ReadFile(dir / "stderr"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, EngineRunWithClosedStream, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0   ? "Stdin"
                                                : info.param == 1 ? "Stdout"
                                                                  : "Stderr");
                         });

// The console a pipe: whatever its reader does, the report never holds the window up. A reader
// that never reads fills the pipe (after two hours of reports, or at once here); one that has
// gone would end the program by SIGPIPE.
enum class PipeReader { Drains, NeverReads, Gone };

class EngineRunOnAPipe : public EngineRun, public testing::WithParamInterface<PipeReader> {};

TEST_P(EngineRunOnAPipe, ReportsNeverHoldTheWindowUp) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::size_t filled = 0;
    if (GetParam() == PipeReader::NeverReads) {
        // Filled through a description of its own: the engine's end still waits when full, as
        // a shell's pipe does.
        const int fill = open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fill, 0);
        const std::string chunk(4096, 'x');
        while (write(fill, chunk.data(), chunk.size()) > 0) filled += chunk.size();
        while (write(fill, "x", 1) == 1) ++filled;
        close(fill);
    }
    if (GetParam() == PipeReader::Gone) close(fds[0]);
    stdoutFd = fds[1];
    StartEngine({{"ENGINE_TEST_CLOCK", "frames"}});
    close(fds[1]);
    std::string out;
    std::jthread drain;
    if (GetParam() == PipeReader::Drains) {
        drain = std::jthread([&, fd = fds[0]](std::stop_token stop) {
            pollfd p = {fd, POLLIN, 0};
            char buf[4096];
            while (!stop.stop_requested()) {
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                out.append(buf, std::size_t(n));
            }
        });
    }
    WaitForWindow();
    WaitForFrames(620);  // reports are due at frames 300 and 600
    PressEscapeExpectingStatusZero(10s);
    EXPECT_EQ(ReadFile(dir / "stderr"), "");
    if (GetParam() == PipeReader::Drains) {
        drain.join();
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "300 frames in  5.000 seconds = 60.000 FPS\n");
    }
    if (GetParam() == PipeReader::NeverReads) {
        // Lines the pipe could not take were dropped whole: it holds the filling and nothing else.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
        EXPECT_EQ(out.size(), filled);
        EXPECT_EQ(out.find_first_not_of('x'), std::string::npos);
    }
    if (GetParam() != PipeReader::Gone) close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Readers, EngineRunOnAPipe,
                         testing::Values(PipeReader::Drains, PipeReader::NeverReads, PipeReader::Gone),
                         [](const testing::TestParamInfo<PipeReader>& info) {
                             return std::string(info.param == PipeReader::Drains       ? "Drains"
                                                : info.param == PipeReader::NeverReads ? "NeverReads"
                                                                                       : "Gone");
                         });

// A GL 1.0 context has no texture objects: start-up must say so rather than call a null slot.
TEST_F(EngineRun, OpenGL10ContextEndsWithOneLineNamingTheVersionNeeded) {
    StartEngine({{"MESA_GL_VERSION_OVERRIDE", "1.0"}});
    const int status = Exit();
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(dir / "stderr"),
              "engine: the demo needs OpenGL 1.1 (for glGenTextures); this context has 1.0\n");
    EXPECT_EQ(Log().frames, 0);
}

struct ContextCase {
    const char* version;     // MESA_GL_VERSION_OVERRIDE
    const char* extensions;  // MESA_EXTENSION_OVERRIDE, or null
    const char* name;
};

void PrintTo(const ContextCase& c, std::ostream* os) {
    *os << c.version << (c.extensions ? " " : "") << (c.extensions ? c.extensions : "");
}

// Every branch the demo takes on the context's version and extensions draws every style, with and
// without display lists, the block and the box shown, and the info line in its place, without a
// single GL error: --check-gl names each one on standard error.
class EngineRunOnContext : public EngineRun, public testing::WithParamInterface<ContextCase> {};

TEST_P(EngineRunOnContext, EveryStyleDrawsWithoutAGLError) {
    arguments = {"--check-gl"};
    std::map<std::string, std::string> env = {{"MESA_GL_VERSION_OVERRIDE", GetParam().version}};
    if (GetParam().extensions) env["MESA_EXTENSION_OVERRIDE"] = GetParam().extensions;
    StartEngine(env);
    WaitForWindow();
    Pause();
    EXPECT_GT(Grab().InfoLinePixels(), 100);
    Press("b");
    Press("x");
    for (int style = 0; style < 3; ++style) {
        EXPECT_GT(Grab().Drawn(), 20000u) << "style " << style;
        Press("d");
        EXPECT_GT(Grab().Drawn(), 20000u) << "style " << style << ", display lists";
        Press("d");
        Press("m");
    }
    PressEscapeExpectingStatusZero(10s);
    const std::string err = ReadFile(dir / "stderr");
    EXPECT_EQ(err.find("GL error"), std::string::npos) << err;
}

// clang-format off
// The demo reads the flags of 1.0 and 1.1 (what it needs), 1.4 (glWindowPos2i) and 3.0 (the
// largest renderbuffer), and of GL_ARB_window_pos and GL_ARB_framebuffer_object; these contexts
// take each of their branches. The versions between add nothing the demo looks at, and what the
// binding does for each version is its own tests' (tests/gl_binding).
constexpr ContextCase ContextCases[] = {
    // The oldest the demo runs on: the info line through the extension's entry point.
    {"1.1", nullptr, "GL1_1"},
    // Neither window-position entry point: the info line takes GL 1.0's raster position, and
    // without framebuffer objects no renderbuffer limit is asked for.
    {"1.3", "-GL_ARB_window_pos -GL_ARB_framebuffer_object", "GL1_3WithoutWindowPosOrFramebuffers"},
    // The core entry point of 1.4, without the extension's.
    {"1.4", "-GL_ARB_window_pos", "GL1_4WithoutTheExtension"},
    // The newest: everything the driver has.
    {"4.6", nullptr, "GL4_6"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Versions, EngineRunOnContext, testing::ValuesIn(ContextCases),
                         [](const testing::TestParamInfo<ContextCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// What the converter's tests share: private folders, files, a run of a program with its
// status, its output and its peak memory, and the pictures the tests convert.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include "sgi_writer.h"

#include <set>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with its contents at the end of the scope.
struct ToolDir {
    ToolDir();
    ~ToolDir();
    ToolDir(const ToolDir&) = delete;
    ToolDir& operator=(const ToolDir&) = delete;
    std::string path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The names in a folder.
std::set<std::string> FilesIn(const std::string& folder);

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
    long maxResidentKiB = 0;
};

struct ToolOptions {
    std::string cwd = {};                  // empty: the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;  // writes past it fail with EFBIG
    std::string stdoutPath = {};           // empty: captured into ToolRun::out
    std::string stdinPath = "/dev/null";
};

// Runs argv[0] with the arguments, without a shell.
ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options = {});

// The same in two steps, for a test that acts while the program runs.
struct StartedTool {
    pid_t pid = -1;
    std::string capture, outPath;  // where its output goes
    bool captureOut = true;
};
StartedTool StartTool(const std::vector<std::string>& argv, const ToolOptions& options = {});
ToolRun FinishTool(StartedTool& started);

// A program found on PATH or at its own path, resolved through links such as Debian's
// alternatives; empty when it is not installed.
std::string InstalledProgram(const std::string& name);

// Built with the address or thread sanitizer, whose own memory would swamp a measured peak.
bool RunsUnderAMemoryChecker();

// A picture whose every value tells its column, row and channel apart, with two-byte values
// whose low byte differs from the high byte.
SgiImage Gradient(unsigned w, unsigned h, unsigned channels, unsigned bytesPerValue = 1);

// The PNM an image must become: top row first; grey for one or two channels, red green blue
// otherwise; maxval 255 with one byte per value, or 65535 with two.
std::string ExpectedPnm(const SgiImage& image);

// A small run-length encoded RGB file of a large picture: every row of every channel is the one
// stored row of 0x5A.
std::vector<std::uint8_t> FlatRleImage(unsigned width, unsigned height);

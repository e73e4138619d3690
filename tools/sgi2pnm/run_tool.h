// What the converter's tests share: private folders, files, and a run of a program with its
// status, its output and its peak memory.
#pragma once

#include <sys/resource.h>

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
    std::string out, err;
    long maxResidentKiB = 0;
};

struct ToolOptions {
    std::string cwd = {};                  // empty: the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;  // writes past it fail with EFBIG
    std::string stdoutPath = {};           // empty: captured into ToolRun::out
};

// Runs argv[0] with the arguments, without a shell.
ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options = {});

// A program found on PATH or at its own path, resolved through links such as Debian's
// alternatives; empty when it is not installed.
std::string InstalledProgram(const std::string& name);

// Built with the address sanitizer, whose own memory would swamp a measured peak.
bool RunsUnderAMemoryChecker();

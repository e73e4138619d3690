// Programs run from the tests: started without a shell, their streams sent to files, waited for
// with or without a limit.
//
//     const ToolRun run = RunTool({SGI2PNM, in, "-"});       // waits; stdout and stderr captured
//     EXPECT_EQ(run.status, 0) << run.err;
//
//     const pid_t server = Spawn({"Xvfb", ...}, {.cwd = dir, .stderrPath = dir + "/xvfb.err"});
//     ...
//     Stop(server);                                           // SIGTERM, then SIGKILL
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct ToolOptions {
    std::string cwd = {};                          // empty: the test's own
    std::map<std::string, std::string> env = {};   // set in, or replacing, the inherited ones
    std::vector<std::string> unsetEnv = {};        // inherited variables the program goes without
    bool inheritEnv = true;                        // false: the program gets `env` alone
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = {};                   // empty: Spawn inherits it, RunTool captures it
    int stdoutFd = -1;                             // the test's descriptor (a pipe) for it, instead
    std::string stderrPath = {};                   // the same
    int keepFd = -1;                               // a descriptor above 2 left open; the others close
    int closeFd = -1;                              // one of 0 to 2, closed when the program starts
    rlim_t fileSizeLimit = RLIM_INFINITY;          // writes past it fail with EFBIG
};

// Starts argv[0] (searched on PATH) with the arguments, every signal at its default and none
// blocked, whatever the test inherited; returns its pid, or -1 when it cannot fork.
// A program that cannot be started exits with status 127.
pid_t Spawn(const std::vector<std::string>& argv, const ToolOptions& options = {});

// Waits for pid up to `timeout`; returns its wait status, or -1 when it is still running (or is
// no child). `usage`, when given, receives what it used.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout, rusage* usage = nullptr);

// SIGTERM, and SIGKILL when it has not ended five seconds later; then reaped.
void Stop(pid_t pid);

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
    long maxResidentKiB = 0;
};

// Runs the program to its end. Its standard output and error are captured into the result
// unless the options send them elsewhere.
ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options = {});

// A program found on PATH or at its own path, resolved through links such as Debian's
// alternatives; empty when it is not installed.
std::string InstalledProgram(const std::string& name);

// The values `oiiotool --dumpdata FILE` printed ("    Pixel (x, y): v0 v1 ... (f0 f1 ...)"),
// pixel after pixel from the top row.
std::vector<unsigned> OpenImageIODumpedValues(const std::string& printed);

// Whether the tests run as root.
bool IsRoot();
// The command line run as nobody through setpriv when the tests run as root, else as it is. The
// build tree's files it names (programs, data) are copies where nobody may read them.
std::vector<std::string> AsNobody(std::vector<std::string> argv);

// Built with the address sanitizer, whose own memory would swamp a measured peak.
bool RunsUnderAMemoryChecker();

// The demo's report of GL errors and of a trace it could not write, and the exit status they
// give; the hook is called as gl_debug would call it.
#include "gl_checks.h"
#include "recorded_calls.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Standard error into a file for the length of the scope.
class CapturedStderr {
public:
    explicit CapturedStderr(const TempDir& dir) : path_(dir.File("stderr.txt")) {
        // Text still buffered from before belongs to the real standard error, so it is flushed
        // before descriptor 2 changes.
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        dup2(fileno(f), 2);
        // Descriptor 2 is a duplicate and keeps the file open after this close.
        std::fclose(f);
    }
    // Reads the file from its start, so a second call returns the earlier text as well.
    std::string Text() {
        std::fflush(stderr);
        return ReadFile(path_);
    }
    ~CapturedStderr() {
        // The flush comes first so that pending text lands in the file and not on the restored
        // standard error.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

private:
    std::string path_;
    int saved_;
};

void Check(const Call& c) { CheckGLCall(&c.call, nullptr); }

TEST(DemoGLChecks, EachErrorIsReportedWithItsCallAndTheRunEndsWithStatus1) {
    TempDir dir;
    CapturedStderr err(dir);
    ASSERT_TRUE(StartGLChecks(true, nullptr));
    Check(Call("glClear", 0, 0));
    // The fourth argument is the error the call itself raises; the fifth, used for the second
    // glClear, is one already pending before it.
    Check(Call("glEnable", 1, 0x1234, 0x0500));
    Check(Call("glEnd", 0, 0, 0x9999));
    // What GLU raised before glClear is not glClear's.
    Check(Call("glClear", 0, 0, 0, 0x0500));
    CheckGLUnresolved(0, "glWindowPos2iARB", nullptr);
    // The unresolved name counts as well: glEnable, glEnd, the error before glClear and
    // glWindowPos2iARB make the 4 in the last line.
    EXPECT_EQ(FinishGLChecks(0), 1);
    EXPECT_EQ(err.Text(),
              "engine: GL error GL_INVALID_ENUM in glEnable(0x1234)\n"
              "engine: GL error 0x9999 in glEnd()\n"
              "engine: GL error GL_INVALID_ENUM raised before glClear, outside the binding's "
              "calls (GLU, GLUT or the driver)\n"
              "engine: glWindowPos2iARB is not available in this context\n"
              "engine: 4 GL errors\n");
}

TEST(DemoGLChecks, NoErrorKeepsTheStatusAndSaysNothing) {
    TempDir dir;
    CapturedStderr err(dir);
    ASSERT_TRUE(StartGLChecks(true, nullptr));
    Check(Call("glClear", 0, 0));
    EXPECT_EQ(FinishGLChecks(0), 0);
    // Without errors the caller's own status passes through, so 3 stays 3.
    EXPECT_EQ(FinishGLChecks(3), 3);
    EXPECT_EQ(err.Text(), "");
}

TEST(DemoGLChecks, ErrorsAreNotReportedWhenOnlyTracing) {
    TempDir dir;
    CapturedStderr err(dir);
    const std::string trace = dir.File("calls.txt");
    ASSERT_TRUE(StartGLChecks(false, trace.c_str()));
    // The call that is reported in the first test. With checking off, its error goes into the
    // trace as a # line and the status stays 0.
    Check(Call("glEnable", 1, 0x1234, 0x0500));
    GLChecksFrameEnd();
    EXPECT_EQ(FinishGLChecks(0), 0);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(ReadFile(trace), "glEnable(0x1234)\n# GL_INVALID_ENUM\n# end of frame 1\n");
}

TEST(DemoGLChecks, ATraceThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    CapturedStderr err(dir);
    EXPECT_FALSE(StartGLChecks(false, "/nonexistent-directory/calls.txt"));
    EXPECT_EQ(err.Text(),
              "engine: /nonexistent-directory/calls.txt: cannot write the trace: No such file or "
              "directory\n");
    // Linux's /dev/full opens normally but fails each write for lack of space, so the failure
    // comes after a successful start.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(StartGLChecks(false, "/dev/full"));
    const Call vertex("glVertex3f", 0, 0);
    // The names alone come to 100000 * 10 bytes, far beyond a usual stream buffer, so writes fail
    // during the calls and not just at the end.
    for (int i = 0; i < 100000; ++i) CheckGLCall(&vertex.call, nullptr);
    EXPECT_EQ(FinishGLChecks(0), 1);
    // The file still holds the message of the first failed start, so the comparison begins at the
    // second one.
    EXPECT_EQ(err.Text().substr(err.Text().find("engine: /dev/full")),
              "engine: /dev/full: the trace could not be written in full: No space left on device\n");
}

}  // namespace

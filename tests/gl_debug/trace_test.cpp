// The trace writer: its lines, its frame lines, and the failures it reports.
#include "gl_debug.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(GLTrace, WritesOneLinePerCallAndALineBetweenFrames) {
    TempDir dir;
    const std::string path = dir.File("trace.txt");
    GLTrace trace;
    ASSERT_TRUE(OpenGLTrace(&trace, path.c_str()));
    TraceGLCall("glClear", "GL_COLOR_BUFFER_BIT", 0, &trace);
    // The error 0x502 leaves no mark in the file: the expected line is just "glEnd()".
    TraceGLCall("glEnd", "", 0x502, &trace);
    TraceGLFrameEnd(&trace);
    TraceGLCall("glFlush", "", 0, &trace);
    TraceGLFrameEnd(&trace);
    EXPECT_EQ(trace.Frames, 2);
    ASSERT_TRUE(CloseGLTrace(&trace));
    EXPECT_EQ(ReadFile(path),
              "glClear(GL_COLOR_BUFFER_BIT)\nglEnd()\n# end of frame 1\nglFlush()\n"
              "# end of frame 2\n");
}

TEST(GLTrace, ReportsAFileItCannotOpen) {
    GLTrace trace;
    EXPECT_FALSE(OpenGLTrace(&trace, "/nonexistent-directory/trace.txt"));
    // Closing a trace that never opened is allowed and reports failure too.
    EXPECT_FALSE(CloseGLTrace(&trace));
}

TEST(GLTrace, ReportsAFullDisk) {
    GLTrace trace;
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(OpenGLTrace(&trace, "/dev/full"));
    // Each line is 20 bytes, so this writes 2,000,000 bytes, far more than a usual stdio buffer.
    // /dev/full opens normally and refuses every write; the calls' results are not looked at, and
    // the failure has to come out of CloseGLTrace.
    for (int i = 0; i < 100000; ++i) TraceGLCall("glVertex3f", "0, 0, 0", 0, &trace);
    EXPECT_FALSE(CloseGLTrace(&trace));
}

}  // namespace

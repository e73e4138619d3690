// The trace writer: its lines, the lines for errors and missing entry points, its frame lines,
// and the failures it reports.
#include "gl_debug.h"
#include "recorded_calls.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Every line is checked at once after the trace is closed, so one comparison fixes both the text
// and the order of the lines.
TEST(GLTrace, WritesOneLinePerCallAndLinesForWhatElseItIsTold) {
    TempDir dir;
    const std::string path = dir.File("trace.txt");
    GLTrace trace;
    ASSERT_TRUE(OpenGLTrace(&trace, path.c_str()));
    auto traced = [&](const Call& c) { TraceGLCall(&c.call, &trace); };
    traced(Call("glEnable", 1, 0x0B50));
    // The fourth value is the call's own error, whose line follows glEnd(). The fifth, used for
    // glClear below, is an error from before the call, whose line precedes it.
    traced(Call("glEnd", 0, 0, 0x502));
    TraceGLFrameEnd(&trace);
    traced(Call("glClear", 0, 0, 0, 0x500));
    TraceGLUnresolved(0, "glWindowPos2iARB", &trace);
    Call before("glFlush", 0, 0);
    before.call.after = 0;  // a call before the driver's: the line comes after it
    TraceGLCall(&before.call, &trace);
    TraceGLFrameEnd(&trace);
    EXPECT_EQ(trace.Frames, 2);
    ASSERT_TRUE(CloseGLTrace(&trace));
    EXPECT_EQ(ReadFile(path),
              "glEnable(GL_LIGHTING)\nglEnd()\n# GL_INVALID_OPERATION\n# end of frame 1\n"
              "# GL_INVALID_ENUM raised before this call, outside the binding's calls (GLU, GLUT "
              "or the driver)\nglClear()\n"
              "# glWindowPos2iARB is not available in this context\n# end of frame 2\n");
}

TEST(GLTrace, ReportsAFileItCannotOpen) {
    GLTrace trace;
    EXPECT_FALSE(OpenGLTrace(&trace, "/nonexistent-directory/trace.txt"));
    // Closing a trace that never opened must report failure too.
    EXPECT_FALSE(CloseGLTrace(&trace));
}

TEST(GLTrace, ReportsAFullDisk) {
    // Linux's /dev/full opens normally but fails writes with ENOSPC, so opening has to succeed
    // here and the failure has to surface by the time of closing.
    GLTrace trace;
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(OpenGLTrace(&trace, "/dev/full"));
    Call c("glVertex3f", 0, 0);
    // At 13 bytes a line this is about 1.3 MB.
    for (int i = 0; i < 100000; ++i) TraceGLCall(&c.call, &trace);
    EXPECT_FALSE(CloseGLTrace(&trace));
}

}  // namespace

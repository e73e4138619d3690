// The trace writer: its lines, its frame lines, and the failures it reports.
#include "gl_debug.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GLTrace, WritesOneLinePerCallAndALineBetweenFrames) {
    const std::string path = ::testing::TempDir() + "gl_trace_test.txt";
    GLTrace trace;
    ASSERT_TRUE(OpenGLTrace(&trace, path.c_str()));
    TraceGLCall("glClear", "GL_COLOR_BUFFER_BIT", 0, &trace);
    TraceGLCall("glEnd", "", 0x502, &trace);
    TraceGLFrameEnd(&trace);
    TraceGLCall("glFlush", "", 0, &trace);
    TraceGLFrameEnd(&trace);
    EXPECT_EQ(trace.Frames, 2);
    ASSERT_TRUE(CloseGLTrace(&trace));
    EXPECT_EQ(Read(path),
              "glClear(GL_COLOR_BUFFER_BIT)\nglEnd()\n# end of frame 1\nglFlush()\n"
              "# end of frame 2\n");
    unlink(path.c_str());
}

TEST(GLTrace, ReportsAFileItCannotOpen) {
    GLTrace trace;
    EXPECT_FALSE(OpenGLTrace(&trace, "/nonexistent-directory/trace.txt"));
    EXPECT_FALSE(CloseGLTrace(&trace));
}

TEST(GLTrace, ReportsAFullDisk) {
    GLTrace trace;
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(OpenGLTrace(&trace, "/dev/full"));
    for (int i = 0; i < 100000; ++i) TraceGLCall("glVertex3f", "0, 0, 0", 0, &trace);
    EXPECT_FALSE(CloseGLTrace(&trace));
}

}  // namespace

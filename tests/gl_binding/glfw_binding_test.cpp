// The desktop binding in a GLFW window's context, given glfwGetProcAddress as it is: a GL 2.1
// context and a 3.3 core one each bind, clear through the slots and read the colour back.
#include "gl_binding.h"

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The requested version is only a floor: a driver may hand back a newer compatible context, so the
// test compares with at least major.minor.
struct WindowCase {
    const char* name;
    int major;
    int minor;
    bool core;
};
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

const WindowCase Windows[] = {
    {"GL21", 2, 1, false},
    {"GL33Core", 3, 3, true},
};

class GlfwWindow : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, so it has to cope
        // with a null Window.
        if (!glfwInit()) GTEST_SKIP() << "GLFW cannot start (no display?)";
        const WindowCase& c = GetParam();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, c.major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, c.minor);
        // GLFW accepts a core profile only for versions 3.2 and up, so the 2.1 case must leave
        // this hint unset.
        if (c.core) glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        Window = glfwCreateWindow(16, 16, "glfw_binding_test", nullptr, nullptr);
        if (!Window) GTEST_SKIP() << "GLFW cannot make a GL " << c.major << "." << c.minor
                                  << " context here";
        // glfwGetProcAddress needs a current context, so this has to come before the test body
        // binds.
        glfwMakeContextCurrent(Window);
    }
    void TearDown() override {
        if (Window) glfwDestroyWindow(Window);
        glfwTerminate();
    }
    GLFWwindow* Window = nullptr;
};

TEST_P(GlfwWindow, BindsThroughGlfwGetProcAddressAndDraws) {
    const WindowCase& c = GetParam();
    ASSERT_EQ(BindGLEntryPointsWithLookup(glfwGetProcAddress), 1);
    EXPECT_EQ(ContextIsGLES, 0);
    // Asking for 3.3 may give 4.0: the larger major passes by itself, and the minor counts only
    // when the majors are equal.
    EXPECT_TRUE(ContextVersion.Major > c.major ||
                (ContextVersion.Major == c.major && ContextVersion.Minor >= c.minor))
        << ContextVersion.Major << "." << ContextVersion.Minor;
    EXPECT_EQ(Has_GL_VERSION_2_1, 1);
    if (c.core) {
        EXPECT_EQ(Has_GL_VERSION_3_3, 1);
    }
    // These stop the test before it would call through a null slot.
    ASSERT_NE(glClearColor, nullptr);
    ASSERT_NE(glReadPixels, nullptr);

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Clearing to green (0.0, 1.0, 0.0) must read back as the bytes 0, 255, 0.
    GLubyte pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Contexts, GlfwWindow, ::testing::ValuesIn(Windows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

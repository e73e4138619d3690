// BindGLXEntryPoints on Mesa's GLX under the test's X display: the flags against the extension
// string the display reports, the slots of every flagged extension, real calls through them,
// and a 3.3 core context made by glXCreateContextAttribsARB and bound by the GL binding.
// gtest before X11, whose macro None would rename gtest's own.
#include <gtest/gtest.h>

#include "glx_binding.h"
#include "glx_data.h"
#include "wsi_test_support.h"


#include <cstdio>
#include <cstring>

namespace {

class GLXBinding : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "no X display";
        screen = DefaultScreen(display);
        ASSERT_EQ(BindGLXEntryPoints(display, screen), 1);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }
    Display* display = nullptr;
    int screen = 0;
};

TEST_F(GLXBinding, FlagsAreTheExtensionsTheDisplayReports) {
    // The string read through the slot, which is itself one real call.
    const char* reported = glXQueryExtensionsString(display, screen);
    ASSERT_NE(reported, nullptr);
    const auto words = wsi_test::Words(reported);
    const int set = wsi_test::ExpectFlagsMatch(glxdata::Tables, words);
    EXPECT_GT(set, 10);
    std::printf("GLX: %zu extensions reported, %d flags set\n", words.size(), set);
    int major = 0, minor = 0;
    ASSERT_TRUE(glXQueryVersion(display, &major, &minor));
    EXPECT_EQ(Has_GLX_VERSION_1_4, major > 1 || minor >= 4);
    EXPECT_EQ(Has_GLX_VERSION_1_3, major > 1 || minor >= 3);
    EXPECT_EQ(Has_GLX_VERSION_1_0, 1);
    EXPECT_TRUE(Has_GLX_ARB_create_context);
}

TEST_F(GLXBinding, EveryBoundGroupIsNonNull) {
    wsi_test::ExpectBoundGroupsNonNull(glxdata::Tables);
}

TEST_F(GLXBinding, CreateContextAttribsMakesA33CoreContext) {
    ASSERT_TRUE(Has_GLX_ARB_create_context && Has_GLX_ARB_create_context_profile);
    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE,
                                    GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, configAttributes, &count);
    ASSERT_TRUE(configs && count > 0);
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3,
                                     GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                     GLX_CONTEXT_PROFILE_MASK_ARB,
                                     GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    GLXContext context =
        glXCreateContextAttribsARB(display, configs[0], nullptr, True, contextAttributes);
    ASSERT_NE(context, nullptr);
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], pbufferAttributes);
    ASSERT_TRUE(glXMakeContextCurrent(display, pbuffer, pbuffer, context));
    // GL itself through GLX's own lookup, which takes the name as GLubyte.
    ASSERT_EQ(BindGLEntryPointsWithLookup([](const char* name) {
                  return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
              }),
              1);
    EXPECT_TRUE(Has_GL_VERSION_3_3);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyPbuffer(display, pbuffer);
    glXDestroyContext(display, context);
    XFree(configs);
}

TEST(GLXBindingWithoutDisplay, BindsTheCoreAndClearsEveryFlag) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display";
    ASSERT_EQ(BindGLXEntryPoints(display, DefaultScreen(display)), 1);
    ASSERT_TRUE(Has_GLX_ARB_create_context);
    EXPECT_EQ(BindGLXEntryPoints(nullptr, 0), 0);
    const wsi::Tables& t = glxdata::Tables;
    for (int i = 0; i < t.flagCount; ++i) EXPECT_EQ(t.flags[i], 0) << t.flagNames[i];
    EXPECT_NE(glXQueryVersion, nullptr);
    EXPECT_NE(glXCreateNewContext, nullptr);
    XCloseDisplay(display);
}

}  // namespace

// BindWGLEntryPoints on a hidden window's context (under Wine): the core alone before a context,
// then the flags against the extension string the context reports, the slots of every flagged
// extension, and a context made by wglCreateContextAttribsARB, every WGL call through the slots.
// The test links neither opengl32 nor gdi32's GL calls.
#include "wgl_binding.h"
#include "wgl_data.h"
#include "wsi_test_support.h"
// After the binding, so that its calls go through the slots.
#include "support/wgl_window.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class WGLBinding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before any context: the core, enough to make one. The window's pixel format and
        // context are then made through the slots, which the names in wgl_window.h now call.
        CoreResult = BindWGLEntryPoints(nullptr);
        if (!ChoosePixelFormat || !wglCreateContext ||
            !OpenWglWindow(&Window, "wgl_wsi_binding_test"))
            return;
        Context = Window.Context;
        Device = Window.Device;
        Result = BindWGLEntryPoints(Device);
    }
    static void TearDownTestSuite() {
        if (wglMakeCurrent) CloseWglWindow(&Window);
    }
    void SetUp() override { ASSERT_NE(Context, nullptr) << "no WGL context on this display"; }

    static inline int CoreResult = -1;
    static inline WglWindow Window;
    static inline HDC Device = nullptr;
    static inline HGLRC Context = nullptr;
    static inline int Result = 0;
};

TEST_F(WGLBinding, WithoutAContextTheCoreIsBound) {
    // No context was current: wglGetProcAddress answered no extension, so no string was read.
    EXPECT_EQ(CoreResult, 0);
    for (const void* slot : {(const void*)wglCreateContext, (const void*)wglMakeCurrent,
                             (const void*)wglGetProcAddress, (const void*)ChoosePixelFormat,
                             (const void*)SwapBuffers}) {
        EXPECT_NE(slot, nullptr);
    }
}

TEST_F(WGLBinding, FlagsAreTheExtensionsTheContextReports) {
    ASSERT_EQ(Result, 1);
    EXPECT_EQ(Has_WGL_VERSION_1_0, 1);
    ASSERT_TRUE(Has_WGL_ARB_extensions_string);
    const char* reported = wglGetExtensionsStringARB(Device);  // through the slot
    ASSERT_NE(reported, nullptr);
    const auto words = wsi_test::Words(reported);
    const int set = wsi_test::ExpectFlagsMatch(wgldata::Tables, words);
    std::printf("WGL: %zu extensions reported, %d flags set: %s\n", words.size(), set, reported);
    EXPECT_GT(set, 0);
}

TEST_F(WGLBinding, EveryBoundGroupIsNonNull) {
    ASSERT_EQ(Result, 1);
    // The registry's names of two macros of <windows.h>: only their A and W forms are
    // exported (and have slots of their own). Wine's gdi32 lacks GetEnhMetaFilePixelFormat.
    wsi_test::ExpectBoundGroupsNonNull(
        wgldata::Tables, {"wglUseFontBitmaps", "wglUseFontOutlines", "GetEnhMetaFilePixelFormat"});
    EXPECT_NE(wglUseFontBitmapsA, nullptr);
    EXPECT_NE(wglUseFontOutlinesW, nullptr);
}

TEST_F(WGLBinding, CreateContextAttribsMakesAContextThatBindsGL) {
    ASSERT_EQ(Result, 1);
    if (!Has_WGL_ARB_create_context) GTEST_SKIP() << "no WGL_ARB_create_context";
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0,
                              0};
    HGLRC context = wglCreateContextAttribsARB(Device, nullptr, attributes);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(Device, context));
    ASSERT_EQ(BindGLEntryPoints(), 1);
    EXPECT_TRUE(Has_GL_VERSION_3_0);
    ASSERT_TRUE(wglMakeCurrent(Device, Context));
    wglDeleteContext(context);
}

}  // namespace

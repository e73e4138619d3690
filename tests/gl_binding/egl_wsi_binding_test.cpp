// BindEGLEntryPoints on Mesa's EGL: the client extensions before any display, then the
// surfaceless display's and, under an X display, an X11 one's, each against the strings EGL
// reports; the slots of every flagged extension; and a GL ES context made through the slots.
// gtest before X11, whose macro None would rename gtest's own.
#include <gtest/gtest.h>

#include "egl_binding.h"
#include "egl_data.h"
#include "gl_binding.h"
#include "wsi_test_support.h"

#include <X11/Xlib.h>


#include <cstdio>
#include <cstdlib>

namespace {

// The list is asked for afresh at each call, with no display. Every caller runs BindEGLEntryPoints
// first.
std::set<std::string> ClientExtensions() {
    return wsi_test::Words(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS));
}

TEST(EGLBinding, NoDisplayBindsTheClientExtensions) {
    // An assertion, because the flags and slots checked below mean nothing if the binding failed.
    ASSERT_EQ(BindEGLEntryPoints(EGL_NO_DISPLAY), 1);
    const auto client = ClientExtensions();
    const int set = wsi_test::ExpectFlagsMatch(egldata::Tables, client);
    std::printf("EGL client: %zu extensions reported, %d flags set\n", client.size(), set);
    EXPECT_TRUE(Has_EGL_EXT_platform_base);
    EXPECT_TRUE(Has_EGL_VERSION_1_5);  // the client version of glvnd and Mesa
    wsi_test::ExpectBoundGroupsNonNull(egldata::Tables);
}

// A platform display initialised through the slots, then bound; null when the platform is
// not there.
EGLDisplay Initialised(EGLenum platform, void* native) {
    // Binding without a display comes first, because eglGetPlatformDisplayEXT belongs to
    // EGL_EXT_platform_base, a client extension. Only client extensions are bound here; callers
    // bind the returned display themselves.
    if (BindEGLEntryPoints(EGL_NO_DISPLAY) != 1 || !Has_EGL_EXT_platform_base) return nullptr;
    EGLDisplay display = eglGetPlatformDisplayEXT(platform, native, nullptr);
    // A display that will not initialise counts as a missing platform, so the caller skips rather
    // than fails.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return nullptr;
    return display;
}

void ExpectDisplayBound(EGLDisplay display, const char* label) {
    // A failed assertion leaves only this helper, so the calling test still goes on to terminate
    // its display.
    ASSERT_EQ(BindEGLEntryPoints(display), 1);
    auto reported = ClientExtensions();
    const auto own = wsi_test::Words(eglQueryString(display, EGL_EXTENSIONS));
    // After binding a display the flags cover both lists, so they are compared with the union. The
    // set keeps a name found in both lists once.
    reported.insert(own.begin(), own.end());
    const int set = wsi_test::ExpectFlagsMatch(egldata::Tables, reported);
    std::printf("EGL %s: %zu display extensions, %zu with the client's, %d flags set\n", label,
                own.size(), reported.size(), set);
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(eglQueryString(display, EGL_VERSION), "%d.%d", &major, &minor), 2);
    // The minor number decides only while major is 1: "1.4" expects the 1_4 flag set and the 1_5
    // flag clear, while "2.0" would expect both set.
    EXPECT_EQ(Has_EGL_VERSION_1_4, major > 1 || minor >= 4);
    EXPECT_EQ(Has_EGL_VERSION_1_5, major > 1 || minor >= 5);
    wsi_test::ExpectBoundGroupsNonNull(egldata::Tables);
}

TEST(EGLBinding, SurfacelessDisplayAddsItsExtensions) {
    EGLDisplay display = Initialised(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (!display) GTEST_SKIP() << "no surfaceless platform";
    ExpectDisplayBound(display, "surfaceless");
    EXPECT_TRUE(Has_EGL_KHR_surfaceless_context);
    eglTerminate(display);
}

TEST(EGLBinding, X11DisplayAddsItsExtensions) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) GTEST_SKIP() << "no X display";
    EGLDisplay display = Initialised(EGL_PLATFORM_X11_KHR, x);
    if (!display) {
        // GTEST_SKIP returns from the test, so the X connection is closed before it.
        XCloseDisplay(x);
        GTEST_SKIP() << "no X11 platform";
    }
    ExpectDisplayBound(display, "X11");
    // The EGL display was made on this X connection, so it is terminated while the connection is
    // still open.
    eglTerminate(display);
    XCloseDisplay(x);
}

TEST(EGLBinding, UninitialisedDisplayFailsAfterTheClientExtensions) {
    ASSERT_EQ(BindEGLEntryPoints(EGL_NO_DISPLAY), 1);
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) GTEST_SKIP() << "no surfaceless platform";
    // EGL gives the same handle for the same platform and native display, so an earlier test may
    // have initialised it. Terminating makes it uninitialised whatever the test order.
    eglTerminate(display);
    EXPECT_EQ(BindEGLEntryPoints(display), 0);
    // The failed call must still leave the flags at exactly the client's list, with nothing from a
    // display.
    wsi_test::ExpectFlagsMatch(egldata::Tables, ClientExtensions());
    EXPECT_EQ(eglGetError(), EGL_SUCCESS);  // the failed query's error is not left behind
}

TEST(EGLBinding, CreateContextThroughTheSlotMakesAGLESContext) {
    EGLDisplay display = Initialised(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (!display) GTEST_SKIP() << "no surfaceless platform";
    ASSERT_EQ(BindEGLEntryPoints(display), 1);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, so count is checked before config is used.
    ASSERT_TRUE(eglChooseConfig(display, configAttributes, &config, 1, &count) && count == 1);
    // The bound API decides which kind of context eglCreateContext makes, so this comes first.
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    // The GL binding reads the current context, so this precedes it. Having no surfaces relies on
    // EGL_KHR_surfaceless_context.
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
    ASSERT_EQ(BindGLES2EntryPointsWithLookup(eglGetProcAddress), 1);
    EXPECT_TRUE(Has_GL_ES_VERSION_2_0);
    // Only the nine characters of "OpenGL ES" are compared, because a request for version 2 may
    // yield a later one, such as "OpenGL ES 3.2".
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "OpenGL ES", 9),
              0);
    // A context still current would not be destroyed until released, so it is released first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
}

}  // namespace

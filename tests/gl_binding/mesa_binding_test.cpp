// BindGLEntryPoints on the real driver: a GLUT window under the test's X display.
#include "gl_binding.h"
#include "gl_binding_internal.h"
#include "support/binding_state.h"

#include <GL/glu.h>
#include <GL/freeglut.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace gl_binding_internal;

namespace {

// A lookup of the test's own that finds entry points as the binding's does: the library's
// glXGetProcAddressARB, else dlsym.
void* MesaLibrary = nullptr;
// Filled in by LookupBindingBindsWhatBindGLEntryPointsBinds before it passes MesaLookup on.
// MesaLookup calls it without a check, so it has to be non-null by then.
void* (*MesaProcAddress)(const char* name) = nullptr;
void* MesaLookup(const char* name) {
    void* address = MesaProcAddress(name);
    return address ? address : dlsym(MesaLibrary, name);
}

class MesaBinding : public ::testing::Test {
protected:
    // Runs once, before the first test, so all the tests share one context and one bound table.
    static void SetUpTestSuite() {
        int argc = 1;
        char name[] = "mesa_binding_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(64, 64);
        // Creating the window also makes its context current. The binding reads the version and
        // extensions of the current context, so this has to come before the first
        // BindGLEntryPoints.
        glutCreateWindow("mesa binding test");
        // Each run repeats the whole binding; the median is reported, nothing is asserted.
        std::vector<double> micros;
        for (int run = 0; run < 9; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const int result = BindGLEntryPoints();
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
            // Only the first run starts from an untouched table, so its result is the one the
            // tests assert. The later runs serve the timing.
            if (run == 0) Result = result;
        }
        std::sort(micros.begin(), micros.end());
        // With nine runs the index is 9 / 2 = 4, the fifth smallest time, so a slow first run does
        // not shift the figure.
        MedianMicros = micros[micros.size() / 2];
    }
    static inline int Result = 0;
    static inline double MedianMicros = 0;
};

TEST_F(MesaBinding, BindsTheDriversVersionAndExtensions) {
    ASSERT_EQ(Result, 1);
    std::printf("BindGLEntryPoints took %.0f us (median of 9 runs)\n", MedianMicros);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    int major = 0, minor = 0;
    // Reads just the leading numbers: "4.5 (Compatibility Profile)" gives 4 and 5 and the rest is
    // ignored. A string that starts with a word converts nothing and fails here.
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2);
    EXPECT_EQ(ContextVersion.Major, major);
    EXPECT_EQ(ContextVersion.Minor, minor);
    EXPECT_EQ(Has_GL_VERSION_1_0, 1);
    EXPECT_EQ(Has_GL_VERSION_1_4, 1);
    EXPECT_EQ(Has_GL_ARB_window_pos, 1);
    EXPECT_NE(glWindowPos2iARB, nullptr);
    EXPECT_NE(glBegin, nullptr);
    EXPECT_EQ(GLLibraryHandle, nullptr) << "the binding closes its own handle";
    EXPECT_EQ(ExtensionNames, nullptr) << "the copied list is released";
}

TEST_F(MesaBinding, LeavesEntryPointsOfHigherVersionsNull) {
    ASSERT_EQ(Result, 1);
    // A 4.6 context fills these slots rightly, which leaves nothing to check.
    if (Has_GL_VERSION_4_6) GTEST_SKIP() << "the driver offers 4.6";
    EXPECT_EQ(Has_GL_VERSION_4_6, 0);
    // These three belong to 4.6 alone; no extension group binds them under these names.
    EXPECT_EQ(glSpecializeShader, nullptr);
    // glXGetProcAddressARB can answer an address even for a command the context does not support,
    // so null here depends on the binding going by the version and not by the lookup.
    EXPECT_EQ(glMultiDrawArraysIndirectCount, nullptr);
    EXPECT_EQ(glMultiDrawElementsIndirectCount, nullptr);
    // 4.5 and its entry points are there.
    EXPECT_EQ(Has_GL_VERSION_4_5, 1);
    EXPECT_NE(glCreateBuffers, nullptr);
}

TEST_F(MesaBinding, CallsThroughTheSlotsReachTheDriver) {
    ASSERT_EQ(Result, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    // The window is double buffered and nothing swaps, so the cleared colour is in the back
    // buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 * 255 = 191.25. The tolerance of 1 allows
    // either rounding. Alpha is left out because the display mode asks for none.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

TEST_F(MesaBinding, LookupBindingBindsWhatBindGLEntryPointsBinds) {
    ASSERT_EQ(Result, 1);
    const std::vector<void*> slots = SlotValues();
    const std::vector<int> flags = FlagValues();
    const GLContextVersion version = ContextVersion;

    // Without the clearing, a slot the second binding missed would still hold the first one's
    // address and compare equal.
    for (int i = 0; i < gltables::SlotCount; ++i) {
        std::memset(gltables::SlotAddresses[i], 0, sizeof(void*));
    }
    for (const gltables::Flag& f : gltables::Flags) *f.value = 0;
    ContextVersion = {0, 0};
    MesaLibrary = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(MesaLibrary, nullptr);
    MesaProcAddress =
        reinterpret_cast<void* (*)(const char*)>(dlsym(MesaLibrary, "glXGetProcAddressARB"));
    ASSERT_NE(MesaProcAddress, nullptr);

    EXPECT_EQ(BindGLEntryPointsWithLookup(&MesaLookup), Result);
    // Gives back the reference taken by dlopen above. From here on the addresses are only
    // compared, and MesaLookup is not called again.
    dlclose(MesaLibrary);

    const std::vector<void*> again = SlotValues();
    int bound = 0;
    for (int i = 0; i < gltables::SlotCount; ++i) {
        // Null slots count too: one that only the second binding fills is as much a failure as one
        // it misses.
        EXPECT_EQ(again[i], slots[i]) << gltables::SlotNames[i];
        bound += slots[i] != nullptr;
    }
    EXPECT_EQ(FlagValues(), flags);
    EXPECT_EQ(ContextVersion.Major, version.Major);
    EXPECT_EQ(ContextVersion.Minor, version.Minor);
    EXPECT_GT(bound, 1000) << "a 4.5 context binds its version groups at least";
    std::printf("both bindings bound the same %d of %d slots\n", bound, gltables::SlotCount);
}

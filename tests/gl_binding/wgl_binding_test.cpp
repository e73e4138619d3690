// BindGLEntryPoints on Windows: a WGL context on a hidden window (under Wine, Mesa's llvmpipe).
#include "gl_binding.h"
#include "gl_binding_internal.h"
#include "support/binding_state.h"
#include "support/wgl_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace gl_binding_internal;

namespace {

// Wipes what an earlier binding left, so that whatever the table holds afterwards comes from the
// next one. The slots are cleared as bytes because they are function pointers of many different
// types.
void ClearTable() {
    for (int i = 0; i < gltables::SlotCount; ++i) {
        std::memset(gltables::SlotAddresses[i], 0, sizeof(void*));
    }
    for (const gltables::Flag& f : gltables::Flags) *f.value = 0;
    ContextVersion = {0, 0};
}

// opengl32.dll's own export, not the binding's slot.
template <class Function>
Function Exported(const char* name) {
    // GetModuleHandleA takes no reference, so there is nothing to release. The step through void*
    // lets one template return either a function pointer type or a plain void* for comparisons. A
    // name that is not exported gives null.
    void* address =
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("opengl32.dll"), name));
    return reinterpret_cast<Function>(address);
}

// Needs a current context; without one glGetString answers null.
const char* DirectString(GLenum name) {
    const auto getString = Exported<const GLubyte*(APIENTRY*)(GLenum)>("glGetString");
    return reinterpret_cast<const char*>(getString(name));
}

// A caller's lookup written as GLFW's and SDL's are on Windows: wglGetProcAddress, else the
// export of opengl32.dll, which the test links.
void* CallerLookup(const char* name) {
    auto address = reinterpret_cast<void*>(wglGetProcAddress(name));
    const auto value = reinterpret_cast<std::intptr_t>(address);
    // wglGetProcAddress reports failure as null, but some drivers return 1, 2, 3 or -1 instead.
    // The signed value turns an address of all one bits into -1, so one range covers them all. For
    // glClear it fails, and the export is used.
    if (value >= -1 && value <= 3) {
        address = Exported<void*>(name);
    }
    return address;
}

// What the context itself reports, asked of opengl32.dll and wglGetProcAddress directly.
std::set<std::string> ReportedExtensions() {
    using GetStringi = const GLubyte*(APIENTRY*)(GLenum, GLuint);
    // glGetStringi came with GL 3.0 and is no export of opengl32.dll, so Exported would not find
    // it. On an older context it may be null, which the check below allows for.
    const auto getStringi =
        reinterpret_cast<GetStringi>(reinterpret_cast<void*>(wglGetProcAddress("glGetStringi")));
    std::set<std::string> names;
    // Stays 0 when the context does not know GL_NUM_EXTENSIONS, since a failed query writes
    // nothing. That leads to the single string below. The indexed form goes first because a core
    // profile has no such string.
    GLint count = 0;
    Exported<void(APIENTRY*)(GLenum, GLint*)>("glGetIntegerv")(GL_NUM_EXTENSIONS, &count);
    if (getStringi && count > 0) {
        for (GLint i = 0; i < count; ++i) {
            names.insert(reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i))));
        }
        return names;
    }
    // Splitting into words makes the later lookups match whole names, so a name that is merely the
    // beginning of a longer one is not taken as reported.
    std::istringstream words(DirectString(GL_EXTENSIONS));
    for (std::string word; words >> word;) names.insert(word);
    return names;
}

class WglBinding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // If no window opens, Result stays 0 and nothing is bound; SetUp then fails each test
        // before its body runs.
        if (OpenWglWindow(&Window, "wgl_binding_test")) Result = BindGLEntryPoints();
    }
    static void TearDownTestSuite() { CloseWglWindow(&Window); }
    void SetUp() override { ASSERT_NE(Window.Context, nullptr) << "no WGL context on this display"; }

    static inline WglWindow Window;
    static inline int Result = 0;
};

TEST_F(WglBinding, VersionFlagsFollowTheContextsVersion) {
    ASSERT_EQ(Result, 1);
    const char* version = DirectString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    std::printf("GL_VERSION %s, GL_RENDERER %s\n", version, DirectString(GL_RENDERER));
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2);
    EXPECT_EQ(ContextVersion.Major, major);
    EXPECT_EQ(ContextVersion.Minor, minor);
    for (const gltables::Version& v : gltables::DesktopVersions) {
        // On a 4.1 context, 3.3 is reached because 4 > 3, although minor 1 is below 3; 4.2 is not,
        // because the majors are equal and 1 < 2.
        const bool atLeast = major > v.major || (major == v.major && minor >= v.minor);
        EXPECT_EQ(*v.flag, atLeast ? 1 : 0) << v.major << "." << v.minor;
    }
    EXPECT_EQ(ContextIsGLES, 0);
    EXPECT_EQ(GLLibraryHandle, nullptr) << "the binding releases its own reference";
    EXPECT_EQ(ExtensionNames, nullptr) << "the copied list is released";
}

TEST_F(WglBinding, ExtensionFlagsAreTheContextsOwnList) {
    ASSERT_EQ(Result, 1);
    const std::set<std::string> reported = ReportedExtensions();
    ASSERT_FALSE(reported.empty());
    int set = 0;
    for (const gltables::Extension& e : gltables::DesktopExtensions) {
        // Checks both directions: a flag set without a reported name fails, and so does a reported
        // name whose flag is 0. Reported names that the table lacks are not looked at, which is
        // why the two printed counts may differ.
        EXPECT_EQ(*e.flag, reported.count(e.name) ? 1 : 0) << e.name;
        set += *e.flag;
    }
    std::printf("%d of the context's %zu extensions are registry extensions of desktop GL\n", set,
                reported.size());
    EXPECT_EQ(Has_GL_ARB_window_pos, 1);
    EXPECT_NE(glWindowPos2iARB, nullptr);
}

// GL 1.1 exists only as opengl32.dll's exports (wglGetProcAddress knows none of it), and
// everything later only through wglGetProcAddress: both kinds must be bound.
TEST_F(WglBinding, TakesGL11FromTheExportsAndTheRestFromWglGetProcAddress) {
    ASSERT_EQ(Result, 1);
    for (const char* name : {"glClear", "glBegin", "glBindTexture", "glGetString"}) {
        void* exported = Exported<void*>(name);
        ASSERT_NE(exported, nullptr) << name;
        // Stays null if the table has no slot of this name, and the comparison with the non-null
        // export then fails.
        void* bound = nullptr;
        for (int i = 0; i < gltables::SlotCount; ++i) {
            if (std::strcmp(gltables::SlotNames[i], name) == 0) {
                std::memcpy(&bound, gltables::SlotAddresses[i], sizeof bound);
            }
        }
        EXPECT_EQ(bound, exported) << name;
    }
    EXPECT_EQ(reinterpret_cast<void*>(glGenBuffers),
              reinterpret_cast<void*>(wglGetProcAddress("glGenBuffers")));
    EXPECT_NE(glGenBuffers, nullptr);
    EXPECT_NE(glCreateBuffers, nullptr);  // 4.5
    // With no export to fall back on, the address in the slot can only have come from
    // wglGetProcAddress.
    EXPECT_EQ(Exported<void*>("glGenBuffers"), nullptr) << "a 1.5 command exported";
}

TEST_F(WglBinding, LeavesEntryPointsOfHigherVersionsNull) {
    ASSERT_EQ(Result, 1);
    if (Has_GL_VERSION_4_6) GTEST_SKIP() << "the driver offers 4.6";
    EXPECT_EQ(glSpecializeShader, nullptr);
    EXPECT_EQ(glMultiDrawArraysIndirectCount, nullptr);
}

TEST_F(WglBinding, AClearReadsBackThroughTheSlots) {
    ASSERT_EQ(Result, 1);
    glViewport(0, 0, 1, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    // Reads the buffer that was just cleared, before any swap. Were there no back buffer, this
    // call would raise an error that glGetError below reports.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The clear colour scaled to bytes is 63.75, 127.5 and 191.25; a difference of 1 allows for
    // the driver's rounding.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WglBinding, ACallersLookupBindsWhatBindGLEntryPointsBinds) {
    ASSERT_EQ(Result, 1);
    // These copies have to be taken before ClearTable, as the table is the only other place that
    // holds the first binding's results.
    const std::vector<void*> slots = SlotValues();
    const std::vector<int> flags = FlagValues();
    const GLContextVersion version = ContextVersion;

    ClearTable();
    EXPECT_EQ(BindGLEntryPointsWithLookup(&CallerLookup), 1);

    int bound = 0;
    const std::vector<void*> again = SlotValues();
    for (int i = 0; i < gltables::SlotCount; ++i) {
        EXPECT_EQ(again[i], slots[i]) << gltables::SlotNames[i];
        bound += slots[i] != nullptr;
    }
    EXPECT_EQ(FlagValues(), flags);
    EXPECT_EQ(ContextVersion.Major, version.Major);
    EXPECT_EQ(ContextVersion.Minor, version.Minor);
    EXPECT_GT(bound, 1000) << "a 4.x context binds its version groups at least";
    std::printf("both bindings bound the same %d of %d slots\n", bound, gltables::SlotCount);
}

// The lookup alone, as the binding's inner steps use it.
TEST_F(WglBinding, LookupEntryPointNeedsTheLibraryOpen) {
    // Has to come before OpenGLLibrary: the suite's binding has released its handle, so the lookup
    // finds no library to ask.
    EXPECT_EQ(LookupEntryPoint("glClear"), nullptr) << "no library, no lookup";
    ASSERT_TRUE(OpenGLLibrary());
    EXPECT_EQ(LookupEntryPoint("glClear"), Exported<void*>("glClear"));
    EXPECT_EQ(LookupEntryPoint("glNoSuchCommandQW"), nullptr);
    // Undoes the OpenGLLibrary call above, leaving the handle null as the other tests expect to
    // find it.
    CloseGLLibrary();
    EXPECT_EQ(GLLibraryHandle, nullptr);
    EXPECT_NE(GetModuleHandleA("opengl32.dll"), nullptr) << "the test's own reference stays";
}

}  // namespace

// The three bindings on real contexts that Mesa makes through EGL, with no window: a pbuffer on
// the surfaceless platform. GL ES 1.1, 2.0 and 3.0 (MESA_GLES_VERSION_OVERRIDE), the highest
// GL ES offered, and desktop compatibility and core contexts. Each binds through
// eglGetProcAddress and is checked against what the context itself reports, read through
// eglGetProcAddress's own answers rather than the slots. A context the machine cannot make
// skips its tests.
#include "scripted_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The bindings take eglGetProcAddress as it is, although it answers with function pointers.
using BindFunction = int (*)(EntryPointFunctionLookup);

struct ContextCase {
    const char* name;
    EGLenum api;                  // for eglBindAPI
    EGLint renderable;            // the config's EGL_RENDERABLE_TYPE bit
    EGLint attributes[9];         // eglCreateContext's, EGL_NONE-terminated
    const char* versionOverride;  // MESA_GLES_VERSION_OVERRIDE, or null
    const char* wanted;           // GL_VERSION must start with this, or the case skips
    BindFunction bind;
    const gltables::Api* tables;
};
void PrintTo(const ContextCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const ContextCase Contexts[] = {
    {"GLES11", EGL_OPENGL_ES_API, EGL_OPENGL_ES_BIT, {EGL_CONTEXT_MAJOR_VERSION, 1, EGL_NONE},
     nullptr, "OpenGL ES-CM 1.1", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api},
    {"GLES20", EGL_OPENGL_ES_API, EGL_OPENGL_ES2_BIT, {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE},
     "2.0", "OpenGL ES 2.0", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api},
    {"GLES30", EGL_OPENGL_ES_API, EGL_OPENGL_ES3_BIT, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE},
     "3.0", "OpenGL ES 3.0", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api},
    // With no version asked beyond 2, Mesa makes the highest GL ES it has.
    {"GLESHighest", EGL_OPENGL_ES_API, EGL_OPENGL_ES2_BIT, {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE},
     nullptr, "OpenGL ES 3", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api},
    {"DesktopCompatibility", EGL_OPENGL_API, EGL_OPENGL_BIT,
     {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE},
     nullptr, "", &BindGLEntryPointsWithLookup, &gltables::DesktopApi},
    {"DesktopCore", EGL_OPENGL_API, EGL_OPENGL_BIT,
     {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE},
     nullptr, "", &BindGLEntryPointsWithLookup, &gltables::DesktopApi},
};
// clang-format on

// What the context says of itself, through eglGetProcAddress's answers, not through the slots.
struct Reported {
    std::string version;
    int major = 0;
    int minor = 0;
    bool indexed = false;  // whether it was read by index
    std::vector<std::string> extensions;
};

// An EGL display on the surfaceless platform, a context of the case's kind current on a 16 x 16
// pbuffer, and the case's binding run on it. Torn down after each test, so that the next one
// starts from a fresh display (and Mesa reads MESA_GLES_VERSION_OVERRIDE anew).
class EglContext : public ::testing::TestWithParam<ContextCase> {
protected:
    void SetUp() override {
        const ContextCase& c = GetParam();
        if (c.versionOverride) setenv("MESA_GLES_VERSION_OVERRIDE", c.versionOverride, 1);
        Display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (Display == EGL_NO_DISPLAY || !eglInitialize(Display, nullptr, nullptr)) {
            GTEST_SKIP() << "no surfaceless EGL display (EGL error 0x" << std::hex << eglGetError()
                         << ")";
        }
        if (!eglBindAPI(c.api)) GTEST_SKIP() << "EGL cannot bind the API";
        const EGLConfig config = RgbaConfig(c.renderable);
        if (!config) GTEST_SKIP() << "no 8-bit RGBA pbuffer config for this API";
        Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, c.attributes);
        if (Context == EGL_NO_CONTEXT) {
            GTEST_SKIP() << "EGL cannot make this context (EGL error 0x" << std::hex
                         << eglGetError() << ")";
        }
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        Surface = eglCreatePbufferSurface(Display, config, size);
        if (Surface == EGL_NO_SURFACE || !eglMakeCurrent(Display, Surface, Surface, Context)) {
            GTEST_SKIP() << "cannot make the context current on a pbuffer";
        }
        ReadReport();
        if (Report.version.rfind(c.wanted, 0) != 0) {
            GTEST_SKIP() << "asked for \"" << c.wanted << "\", the machine made \""
                         << Report.version << "\"";
        }
        scripted::Reset();
        Result = c.bind(&eglGetProcAddress);
    }

    void TearDown() override {
        if (Display != EGL_NO_DISPLAY) {
            eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (Surface != EGL_NO_SURFACE) eglDestroySurface(Display, Surface);
            if (Context != EGL_NO_CONTEXT) eglDestroyContext(Display, Context);
            eglTerminate(Display);
        }
        unsetenv("MESA_GLES_VERSION_OVERRIDE");
    }

    EGLConfig RgbaConfig(EGLint renderable) {
        const EGLint wanted[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 renderable,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
        EGLConfig configs[64];
        EGLint count = 0;
        if (!eglChooseConfig(Display, wanted, configs, 64, &count)) return nullptr;
        // Deeper colour sorts first; the read-back compares 8-bit values.
        for (EGLint i = 0; i < count; ++i) {
            EGLint bits = 0;
            for (EGLint channel : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE}) {
                EGLint value = 0;
                eglGetConfigAttrib(Display, configs[i], channel, &value);
                bits += value;
            }
            if (bits == 32) return configs[i];
        }
        return nullptr;
    }

    template <class F>
    static F Own(const char* name) {
        return reinterpret_cast<F>(eglGetProcAddress(name));
    }

    void ReadReport() {
        const auto getString = Own<const GLubyte* (*)(GLenum)>("glGetString");
        const auto getIntegerv = Own<void (*)(GLenum, GLint*)>("glGetIntegerv");
        const auto getStringi = Own<const GLubyte* (*)(GLenum, GLuint)>("glGetStringi");
        const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
        Report.version = version ? version : "";
        const char* digits = version ? std::strpbrk(version, "0123456789") : nullptr;
        if (digits) std::sscanf(digits, "%d.%d", &Report.major, &Report.minor);
        Report.indexed = Report.major >= 3;
        if (Report.indexed) {
            GLint count = 0;
            getIntegerv(GL_NUM_EXTENSIONS, &count);
            for (GLint i = 0; i < count; ++i) {
                Report.extensions.emplace_back(
                    reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, i)));
            }
        } else {
            const char* list = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
            std::string word;
            for (const char* p = list ? list : "";; ++p) {
                if (*p == ' ' || *p == '\0') {
                    if (!word.empty()) Report.extensions.push_back(word);
                    word.clear();
                    if (*p == '\0') break;
                } else {
                    word += *p;
                }
            }
        }
    }

    bool Reports(const char* extension) const {
        for (const std::string& e : Report.extensions) {
            if (e == extension) return true;
        }
        return false;
    }

    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    EGLSurface Surface = EGL_NO_SURFACE;
    Reported Report;
    int Result = 0;
};

TEST_P(EglContext, FlagsMatchTheContextsVersionAndExtensions) {
    const gltables::Api& api = *GetParam().tables;
    ASSERT_EQ(Result, 1) << Report.version;
    EXPECT_EQ(ContextVersion.Major, Report.major) << Report.version;
    EXPECT_EQ(ContextVersion.Minor, Report.minor) << Report.version;
    EXPECT_EQ(ContextIsGLES, GetParam().api == EGL_OPENGL_ES_API ? 1 : 0) << Report.version;
    for (int i = 0; i < api.versionCount; ++i) {
        const gltables::Version& v = api.versions[i];
        const bool atLeast =
            Report.major > v.major || (Report.major == v.major && Report.minor >= v.minor);
        EXPECT_EQ(*v.flag, atLeast ? 1 : 0)
            << scripted::GroupOf(v.bind).name << " on " << Report.version;
    }

    std::set<std::string> listed;
    int set = 0;
    for (int i = 0; i < api.extensionCount; ++i) {
        const gltables::Extension& x = api.extensions[i];
        listed.insert(x.name);
        EXPECT_EQ(*x.flag, Reports(x.name) ? 1 : 0) << x.name;
        set += *x.flag;
    }
    EXPECT_GT(set, 10) << "a Mesa context reports dozens of extensions";
    std::string unlisted;
    int unlistedCount = 0;
    for (const std::string& e : Report.extensions) {
        if (!listed.count(e)) {
            unlisted += " " + e;
            ++unlistedCount;
        }
    }
    // Not a fault: the registry does not list these for this API, so no flag can say them.
    if (unlistedCount) {
        std::printf(
            "%s reports %d extensions that the registry does not list for this API, "
            "which therefore have no flag:%s\n",
            Report.version.c_str(), unlistedCount, unlisted.c_str());
    }
    RecordProperty("extensions_reported", int(Report.extensions.size()));
    RecordProperty("extensions_without_flag", unlistedCount);
}

TEST_P(EglContext, EveryEntryPointOfTheFlaggedVersionsIsBound) {
    const gltables::Api& api = *GetParam().tables;
    ASSERT_EQ(Result, 1);
    int checked = 0;
    for (int i = 0; i < api.versionCount; ++i) {
        const gltables::Group& g = scripted::GroupOf(api.versions[i].bind);
        if (*g.flag != 1) continue;
        std::vector<std::string> names;
        scripted::AppendGroup(g, names);
        for (const std::string& name : names) {
            EXPECT_NE(scripted::SlotValue(scripted::SlotIndex(name.c_str())), nullptr)
                << name << " of " << g.name;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST_P(EglContext, ClearsAndReadsBackThroughTheSlots) {
    ASSERT_EQ(Result, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Mesa, EglContext, ::testing::ValuesIn(Contexts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What only some contexts have ----

// The indexed extension list through the slots, on the contexts that read it by index.
class EglIndexedContext : public EglContext {};

TEST_P(EglIndexedContext, ReadsTheIndexedListThroughTheSlots) {
    ASSERT_EQ(Result, 1);
    ASSERT_TRUE(Report.indexed);
    ASSERT_NE(glGetStringi, nullptr);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_EQ(count, GLint(Report.extensions.size()));
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name, Report.extensions[i]);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A KHR_debug message inserted through one form of the entry points and read back through the
// other, both ways: the desktop commands and their KHR-suffixed GL ES forms are separate slots.
TEST_P(EglContext, DebugMessagesRoundTripThroughBothForms) {
    ASSERT_EQ(Result, 1);
    if (!Has_GL_KHR_debug) GTEST_SKIP() << Report.version << " does not report GL_KHR_debug";
    glEnable(GL_DEBUG_OUTPUT);
    const struct {
        const char* text;
        GLuint id;
        bool suffixedInsert;
    } ways[] = {{"inserted unsuffixed, read as KHR", 4711, false},
                {"inserted as KHR, read unsuffixed", 4712, true}};
    for (const auto& way : ways) {
        if (way.suffixedInsert) {
            glDebugMessageInsertKHR(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, way.id,
                                    GL_DEBUG_SEVERITY_NOTIFICATION, -1, way.text);
        } else {
            glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, way.id,
                                 GL_DEBUG_SEVERITY_NOTIFICATION, -1, way.text);
        }
        GLenum source = 0, type = 0, severity = 0;
        GLuint id = 0;
        GLsizei length = 0;
        GLchar text[128] = {};
        const GLuint got = way.suffixedInsert
                               ? glGetDebugMessageLog(1, sizeof text, &source, &type, &id,
                                                      &severity, &length, text)
                               : glGetDebugMessageLogKHR(1, sizeof text, &source, &type, &id,
                                                         &severity, &length, text);
        ASSERT_EQ(got, 1u) << way.text;
        EXPECT_EQ(source, GLenum(GL_DEBUG_SOURCE_APPLICATION));
        EXPECT_EQ(type, GLenum(GL_DEBUG_TYPE_MARKER));
        EXPECT_EQ(severity, GLenum(GL_DEBUG_SEVERITY_NOTIFICATION));
        EXPECT_EQ(id, way.id);
        EXPECT_STREQ(text, way.text);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Mesa, EglIndexedContext,
                         ::testing::Values(Contexts[2], Contexts[3], Contexts[4], Contexts[5]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

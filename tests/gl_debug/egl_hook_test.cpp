// The hook on a real desktop GL context that Mesa makes through EGL on a pbuffer, with no
// window (the surfaceless platform): what the driver itself says of valid and invalid calls.
#include "gl_binding.h"
#include "gl_debug.h"
#include "recorded_calls.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Runs GL calls through the binding on a fresh context per test and compares what the hook
// reported with what the driver holds. The fixture makes the context current, resolves the slots
// through EGL, puts a spy in the glGetError slot and only then sets the hook, so the wrappers' own
// error reads pass through the spy. Spy and hook append to the same vector, which therefore shows
// the order of error reads and reports. Where EGL cannot give such a context, the tests are
// skipped.
void* EglLookup(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// The driver's glGetError, behind a spy that notes each call among the hook's records.
std::vector<RecordedCall>* Events = nullptr;
// Called directly, this reads the driver's error flag past both wrapper and spy, so it leaves no
// record.
GLenum (*DriverGetError)() = nullptr;
GLenum SpyGetError() {
    Events->push_back({"(glGetError)", "", 0});
    return DriverGetError();
}

class HookOnContext : public ::testing::Test {
protected:
    void SetUp() override {
        Display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                        nullptr);
        if (Display == EGL_NO_DISPLAY || !eglInitialize(Display, nullptr, nullptr))
            GTEST_SKIP() << "no surfaceless EGL display";
        // EGL starts with OpenGL ES as the bound API, so without this eglCreateContext would not
        // make a desktop context.
        if (!eglBindAPI(EGL_OPENGL_API)) GTEST_SKIP() << "EGL cannot bind desktop GL";
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        // eglChooseConfig succeeds even when nothing matches, hence the test of count.
        if (!eglChooseConfig(Display, wanted, &config, 1, &count) || count < 1)
            GTEST_SKIP() << "no desktop GL pbuffer config";
        // The tests use glBegin, glPushAttrib and glTranslatef, which a core profile does not
        // have.
        const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, attributes);
        // GL takes its first viewport from the surface, so this size is what the viewport test
        // expects as {0, 0, 16, 16}.
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        Surface = eglCreatePbufferSurface(Display, config, size);
        if (Context == EGL_NO_CONTEXT || Surface == EGL_NO_SURFACE ||
            !eglMakeCurrent(Display, Surface, Surface, Context))
            GTEST_SKIP() << "cannot make a compatibility context current on a pbuffer";
        ASSERT_EQ(BindGLEntryPointsWithLookup(&EglLookup), 1);
        // Starts from an empty error flag. This read comes before the spy is in place, so it is
        // not recorded.
        ASSERT_EQ(glGetError(), unsigned(GL_NO_ERROR));
        DriverGetError = glGetError;
        glGetError = &SpyGetError;
        Events = &Calls;
        // Taken after the spy goes in and before the hook: these are the slots, spy included, that
        // clearing the hook must bring back.
        std::memcpy(&Direct, &glslot, sizeof glslot);
        SetGLCallHook(&RecordCall, &Calls);
    }

    // GoogleTest runs this even when SetUp skipped or failed, so each handle is compared with its
    // empty value first. The hook goes before anything else because it points at Calls, which dies
    // with the fixture.
    void TearDown() override {
        SetGLCallHook(nullptr, nullptr);
        if (Display == EGL_NO_DISPLAY) return;
        // A context that is still current is only marked for deletion, so it is released before
        // being destroyed.
        eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Surface != EGL_NO_SURFACE) eglDestroySurface(Display, Surface);
        if (Context != EGL_NO_CONTEXT) eglDestroyContext(Display, Context);
        eglTerminate(Display);
    }

    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    EGLSurface Surface = EGL_NO_SURFACE;
    decltype(glslot) Direct;
    std::vector<RecordedCall> Calls;
};

void ExpectCalls(const std::vector<RecordedCall>& got, const std::vector<RecordedCall>& want) {
    // A size mismatch ends this helper before the loop can index past the shorter vector; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].command, want[i].command) << i;
        EXPECT_EQ(got[i].arguments, want[i].arguments) << i;
        EXPECT_EQ(got[i].error, want[i].error) << got[i].command << "(" << got[i].arguments << ")";
    }
}

TEST_F(HookOnContext, AValidCallReportsNoError) {
    glClearColor(0.3f, 0.1f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each call outside a primitive gives one error read before it, one after it, then the hook's
    // record. Mask names run from the lowest bit up, so depth (0x100) precedes colour (0x4000)
    // whatever the order in the source.
    ExpectCalls(Calls, {{"(glGetError)", "", 0},
                        {"(glGetError)", "", 0},
                        {"glClearColor", "0.3, 0.1, 1, 0", 0},
                        {"(glGetError)", "", 0},
                        {"(glGetError)", "", 0},
                        {"glClear", "GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT", 0}});
}

TEST_F(HookOnContext, AnInvalidEnumReportsGlInvalidEnum) {
    glEnable(0x1234);
    // After an error glGetError is asked once more: GL may hold several.
    ExpectCalls(Calls, {{"(glGetError)", "", 0},
                        {"(glGetError)", "", 0},
                        {"(glGetError)", "", 0},
                        {"glEnable", "0x1234", GL_INVALID_ENUM}});
    // Must come before the glGetError calls below, which add records and would change
    // Calls.back().
    EXPECT_STREQ(GLEnumName(Calls.back().error), "GL_INVALID_ENUM");
    // The program's own check still finds it, once.
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_ENUM));
    // The wrapper had already taken the error from the driver and handed its kept copy over once;
    // nothing is left for a second read.
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
}

TEST_F(HookOnContext, ABeginEndBlockGivesNoSpuriousError) {
    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, -0.5f);
    glEnd();
    // glGetError is itself an error between glBegin and glEnd, so the check after glBegin, those
    // around the vertices and the one before glEnd are left out. Two reads remain for five calls.
    ExpectCalls(Calls, {{"(glGetError)", "", 0},
                        {"glBegin", "GL_TRIANGLES", 0},
                        {"glVertex3f", "0, 0, 0", 0},
                        {"glVertex3f", "1, 0, 0", 0},
                        {"glVertex3f", "0, 1, -0.5", 0},
                        {"(glGetError)", "", 0},
                        {"glEnd", "", 0}});
}

TEST_F(HookOnContext, AnErrorInsideTheBlockIsReportedAtGlEnd) {
    glBegin(GL_LINES);
    glVertex2f(0.0f, 0.0f);
    glEnable(GL_LIGHTING);  // not allowed between glBegin and glEnd
    glVertex2f(1.0f, 1.0f);
    glEnd();
    // The faulty glEnable is recorded with error 0, since nothing may be read there. The first
    // read after glEnd returns GL_INVALID_OPERATION and the second looks for further errors, so
    // the error appears on glEnd's record.
    ExpectCalls(Calls, {{"(glGetError)", "", 0},
                        {"glBegin", "GL_LINES", 0},
                        {"glVertex2f", "0, 0", 0},
                        {"glEnable", "GL_LIGHTING", 0},
                        {"glVertex2f", "1, 1", 0},
                        {"(glGetError)", "", 0},
                        {"(glGetError)", "", 0},
                        {"glEnd", "", GL_INVALID_OPERATION}});
}

// The hook's records alone, without the spy's.
std::vector<RecordedCall> Reported(const std::vector<RecordedCall>& calls) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
        if (c.command != "(glGetError)") out.push_back(c);
    return out;
}

TEST_F(HookOnContext, BitfieldsFloatsAndDataAsTheyRead) {
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glTranslatef(0.1f, -2.5f, 1e-7f);
    glClearDepth(0.7);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopAttrib();
    const auto calls = Reported(Calls);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].arguments, "GL_LIGHTING_BIT|GL_ENABLE_BIT");
    // Floats print with the few digits that identify them as floats: 0.1f reads 0.1, not the
    // longer expansion it has as a double.
    EXPECT_EQ(calls[1].arguments, "0.1, -2.5, 1e-07");
    EXPECT_EQ(calls[2].arguments, "0.7");
    // An output array is formatted after the call, when the driver has filled it.
    EXPECT_EQ(calls[3].arguments, "GL_VIEWPORT, {0, 0, 16, 16}");
    for (const RecordedCall& c : calls) EXPECT_EQ(c.error, 0u) << c.command;
}

TEST_F(HookOnContext, AnErrorRaisedOutsideTheBindingIsNotBlamedOnTheNextCall) {
    // With the hook off the slot holds the driver's own address; copied under the hook it would be
    // a wrapper.
    SetGLCallHook(nullptr, nullptr);
    const auto driverEnable = glEnable;
    SetGLCallHook(&RecordCall, &Calls);
    glClear(GL_COLOR_BUFFER_BIT);
    driverEnable(0x1234);  // as GLU would, straight to the driver
    glClear(GL_COLOR_BUFFER_BIT);
    const auto calls = Reported(Calls);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].error, 0u);
    // The read before the second glClear finds the error, so it lands in errorBefore and not in
    // error.
    EXPECT_EQ(calls[1].errorBefore, unsigned(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_ENUM));
}

TEST_F(HookOnContext, TheHookSetOrClearedInsideAPrimitiveRaisesNothing) {
    SetGLCallHook(nullptr, nullptr);
    // No wrapper sees this glBegin, so the hook set on the next line cannot know from it that a
    // primitive is open.
    glBegin(GL_TRIANGLES);
    SetGLCallHook(&RecordCall, &Calls);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    SetGLCallHook(nullptr, nullptr);
    glVertex3f(0, 1, 0);
    SetGLCallHook(&RecordCall, &Calls);
    glEnd();
    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(DriverGetError(), unsigned(GL_NO_ERROR));
}

// A program that sets and clears the hook at any point of its frames, and whose hook reads GL
// state: every frame stays free of errors, as it is with no hook at all.
TEST_F(HookOnContext, HooksToggledAtRandomPointsOfPrimitivesRaiseNothing) {
    SetGLCallHook(nullptr, nullptr);
    GLCallHook readingHook = [](const GLCall*, void*) {
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
    };
    // The fixed seed repeats the same toggles on every run, so a failing frame can be reproduced.
    std::uint32_t random = 12345;
    int frames = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        for (int step = 0; step < 8; ++step) {
            random = random * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so a toggle comes before 5 steps in 16, about 2.5
            // per frame; bit 27 chooses between setting and clearing. Toggles before steps 2 to 7
            // fall inside the primitive.
            if ((random >> 28) < 5) SetGLCallHook((random >> 27) & 1 ? readingHook : nullptr, nullptr);
            switch (step) {
                case 0: glClear(GL_COLOR_BUFFER_BIT); break;
                case 1: glBegin(GL_TRIANGLES); break;
                case 7: glEnd(); break;
                // Steps 2 to 6 send five vertices: one triangle and two left over, which GL
                // ignores without an error.
                default: glVertex3f(float(step), 0.0f, 1.0f);
            }
        }
        SetGLCallHook(nullptr, nullptr);
        // The first read yields any error a wrapper had kept, the second what the driver still
        // holds; a frame counts only when both are empty.
        if (glGetError() == GL_NO_ERROR && DriverGetError() == GL_NO_ERROR) ++frames;
    }
    EXPECT_EQ(frames, 2000);
}

TEST_F(HookOnContext, AHooksOwnCallsRaiseNothingTheProgramSees) {
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            RecordCall(call, user);
            GLint mode;
            glGetIntegerv(GL_MATRIX_MODE, &mode);  // forbidden inside a primitive
            glEnable(0x1234);                      // faulty anywhere
        },
        &Calls);
    glBegin(GL_LINES);
    glVertex2f(0, 0);
    glVertex2f(1, 1);
    glEnd();
    glClear(GL_COLOR_BUFFER_BIT);
    // The hook's bad glEnable after one call must show neither as that call's error nor as
    // errorBefore of the next.
    for (const RecordedCall& c : Reported(Calls)) {
        EXPECT_EQ(c.error, 0u) << c.command;
        EXPECT_EQ(c.errorBefore, 0u) << c.command;
    }
    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(DriverGetError(), unsigned(GL_NO_ERROR));
}

TEST_F(HookOnContext, TheDriversMessagesComeWithTheCallThatMadeThem) {
    SetGLCallHook(nullptr, nullptr);
    if (!EnableGLDebugMessages()) GTEST_SKIP() << "no debug output in this context";
    struct Seen {
        std::string command;
        std::vector<GLDebugMessage> messages;
    };
    std::vector<Seen> seen;
    SetGLCallHookMode(GLHookErrorsOnly);
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            // Copies the name and the message range into the record, so the checks below do not go
            // through the GLCall's pointers.
            static_cast<std::vector<Seen>*>(user)->push_back(
                {call->name, {call->messages, call->messages + call->messageCount}});
        },
        &seen);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(0x1234);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mode is global and TearDown does not reset it. Restoring it before the first ASSERT
    // keeps a failure from carrying it into the next test.
    SetGLCallHookMode(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "glEnable");
    ASSERT_GE(seen[0].messages.size(), 1u);
    EXPECT_EQ(seen[0].messages[0].source, unsigned(GL_DEBUG_SOURCE_API));
    EXPECT_EQ(seen[0].messages[0].type, unsigned(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(seen[0].messages[0].before, 0);
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_ENUM));
}

TEST_F(HookOnContext, ANullHookReachesNoWrapper) {
    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&glslot, &Direct, sizeof glslot), 0);
    glEnable(0x1234);
    glClear(GL_COLOR_BUFFER_BIT);
    // Empty means that neither the hook nor the spy ran, so no error was read around these calls
    // and the driver still holds glEnable's.
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(DriverGetError(), unsigned(GL_INVALID_ENUM));
}

}  // namespace

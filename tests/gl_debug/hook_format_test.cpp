// The wrappers over slots that point at stand-ins instead of a driver: what the hook is told
// for each kind of parameter, the error check around glBegin and glEnd, the program's own
// glGetError, and the slots after the hook is taken away.
#include "gl_binding.h"
#include "gl_debug.h"
#include "recorded_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Calls the stand-ins received, and the error the next glGetError gives.
std::vector<std::string> DriverCalls;
unsigned NextError = 0;

template <class F>
struct StandIn;
// Matching the slot's function pointer type yields its return and parameter types, so one template
// serves every signature. The primary template has no body, so a type that is not such a pointer
// does not compile.
template <class R, class... A>
struct StandIn<R (*)(A...)> {
    // Slots with the same signature share one address here, which is why the log gets the plain
    // word "driver" and not a command name.
    static R Call(A...) {
        DriverCalls.push_back("driver");
        // Gives the zero of the return type, and is also valid when R is void.
        return R();
    }
};

// Hands the error over and clears it, so a second call gives 0. The tests use this to see who took
// the error.
unsigned StandInGetError() {
    DriverCalls.push_back("glGetError");
    const unsigned e = NextError;
    NextError = 0;
    return e;
}

template <class F>
void Stand(F& slot) {
    slot = &StandIn<F>::Call;
}

class HookOverStandIns : public ::testing::Test {
protected:
    void SetUp() override {
        // Slots that get no function below are null for every test, which the check of glCullFace
        // relies on.
        std::memset(&glslot, 0, sizeof glslot);
        Stand(glBegin);
        Stand(glEnd);
        Stand(glVertex3f);
        Stand(glEnable);
        Stand(glBlendFunc);
        Stand(glDepthMask);
        Stand(glRasterPos2i);
        Stand(glVertexPointer);
        Stand(glPushAttrib);
        Stand(glClear);
        Stand(glClearDepth);
        Stand(glTranslatef);
        Stand(glBindTexture);
        Stand(glTexParameteri);
        Stand(glViewport);
        Stand(glIsEnabled);
        // The wrappers ask this slot for errors, so it needs the function that hands out
        // NextError, not one that gives 0 every time.
        glGetError = &StandInGetError;
        // The copy has to be taken before SetGLCallHook replaces the slots; later tests compare
        // the whole table with it byte by byte.
        std::memcpy(&Direct, &glslot, sizeof glslot);
        // The log and the error are globals that outlive a test, so what the previous one left is
        // dropped here.
        DriverCalls.clear();
        NextError = 0;
        // Comes last, because the hook wraps the addresses the slots hold at this point.
        SetGLCallHook(&RecordCall, &Calls);
    }
    // Calls is destroyed with the fixture, so the hook must not keep a pointer to it.
    void TearDown() override { SetGLCallHook(nullptr, nullptr); }

    // glClear's direct address: the slot's own name, read from the saved copy.
    decltype(glslot) Direct;
    // Stand put this same instantiation into glClear, so this is the address the slot holds
    // whenever no hook is set.
    auto Direct_glClear() const { return &StandIn<decltype(glClear)>::Call; }
    std::vector<RecordedCall> Calls;
};

struct FormatCase {
    // A function and not a result, so the slot is read when the test runs it, with the fixture's
    // hook in place, and not while the table is built.
    std::function<void()> call;
    const char* command;
    const char* arguments;
};

// clang-format off
const FormatCase FormatCases[] = {
    {[] { glBegin(0); }, "glBegin", "GL_POINTS"},        // the parameter's group, not GL_FALSE
    {[] { glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA); }, "glBlendFunc", "GL_ZERO, GL_ONE_MINUS_SRC_ALPHA"},
    {[] { glEnable(GL_LIGHT0); }, "glEnable", "GL_LIGHT0"},
    {[] { glEnable(0x1234); }, "glEnable", "0x1234"},
    {[] { glEnable(0xABCDE); }, "glEnable", "0xABCDE"},
    {[] { glDepthMask(GL_TRUE); }, "glDepthMask", "GL_TRUE"},
    {[] { glDepthMask(GL_FALSE); }, "glDepthMask", "GL_FALSE"},
    {[] { glDepthMask(2); }, "glDepthMask", "2"},
    {[] { glRasterPos2i(-5, 2147483647); }, "glRasterPos2i", "-5, 2147483647"},
    {[] { glBindTexture(GL_TEXTURE_2D, 4294967295u); }, "glBindTexture", "GL_TEXTURE_2D, 4294967295"},
    {[] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, "glTexParameteri",
     "GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729"},                // a GLint: decimal
    {[] { glVertexPointer(3, GL_FLOAT, 0, nullptr); }, "glVertexPointer", "3, GL_FLOAT, 0, NULL"},
    {[] { glVertexPointer(4, GL_SHORT, 8, reinterpret_cast<const void*>(0x7f00beef)); },
     "glVertexPointer", "4, GL_SHORT, 8, 0x7F00BEEF"},
    {[] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }, "glClear",
     "GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT"},
    {[] { glClear(GL_STENCIL_BUFFER_BIT | 0x80000000u | 0x1u); }, "glClear",
     "GL_STENCIL_BUFFER_BIT|0x80000001"},                          // leftover bits in hex
    {[] { glClear(0x10000000u); }, "glClear", "0x10000000"},
    {[] { glClear(0); }, "glClear", "0"},
    {[] { glPushAttrib(GL_ALL_ATTRIB_BITS); }, "glPushAttrib", "GL_ALL_ATTRIB_BITS"},
    {[] { glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT); }, "glPushAttrib", "GL_LIGHTING_BIT|GL_ENABLE_BIT"},
    {[] { glClearDepth(0.1); }, "glClearDepth", "0.1"},
    {[] { glClearDepth(1.0 / 3.0); }, "glClearDepth", "0.3333333333333333"},
    {[] { glTranslatef(0.3f, -2.5f, 1e8f); }, "glTranslatef", "0.3, -2.5, 1e+08"},
    {[] { glTranslatef(1.0f / 3.0f, 1e-7f, 0.0f); }, "glTranslatef", "0.33333334, 1e-07, 0"},
    {[] { glIsEnabled(GL_BLEND); }, "glIsEnabled", "GL_BLEND"},
};
// clang-format on

TEST_F(HookOverStandIns, ArgumentsFollowTheRegistrysTypes) {
    // How a value is written depends on the parameter, not only on its number: 0 is GL_POINTS for
    // glBegin, GL_FALSE for glDepthMask and plain 0 for glClear. A number without a name is hex
    // for glEnable but decimal for glDepthMask.
    for (const FormatCase& c : FormatCases) {
        Calls.clear();
        c.call();
        // Stops the test before Calls[0] is read from an empty vector, and names the row that
        // failed.
        ASSERT_EQ(Calls.size(), 1u) << c.command << "(" << c.arguments << ")";
        EXPECT_EQ(Calls[0].command, c.command);
        EXPECT_EQ(Calls[0].arguments, c.arguments);
        EXPECT_EQ(Calls[0].error, 0u);
    }
}

TEST_F(HookOverStandIns, EachCallIsTheDriversThenGlGetErrorThenTheHook) {
    // Set before the call, so the error can only reach the hook through the glGetError that the
    // wrapper makes after the driver's function.
    NextError = GL_INVALID_ENUM;
    glEnable(0x1234);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver", "glGetError"}));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].error, unsigned(GL_INVALID_ENUM));
}

TEST_F(HookOverStandIns, NoGlGetErrorBetweenBeginAndEnd) {
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, 0);
    glEnable(GL_LIGHTING);
    // Set only now, so a glGetError made after one of the three earlier calls would show in the
    // log below but not in their errors.
    NextError = GL_INVALID_OPERATION;  // what the driver holds for the glEnable inside
    glEnd();
    // The four "driver" entries are glBegin, glVertex3f, glEnable and glEnd. One glGetError
    // follows the last, so glBegin itself is not checked either.
    EXPECT_EQ(DriverCalls,
              (std::vector<std::string>{"driver", "driver", "driver", "driver", "glGetError"}));
    ASSERT_EQ(Calls.size(), 4u);
    // Calls inside the pair are still reported, with error 0 because nobody asked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Calls[i].error, 0u) << Calls[i].command;
    EXPECT_EQ(Calls[3].command, "glEnd");
    EXPECT_EQ(Calls[3].error, unsigned(GL_INVALID_OPERATION));
    // After glEnd every call is checked again.
    glClear(0);
    EXPECT_EQ(DriverCalls.back(), "glGetError");
}

TEST_F(HookOverStandIns, TheProgramsGlGetErrorStillSeesTheErrorOnce) {
    NextError = GL_INVALID_VALUE;
    // The wrapper's check takes the error from the driver and leaves NextError at 0, so the
    // program can only get it if the wrapper keeps it.
    glViewport(0, 0, -1, -1);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].error, unsigned(GL_INVALID_VALUE));
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_VALUE));
    // The kept error is given out once; the next call finds nothing kept and nothing in the
    // driver.
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
    // One glViewport and two glGetError calls by the program. The glGetError a wrapper makes for
    // its own check is not reported.
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[1].command, "glGetError");
    EXPECT_EQ(Calls[1].arguments, "");
}

TEST_F(HookOverStandIns, CallsTheHookMakesAreNotReported) {
    std::vector<RecordedCall> seen;
    // A lambda that captures nothing converts to the plain function pointer the hook needs, so the
    // vector travels as the user pointer.
    SetGLCallHook(
        [](const char* command, const char* arguments, unsigned error, void* user) {
            RecordCall(command, arguments, error, user);
            glClear(GL_COLOR_BUFFER_BIT);
        },
        &seen);
    glEnable(GL_BLEND);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "glEnable");
    // The last "driver" is the hook's own glClear: it reaches the driver, but no error check and
    // no report follow. If it were reported, the hook would call itself without end.
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver", "glGetError", "driver"}));
}

TEST_F(HookOverStandIns, ANullHookPutsEveryDirectSlotBack) {
    GLSlots hooked;
    std::memcpy(&hooked, &glslot, sizeof glslot);
    // Shows that the hook changed the table at all; without this the comparison after the removal
    // would prove nothing.
    EXPECT_NE(std::memcmp(&hooked, &Direct, sizeof glslot), 0);
    EXPECT_NE(glClear, Direct_glClear());
    // Slots that were null stay null under the hook.
    EXPECT_EQ(glCullFace, nullptr);

    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&glslot, &Direct, sizeof glslot), 0);
    glClear(0);
    EXPECT_TRUE(Calls.empty());
    // No "glGetError" after the call: the slot leads straight to the driver again.
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver"}));
}

TEST_F(HookOverStandIns, SettingTheHookAgainKeepsTheDirectAddresses) {
    std::vector<RecordedCall> second;
    // The slots already hold wrappers here. Had this second call saved those as the direct
    // addresses, the final comparison with Direct would fail.
    SetGLCallHook(&RecordCall, &second);
    glClear(0);
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(second.size(), 1u);
    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&glslot, &Direct, sizeof glslot), 0);
}

}  // namespace

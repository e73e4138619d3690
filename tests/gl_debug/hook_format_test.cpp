// The wrappers over slots that point at stand-ins instead of a driver: what the hook is told
// for each kind of parameter, the error checks around each call and around glBegin and glEnd,
// the program's own glGetError, the hook's own calls, the modes, and the slots after the hook
// is taken away.
#include "gl_binding.h"
#include "gl_debug.h"
#include "recorded_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Calls the stand-ins received; the error the driver holds (what glGetError gives next), and
// the one the next call raises. The driver keeps the first error until it is read.
std::vector<std::string> DriverCalls;
unsigned DriverError = 0;
unsigned Raise = 0;

void Raised() {
    if (Raise && !DriverError) DriverError = Raise;
    Raise = 0;
}

template <class F>
struct StandIn;
template <class R, class... A>
struct StandIn<R (*)(A...)> {
    static R Call(A...) {
        DriverCalls.push_back("driver");
        Raised();
        return R();
    }
};

unsigned StandInGetError() {
    DriverCalls.push_back("glGetError");
    const unsigned e = DriverError;
    DriverError = 0;
    return e;
}

void StandInGenTextures(GLsizei n, GLuint* names) {
    DriverCalls.push_back("driver");
    for (GLsizei i = 0; i < n; ++i) names[i] = GLuint(7 + i);
}

// The pixel-store state of a fresh context, and a viewport.
void StandInGetIntegerv(GLenum pname, GLint* data) {
    DriverCalls.push_back("glGetIntegerv");
    const GLint viewport[4] = {0, 0, 800, 500};
    if (pname == GL_VIEWPORT)
        std::memcpy(data, viewport, sizeof viewport);
    else if (pname == GL_MATRIX_MODE)
        *data = GL_MODELVIEW;
    else
        *data = pname == GL_UNPACK_ALIGNMENT || pname == GL_PACK_ALIGNMENT ? 4 : 0;
}

const GLubyte* StandInGetString(GLenum) {
    return reinterpret_cast<const GLubyte*>("4.5 \"Mesa\"\n");
}

template <class F>
void Stand(F& slot) {
    slot = &StandIn<F>::Call;
}

class HookOverStandIns : public ::testing::Test {
protected:
    void SetUp() override {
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
        Stand(glTexParameterf);
        Stand(glTexImage2D);
        Stand(glTexImage1D);
        Stand(glBitmap);
        Stand(glTexEnvfv);
        Stand(glViewport);
        Stand(glIsEnabled);
        Stand(glMultMatrixf);
        Stand(glMaterialfv);
        Stand(glCallLists);
        Stand(glShaderSource);
        Stand(glTexGeni);
        glGenTextures = &StandInGenTextures;
        glGetIntegerv = &StandInGetIntegerv;
        glGetString = &StandInGetString;
        glGetError = &StandInGetError;
        std::memcpy(&Direct, &glslot, sizeof glslot);
        DriverCalls.clear();
        DriverError = Raise = 0;
        SetGLCallHookMode(0);
        SetGLCallHook(&RecordCall, &Calls);
    }
    void TearDown() override {
        SetGLCallHook(nullptr, nullptr);
        SetGLUnresolvedHook(nullptr, nullptr);
        SetGLCallHookMode(0);
        SetGLCallHookCommands(nullptr, 0);
        // An error left pending keeps glGetError's wrapper until the program reads it.
        glGetError();
    }

    // Makes the first call, after which the wrappers know no primitive is open.
    void Settle() {
        glClear(0);
        Calls.clear();
        DriverCalls.clear();
    }

    decltype(glslot) Direct;
    std::vector<RecordedCall> Calls;
};

struct FormatCase {
    std::function<void()> call;
    const char* command;
    const char* arguments;
    const char* result = "";
    bool prefix = false;  // arguments only start with the text (an address follows)
};

const float Matrix[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, -12, 1};
const float Colour[4] = {0.7f, 0.7f, 1, 1};
const unsigned char Pixels[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12};
const unsigned char Lists[3] = {'a', 'b', 'c'};
const char* const Sources[2] = {"void main() {}", "// \"x\"\n"};
const char Unterminated[2] = {'a', 'b'};
const char* const NotTerminated[1] = {Unterminated};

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
    // A GLint whose pname takes enums, and one that does not.
    {[] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, "glTexParameteri",
     "GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR"},
    {[] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE); }, "glTexParameterf",
     "GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE"},
    {[] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 9729); }, "glTexParameteri",
     "GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 9729"},
    {[] { glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, "glTexGeni",
     "GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP"},
    {[] { glVertexPointer(3, GL_FLOAT, 0, nullptr); }, "glVertexPointer", "3, GL_FLOAT, 0, NULL"},
    // A pointer of no known length: its address (here an offset into a buffer object).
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
    // Results after " = ", by their group.
    {[] { glIsEnabled(GL_BLEND); }, "glIsEnabled", "GL_BLEND", "GL_FALSE"},
    {[] { glGetError(); }, "glGetError", "", "GL_NO_ERROR"},
    {[] { glGetString(GL_VERSION); }, "glGetString", "GL_VERSION", "\"4.5 \\\"Mesa\\\"\\n\""},
    // Arrays by the registry's lengths: a number, COMPSIZE(pname), another parameter.
    {[] { glMultMatrixf(Matrix); }, "glMultMatrixf", "{1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, -12, 1}"},
    {[] { glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, Colour); }, "glMaterialfv",
     "GL_FRONT, GL_AMBIENT_AND_DIFFUSE, {0.7, 0.7, 1, 1}"},
    {[] { glMaterialfv(GL_FRONT, GL_SHININESS, Colour); }, "glMaterialfv", "GL_FRONT, GL_SHININESS, &0.7"},
    {[] { glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, Colour); }, "glTexEnvfv",
     "GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, {0.7, 0.7, 1, 1}"},
    {[] { glCallLists(3, GL_UNSIGNED_BYTE, Lists); }, "glCallLists", "3, GL_UNSIGNED_BYTE, {97, 98, 99}"},
    {[] { glShaderSource(5, 2, Sources, nullptr); }, "glShaderSource",
     "5, 2, {\"void main() {}\", \"// \\\"x\\\"\\n\"}, NULL"},
    // Strings with their lengths need no NUL: never read past them.
    {[] { const GLint lengths[1] = {2}; glShaderSource(5, 1, NotTerminated, lengths); },
     "glShaderSource", "5, 1, &0x", "", true},
    // Output arrays, written after the call.
    {[] { GLuint t[2]; glGenTextures(2, t); }, "glGenTextures", "2, {7, 8}"},
    {[] { GLint v[4]; glGetIntegerv(GL_VIEWPORT, v); }, "glGetIntegerv", "GL_VIEWPORT, {0, 0, 800, 500}"},
    {[] { GLint v; glGetIntegerv(GL_MATRIX_MODE, &v); }, "glGetIntegerv", "GL_MATRIX_MODE, &GL_MODELVIEW"},
    // Image data: the bytes GL reads (rows of 2 RGB pixels padded to 4 bytes), and their hash.
    {[] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, Pixels); },
     "glTexImage2D", "GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, blob(14, 0x9AD403FB5E1E0185)"},
    {[] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); },
     "glTexImage1D", "GL_TEXTURE_1D, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL"},
    {[] { glBitmap(9, 2, 0, 0, 8, 0, Pixels); }, "glBitmap", "9, 2, 0, 0, 8, 0, blob(6, 0x9746A713F3A6584A)"},
};
// clang-format on

TEST_F(HookOverStandIns, ArgumentsFollowTheRegistrysTypesAndLengths) {
    for (const FormatCase& c : FormatCases) {
        Calls.clear();
        c.call();
        if (c.command == std::string("glBegin")) glEnd();
        ASSERT_GE(Calls.size(), 1u) << c.command << "(" << c.arguments << ")";
        EXPECT_EQ(Calls[0].command, c.command);
        if (c.prefix)
            EXPECT_EQ(Calls[0].arguments.substr(0, std::strlen(c.arguments)), c.arguments);
        else
            EXPECT_EQ(Calls[0].arguments, c.arguments);
        EXPECT_EQ(Calls[0].result, c.result) << c.command;
        EXPECT_EQ(Calls[0].error, 0u);
    }
}

TEST_F(HookOverStandIns, FormatGLCallWritesTheWholeLineAndCutsWhatDoesNotFit) {
    struct Line {
        std::string text;
        std::size_t length;
    } line;
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            char text[64];
            auto* l = static_cast<Line*>(user);
            l->length = FormatGLCall(call, text, sizeof text);
            l->text = text;
            char tiny[8];
            EXPECT_EQ(FormatGLCall(call, tiny, sizeof tiny), 7u);
            EXPECT_STREQ(tiny, "glIsEna");
        },
        &line);
    glIsEnabled(GL_LIGHTING);
    EXPECT_EQ(line.text, "glIsEnabled(GL_LIGHTING) = GL_FALSE");
    EXPECT_EQ(line.length, line.text.size());
}

TEST_F(HookOverStandIns, EachCallIsCheckedBeforeAndAfter) {
    // Right after the hook is set a primitive might be open, but glEnable is forbidden there:
    // the check before it raises nothing that glEnable would not.
    glEnable(GL_BLEND);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"glGetError", "driver", "glGetError"}));
    DriverCalls.clear();
    Raise = GL_INVALID_ENUM;
    glEnable(0x1234);
    // Once there was an error, once more: GL may hold several.
    EXPECT_EQ(DriverCalls,
              (std::vector<std::string>{"glGetError", "driver", "glGetError", "glGetError"}));
    EXPECT_EQ(Calls.back().error, unsigned(GL_INVALID_ENUM));
    EXPECT_EQ(Calls.back().errorBefore, 0u);
}

TEST_F(HookOverStandIns, AnErrorRaisedBeforeTheCallIsNotBlamedOnIt) {
    Settle();
    DriverError = GL_INVALID_ENUM;  // raised by GLU between the binding's calls
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].error, 0u);
    EXPECT_EQ(Calls[0].errorBefore, unsigned(GL_INVALID_ENUM));
    EXPECT_STREQ(GLErrorName(Calls[0].errorBefore), "GL_INVALID_ENUM");
    // The program still gets it.
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_ENUM));
}

TEST_F(HookOverStandIns, NoGlGetErrorBetweenBeginAndEnd) {
    Settle();
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, 0);
    Raise = GL_INVALID_OPERATION;  // glEnable inside a primitive
    glEnable(GL_LIGHTING);
    glEnd();
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"glGetError", "driver", "driver", "driver",
                                                     "driver", "glGetError", "glGetError"}));
    ASSERT_EQ(Calls.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Calls[i].error, 0u) << Calls[i].command;
    EXPECT_EQ(Calls[3].command, "glEnd");
    EXPECT_EQ(Calls[3].error, unsigned(GL_INVALID_OPERATION));
    // After glEnd every call is checked again.
    glClear(0);
    EXPECT_EQ(DriverCalls.back(), "glGetError");
}

TEST_F(HookOverStandIns, AnInvalidModeOpensNoPrimitive) {
    Settle();
    glBegin(0x1234);
    glClear(0);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"glGetError", "driver", "glGetError",
                                                     "glGetError", "driver", "glGetError"}));
}

TEST_F(HookOverStandIns, SettingOrClearingTheHookInsideAPrimitiveMakesNoCheck) {
    SetGLCallHook(nullptr, nullptr);
    glBegin(GL_LINES);
    SetGLCallHook(&RecordCall, &Calls);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 1, 1);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver", "driver", "driver"}));
    glEnd();
    EXPECT_EQ(DriverCalls.back(), "glGetError");
    // And cleared inside one: no call at all.
    glBegin(GL_LINES);
    DriverCalls.clear();
    SetGLCallHook(nullptr, nullptr);
    EXPECT_TRUE(DriverCalls.empty());
}

TEST_F(HookOverStandIns, TheProgramsGlGetErrorStillSeesTheErrorOnce) {
    Settle();
    Raise = GL_INVALID_VALUE;
    glViewport(0, 0, -1, -1);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].error, unsigned(GL_INVALID_VALUE));
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_VALUE));
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[1].command, "glGetError");
    EXPECT_EQ(Calls[1].result, "GL_INVALID_VALUE");
}

TEST_F(HookOverStandIns, AnErrorReadByAWrapperOutlivesTheHook) {
    Settle();
    Raise = GL_INVALID_VALUE;
    glViewport(0, 0, -1, -1);
    SetGLCallHook(nullptr, nullptr);
    // Every slot but glGetError is direct; glGetError hands the error over, then is direct too.
    EXPECT_EQ(glClear, &StandIn<decltype(glClear)>::Call);
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_VALUE));
    EXPECT_EQ(std::memcmp(&glslot, &Direct, sizeof glslot), 0);
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
}

TEST_F(HookOverStandIns, CallsTheHookMakesAreNotReportedAndTheirErrorsAreDropped) {
    Settle();
    std::vector<RecordedCall> seen;
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            RecordCall(call, user);
            Raise = GL_INVALID_ENUM;  // the hook's call is faulty
            glClear(GL_COLOR_BUFFER_BIT);
        },
        &seen);
    glEnable(GL_BLEND);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "glEnable");
    // The hook's error is read (twice: once it was there, once more) and dropped.
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"glGetError", "driver", "glGetError",
                                                     "driver", "glGetError", "glGetError"}));
    SetGLCallHook(&RecordCall, &Calls);
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
}

TEST_F(HookOverStandIns, UncheckedTheProgramsErrorStaysItsOwnAndTheHooksIsDropped) {
    SetGLCallHookMode(GLHookNoErrorCheck);
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            RecordCall(call, user);
            Raise = GL_INVALID_VALUE;  // the hook's call is faulty
            glClear(GL_COLOR_BUFFER_BIT);
        },
        &Calls);
    glClear(0);
    Raise = GL_INVALID_ENUM;  // the program's call is
    glEnable(0x1234);
    EXPECT_EQ(glGetError(), unsigned(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), unsigned(GL_NO_ERROR));
}

TEST_F(HookOverStandIns, AHooksCallThatGLForbidsInsideAPrimitiveIsNotMade) {
    Settle();
    std::vector<RecordedCall> seen;
    SetGLCallHook(
        [](const GLCall* call, void* user) {
            RecordCall(call, user);
            GLint mode = -1;
            glGetIntegerv(GL_MATRIX_MODE, &mode);  // would raise GL_INVALID_OPERATION inside
            glVertex3f(0, 0, 0);                   // allowed there
        },
        &seen);
    glBegin(GL_POINTS);
    DriverCalls.clear();
    glVertex3f(1, 1, 1);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver", "driver"}));
    glEnd();
}

TEST_F(HookOverStandIns, ErrorsOnlyCallsTheHookForErrorsAlone) {
    SetGLCallHookMode(GLHookErrorsOnly);
    Settle();
    glEnable(GL_BLEND);
    Raise = GL_INVALID_ENUM;
    glEnable(0x1234);
    glClear(0);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].command, "glEnable");
    EXPECT_EQ(Calls[0].arguments, "0x1234");
}

TEST_F(HookOverStandIns, BeforeAndAfterForChosenCommandsOnly) {
    SetGLCallHookMode(GLHookBefore);
    const int chosen[] = {GLCommandId("glGenTextures")};
    ASSERT_EQ(SetGLCallHookCommands(chosen, 1), 1);
    glClear(0);
    GLuint t[1] = {0};
    glGenTextures(1, t);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_FALSE(Calls[0].after);
    EXPECT_EQ(Calls[0].arguments.substr(0, 5), "1, 0x");  // not written yet: its address
    EXPECT_TRUE(Calls[1].after);
    EXPECT_EQ(Calls[1].arguments, "1, &7");
    // The program's glGetError too, when chosen.
    const int getError[] = {GLCommandId("glGetError")};
    SetGLCallHookCommands(getError, 1);
    glGetError();
    ASSERT_EQ(Calls.size(), 4u);
    EXPECT_FALSE(Calls[2].after);
    EXPECT_EQ(Calls[3].result, "GL_NO_ERROR");
    const int bad[] = {-1};
    EXPECT_EQ(SetGLCallHookCommands(bad, 1), 0);
    EXPECT_EQ(GLCommandId("glNoSuchThing"), -1);
    EXPECT_STREQ(GLCommandName(GLCommandId("glClear")), "glClear");
}

TEST_F(HookOverStandIns, NoErrorCheckMakesNoGlGetError) {
    SetGLCallHookMode(GLHookNoErrorCheck);
    glClear(0);
    glClear(0);
    EXPECT_EQ(DriverCalls, (std::vector<std::string>{"driver", "driver"}));
    EXPECT_EQ(Calls.size(), 2u);
}

TEST_F(HookOverStandIns, ANullSlotReachesTheUnresolvedHookInsteadOfCrashing) {
    std::vector<std::string> missing;
    SetGLUnresolvedHook([](int, const char* name,
                           void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
                        &missing);
    ASSERT_NE(glCullFace, nullptr);
    glCullFace(GL_BACK);
    EXPECT_EQ(missing, (std::vector<std::string>{"glCullFace"}));
    EXPECT_TRUE(Calls.empty());
    SetGLUnresolvedHook(nullptr, nullptr);
    EXPECT_EQ(glCullFace, nullptr);
}

TEST_F(HookOverStandIns, ANullHookPutsEveryDirectSlotBack) {
    GLSlots hooked;
    std::memcpy(&hooked, &glslot, sizeof glslot);
    EXPECT_NE(std::memcmp(&hooked, &Direct, sizeof glslot), 0);
    // Slots that were null stay null under the hook.
    EXPECT_EQ(glCullFace, nullptr);

    SetGLCallHook(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&glslot, &Direct, sizeof glslot), 0);
    glClear(0);
    EXPECT_TRUE(Calls.empty());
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

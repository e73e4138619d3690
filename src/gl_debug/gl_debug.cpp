// The hook's wrappers: the error checks around each call, the state of the primitive, the
// program's own glGetError, the slots while a hook is set, and the driver's debug messages.
#include "gl_binding.h"

#include "gl_debug_internal.h"

#include <algorithm>

namespace gldebug {

void* DirectSlots[gldata::SlotCount];
HookState State{false, false, false, true, Unknown};

namespace {

GLCallHook Hook = nullptr;
void* HookUser = nullptr;
unsigned Mode = 0;
GLUnresolvedHook Unresolved = nullptr;
void* UnresolvedUser = nullptr;
// Commands chosen for the hook; all of them when not filtered.
bool Filtered = false;
bool Chosen[gldata::SlotCount];
// The first error a wrapper read and the program has not yet asked for.
unsigned PendingError = 0;
// What the check before the current call found.
unsigned ErrorBefore = 0;

// The driver's debug messages since the last call reported, with their text.
constexpr int MaxMessages = 8;
constexpr int MessageBytes = 1024;
GLDebugMessage Messages[MaxMessages];
char MessageText[MaxMessages][MessageBytes];
int MessageCount = 0;
bool InDriverCall = false;

// A slot's value as a plain address; the slots are one function pointer each, in slot order.
unsigned char* SlotBytes(int slot) {
    return reinterpret_cast<unsigned char*>(&glslot) + slot * sizeof(void*);
}
void* ReadSlot(int slot) {
    void* p;
    std::memcpy(&p, SlotBytes(slot), sizeof p);
    return p;
}
void WriteSlot(int slot, void* p) { std::memcpy(SlotBytes(slot), &p, sizeof p); }
void* Address(WrapperAddress f) {
    void* p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

// Calls the driver's address rather than the slot, which holds GetErrorWrapper while a hook is
// set.
unsigned DirectGetError() {
    unsigned (*get)();
    std::memcpy(&get, &DirectSlots[GetErrorSlot], sizeof get);
    return get ? get() : 0;
}

// GL may keep several error flags; each glGetError returns one. The first is the one reported.
unsigned ReadErrors() {
    const unsigned first = DirectGetError();
    if (first)
        for (int i = 0; i < 8 && DirectGetError(); ++i) {
        }
    return first;
}

void NotePending(unsigned error) {
    if (error && !PendingError) PendingError = error;
}

void InstallSlots() {
    for (int i = 0; i < gldata::SlotCount; ++i) {
        void* const current = ReadSlot(i);
        void* const wrapper = Address(Wrappers[i]);
        void* const standIn = Address(StandIns[i]);
        if (current != wrapper && current != standIn) DirectSlots[i] = current;
        void* want;
        if (DirectSlots[i])
            want = Hook || (i == GetErrorSlot && PendingError) ? wrapper : DirectSlots[i];
        else
            want = Unresolved ? standIn : nullptr;
        WriteSlot(i, want);
    }
}

bool Wanted(int slot) { return Hook && (!Filtered || Chosen[slot]); }

// Runs the hook on a call's record: the values from the registry's description, the lengths
// from the other arguments (and the pixel-store state for image data).
void Report(int slot, const Arg* args, Arg result, bool after, unsigned error) {
    const SlotInfo& s = Enums.slots[slot];
    GLValue values[256];
    for (int i = 0; i < s.count; ++i)
        values[i] = MakeValue(Enums.params[Enums.paramLists[s.first + i]], args[i]);
    for (int i = 0; i < s.count; ++i) {
        const ParamInfo& info = Enums.params[Enums.paramLists[s.first + i]];
        GLValue& v = values[i];
        if (info.flags & ByPname) {
            int count;
            bool enums;
            const std::uint32_t pname = std::uint32_t(values[info.at[0]].v.u);
            if (PnameValues(pname, &count, &enums) && enums) {
                if (v.type == GLValueFloat) v.v.u = std::uint32_t(v.v.f);
                if (v.type == GLValueDouble) v.v.u = std::uint32_t(v.v.d);
                v.type = GLValueEnum;
            }
        } else if (v.type == GLValuePointer || v.type == GLValueString) {
            SetLength(info, v, values, s.count);
        }
    }
    const ParamInfo& r = Enums.params[s.result];
    GLCall call{};
    call.command = slot;
    call.name = gldata::Names + gldata::SlotNames[slot];
    call.after = after;
    call.argumentCount = s.count;
    call.arguments = values;
    call.result = MakeValue(r, result);
    if (!after) call.result.type = GLValueNone;
    call.error = error;
    call.errorBefore = ErrorBefore;
    call.messageCount = after ? MessageCount : 0;
    call.messages = Messages;
    State.inHook = true;
    State.hookCalledGL = false;
    Hook(&call, HookUser);
    State.inHook = false;
    // What the hook's own calls raised is not the program's.
    if (State.hookCalledGL && State.primitive == Outside) ReadErrors();
}

void GLAPIENTRY DebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                             GLsizei length, const GLchar* text, const void*) {
    if (State.inHook || MessageCount == MaxMessages) return;
    GLDebugMessage& m = Messages[MessageCount];
    char* copy = MessageText[MessageCount];
    std::size_t n = length >= 0 ? std::size_t(length) : std::strlen(text);
    n = std::min(n, std::size_t(MessageBytes - 1));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    m = GLDebugMessage{source, type, id, severity, copy, InDriverCall ? 0 : 1};
    ++MessageCount;
}

}  // namespace

bool BeforeCall(int slot, unsigned flags, const Arg* args) {
    if (State.inHook) {
        // A hook's own call: unreported; one GL forbids inside a primitive is not made.
        if (!(flags & InPrimitive) && State.primitive != Outside) return false;
        if (!State.hookCalledGL) HookCallsGL();
        return true;
    }
    if (!State.hooked) return true;
    ErrorBefore = 0;
    if (MessageCount) {
        // Messages made since the last call reported came from outside the binding's calls.
        for (int i = 0; i < MessageCount; ++i) Messages[i].before = 1;
    }
    // A call GL forbids inside a primitive is the program's error there anyway: before it the
    // check can be made, and raises nothing the call would not.
    if (State.primitive == Unknown && !(flags & (InPrimitive | IsEnd))) State.primitive = Outside;
    if (State.check && State.primitive == Outside) {
        ErrorBefore = ReadErrors();
        NotePending(ErrorBefore);
    }
    if ((Mode & GLHookBefore) && Wanted(slot)) Report(slot, args, Arg{}, false, 0);
    InDriverCall = true;
    return true;
}

void AfterCall(int slot, unsigned flags, const Arg* args, Arg result) {
    if (State.inHook) return;
    InDriverCall = false;
    if (!State.hooked) return;
    if (flags & IsBegin) {
        // A valid mode opens a primitive; any other raises GL_INVALID_ENUM and opens none.
        const std::uint32_t mode = std::uint32_t(args[0].u);
        if (mode <= GL_POLYGON || mode == GL_PATCHES) State.primitive = Inside;
    } else if (flags & IsEnd) {
        State.primitive = Outside;
    }
    unsigned error = 0;
    if (State.check && State.primitive == Outside) {
        error = ReadErrors();
        NotePending(error);
    }
    if (Wanted(slot) &&
        (!(Mode & GLHookErrorsOnly) || error || ErrorBefore || MessageCount))
        Report(slot, args, result, true, error);
    ErrorBefore = 0;
    MessageCount = 0;
}

void HookCallsGL() {
    State.hookCalledGL = true;
    // Unchecked calls (GLHookNoErrorCheck) may have left an error that is the program's.
    if (!State.check && State.primitive == Outside) NotePending(ReadErrors());
}

void CallUnresolved(int slot) {
    if (Unresolved && !State.inHook)
        Unresolved(slot, gldata::Names + gldata::SlotNames[slot], UnresolvedUser);
}

unsigned GetErrorWrapper() {
    unsigned (*get)();
    std::memcpy(&get, &DirectSlots[GetErrorSlot], sizeof get);
    if (State.inHook) {
        if (State.primitive != Outside) return 0;
        if (!State.hookCalledGL) HookCallsGL();
        return get();
    }
    if (!State.hooked) {
        // The hook was cleared with an error pending: hand it over, then the slot is direct.
        const unsigned e = PendingError;
        PendingError = 0;
        InstallSlots();
        return e ? e : get();
    }
    if (State.primitive != Outside) {
        State.primitive = Outside;  // the program's own check: it knows it is outside
        return get();
    }
    if ((Mode & GLHookBefore) && Wanted(GetErrorSlot)) Report(GetErrorSlot, nullptr, Arg{}, false, 0);
    unsigned error = PendingError;
    PendingError = 0;
    if (!error) error = get();
    if (Wanted(GetErrorSlot) && !(Mode & GLHookErrorsOnly)) {
        Arg result;
        result.u = error;
        Report(GetErrorSlot, nullptr, result, true, 0);
    }
    MessageCount = 0;
    return error;
}

}  // namespace gldebug

using namespace gldebug;

void SetGLCallHook(GLCallHook hook, void* user) {
    // A binding that ran since refilled glGetError's slot: an error held for the program
    // belonged to the table (or the context) before it.
    if (ReadSlot(GetErrorSlot) != Address(Wrappers[GetErrorSlot])) PendingError = 0;
    if (hook && !Hook) {
        // Whether a primitive is open is not known until a call shows it.
        State.primitive = Unknown;
        ErrorBefore = 0;
        MessageCount = 0;
    }
    Hook = hook;
    HookUser = user;
    State.hooked = hook != nullptr;
    InstallSlots();
}

void SetGLCallHookMode(unsigned mode) {
    Mode = mode;
    State.check = !(mode & GLHookNoErrorCheck);
}

int SetGLCallHookCommands(const int* commands, int count) {
    for (int i = 0; i < count; ++i)
        if (commands[i] < 0 || commands[i] >= gldata::SlotCount) return 0;
    std::fill(std::begin(Chosen), std::end(Chosen), false);
    for (int i = 0; i < count; ++i) Chosen[commands[i]] = true;
    Filtered = commands && count > 0;
    return 1;
}

int GLCommandId(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < gldata::SlotCount; ++i)
        if (std::strcmp(gldata::Names + gldata::SlotNames[i], name) == 0) return i;
    return -1;
}

const char* GLCommandName(int command) {
    return command >= 0 && command < gldata::SlotCount
               ? gldata::Names + gldata::SlotNames[command]
               : nullptr;
}

void SetGLUnresolvedHook(GLUnresolvedHook hook, void* user) {
    Unresolved = hook;
    UnresolvedUser = user;
    InstallSlots();
}

int EnableGLDebugMessages() {
    // The driver's own entry points, past any wrapper: these calls are not the program's.
    auto direct = [](const char* name) {
        const int id = GLCommandId(name);
        void* const p = ReadSlot(id);
        return p == Address(Wrappers[id]) ? DirectSlots[id] : p == Address(StandIns[id]) ? nullptr : p;
    };
    const bool khr = Has_GL_KHR_debug || Has_GL_VERSION_4_3;
    if (!khr && !Has_GL_ARB_debug_output) return 0;
    void* const callback = direct(khr ? "glDebugMessageCallback" : "glDebugMessageCallbackARB");
    void* const control = direct(khr ? "glDebugMessageControl" : "glDebugMessageControlARB");
    void* const enable = direct("glEnable");
    if (!callback || !control || !enable) return 0;
    void (*setCallback)(GLDEBUGPROC, const void*);
    void (*setControl)(GLenum, GLenum, GLenum, GLsizei, const GLuint*, GLboolean);
    void (*glEnableDirect)(GLenum);
    std::memcpy(&setCallback, &callback, sizeof callback);
    std::memcpy(&setControl, &control, sizeof control);
    std::memcpy(&glEnableDirect, &enable, sizeof enable);
    if (khr) glEnableDirect(GL_DEBUG_OUTPUT);
    glEnableDirect(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    setControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    setCallback(&DebugMessage, nullptr);
    return 1;
}

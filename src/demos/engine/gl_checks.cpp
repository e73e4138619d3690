// gl_checks.cpp: the demo's GL error report and call trace.

#include "gl_binding.h"

#include "gl_checks.h"

#include "engine_system.h"
#include "files.h"
#include "gl_debug.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Our state: what is checked, the trace's file, and a signal that ends a traced run at the
// next frame boundary.
bool CheckErrors = false;
long ErrorCount = 0;
bool Tracing = false;
OutputFile TraceOutput;
GLTrace Trace;
volatile std::sig_atomic_t EndingSignal = 0;

void EndAtFrameBoundary(int signal) {
    EndingSignal = signal;
    // A window waiting for events draws no frame by itself: one more ends the run. (GLUT's
    // request only marks the window, and the wait it was in comes back at the signal.)
    if (ThePlatform && ThePlatform->Windowed) ThePlatform->PostRedisplay();
}

// An enum of a debug message, or an error, by name or in hex.
const char* Name(unsigned value, const char* (*namer)(unsigned) = GLEnumName) {
    static char hex[4][16];
    static int next = 0;
    if (const char* name = namer(value)) return name;
    char* text = hex[next++ % 4];
    std::snprintf(text, sizeof hex[0], "0x%04X", value);
    return text;
}
const char* ErrorName(unsigned error) { return Name(error, GLErrorName); }

}  // namespace

void CheckGLCall(const GLCall* call, void*) {
    if (Tracing) TraceGLCall(call, &Trace);
    if (!CheckErrors) return;
    // Text only for what is reported.
    char text[4096];
    FormatGLCall(call, text, sizeof text);
    if (call->errorBefore) {
        ++ErrorCount;
        std::fprintf(stderr,
                     "engine: GL error %s raised before %s, outside the binding's calls (GLU, "
                     "GLUT or the driver)\n",
                     ErrorName(call->errorBefore), call->name);
    }
    for (int i = 0; i < call->messageCount; ++i) {
        const GLDebugMessage& m = call->messages[i];
        std::fprintf(stderr, "engine: GL debug message %s %s (%s, %s, %s): %s\n",
                     m.before ? "before" : "in", m.before ? call->name : text, Name(m.source),
                     Name(m.type), Name(m.severity), m.text);
    }
    if (call->error) {
        ++ErrorCount;
        std::fprintf(stderr, "engine: GL error %s in %s\n", ErrorName(call->error), text);
    }
}

void CheckGLUnresolved(int command, const char* name, void*) {
    if (Tracing) TraceGLUnresolved(command, name, &Trace);
    if (!CheckErrors) return;
    ++ErrorCount;
    std::fprintf(stderr, "engine: %s is not available in this context\n", name);
}

bool OpenGLTraceOutput(const char* traceFile) {
    if (TraceOutput.Stream) return true;
    std::string why;
    if (!OpenOutput(traceFile, &TraceOutput, &why)) {
        std::fprintf(stderr, "engine: %s: cannot write the trace: %s\n", traceFile, why.c_str());
        return false;
    }
    return true;
}

bool StartGLChecks(bool checkErrors, const char* traceFile) {
    CheckErrors = checkErrors;
    ErrorCount = 0;
    Tracing = false;
    if (traceFile) {
        if (!OpenGLTraceOutput(traceFile)) return false;
        StartGLTrace(&Trace, TraceOutput.Stream);
        // A traced run asked to end ends after the frame it draws, so that the trace holds whole
        // frames.
        CatchEndingSignals(EndAtFrameBoundary);
        Tracing = true;
    }
    if (!CheckErrors && !Tracing) return true;
    // A check alone formats nothing until there is something to report; a trace alone makes
    // no glGetError.
    SetGLCallHookMode(!Tracing ? GLHookErrorsOnly : !CheckErrors ? GLHookNoErrorCheck : 0);
    if (CheckErrors) EnableGLDebugMessages();
    SetGLUnresolvedHook(CheckGLUnresolved, nullptr);
    SetGLCallHook(CheckGLCall, nullptr);
    return true;
}

void GLChecksFrameEnd() {
    if (!Tracing) return;
    TraceGLFrameEnd(&Trace);
    if (!EndingSignal) return;
    // The trace complete to this frame, then the end the signal would have given.
    const int signal = EndingSignal;
    FinishGLChecks(0);
    RemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int FinishGLChecks(int status) {
    if (!CheckErrors && !Tracing) return status;
    SetGLCallHook(nullptr, nullptr);
    SetGLUnresolvedHook(nullptr, nullptr);
    SetGLCallHookMode(0);
    if (Tracing) {
        Tracing = false;
        errno = 0;
        const bool written = EndGLTrace(&Trace);
        std::string why = errno ? std::strerror(errno) : "a write failed";
        if (!(written ? FinishOutput(&TraceOutput, &why) : (DiscardOutput(&TraceOutput), false))) {
            std::fprintf(stderr, "engine: %s: the trace could not be written in full: %s\n",
                         TraceOutput.Path.c_str(), why.c_str());
            status = 1;
        }
    }
    if (CheckErrors && ErrorCount > 0) {
        std::fprintf(stderr, "engine: %ld GL error%s\n", ErrorCount, ErrorCount == 1 ? "" : "s");
        status = 1;
    }
    CheckErrors = false;
    return status;
}

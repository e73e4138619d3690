// gl_checks.cpp: the demo's GL error report and call trace.

#include "gl_binding.h"

#include "gl_checks.h"

#include "engine_system.h"
#include "files.h"
#include "gl_debug.h"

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
}

}  // namespace

void CheckGLCall(const char* command, const char* arguments, unsigned error, void*) {
    if (Tracing) TraceGLCall(command, arguments, error, &Trace);
    if (!CheckErrors || !error) return;
    ++ErrorCount;
    const char* name = GLEnumName(error);
    if (name)
        std::fprintf(stderr, "engine: GL error %s in %s(%s)\n", name, command, arguments);
    else
        std::fprintf(stderr, "engine: GL error 0x%04X in %s(%s)\n", error, command, arguments);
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
    if (CheckErrors || Tracing) SetGLCallHook(CheckGLCall, nullptr);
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

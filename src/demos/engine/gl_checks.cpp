// gl_checks.cpp: the demo's GL error report and call trace.

#include "gl_binding.h"

#include "gl_checks.h"

#include "gl_debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Checks and traces GL calls for one run, with its state in these file-level variables.
// StartGLChecks sets them and installs CheckGLCall as the hook; during the run the hook writes
// trace lines and counts errors; FinishGLChecks turns the outcome into the exit status. The hook
// takes everything from these variables, so its user pointer stays null.
bool CheckErrors = false;
long ErrorCount = 0;
bool Tracing = false;
const char* TraceFile = nullptr;
GLTrace Trace;

}  // namespace

void CheckGLCall(const char* command, const char* arguments, unsigned error, void*) {
    if (Tracing) TraceGLCall(command, arguments, error, &Trace);
    // The trace line is already written by now, so calls without an error are traced too.
    if (!CheckErrors || !error) return;
    ++ErrorCount;
    const char* name = GLEnumName(error);
    if (name)
        std::fprintf(stderr, "engine: GL error %s in %s(%s)\n", name, command, arguments);
    else
        std::fprintf(stderr, "engine: GL error 0x%04X in %s(%s)\n", error, command, arguments);
}

bool StartGLChecks(bool checkErrors, const char* traceFile) {
    CheckErrors = checkErrors;
    ErrorCount = 0;
    TraceFile = traceFile;
    Tracing = false;
    if (traceFile) {
        if (!OpenGLTrace(&Trace, traceFile)) {
            std::fprintf(stderr, "engine: %s: cannot write the trace: %s\n", traceFile,
                         std::strerror(errno));
            return false;
        }
        Tracing = true;
    }
    if (CheckErrors || Tracing) SetGLCallHook(CheckGLCall, nullptr);
    return true;
}

void GLChecksFrameEnd() {
    if (Tracing) TraceGLFrameEnd(&Trace);
}

int FinishGLChecks(int status) {
    if (!CheckErrors && !Tracing) return status;
    // Unhook first: no GL call may reach CheckGLCall while the trace is being closed.
    SetGLCallHook(nullptr, nullptr);
    if (Tracing) {
        Tracing = false;
        if (!CloseGLTrace(&Trace)) {
            std::fprintf(stderr, "engine: %s: the trace could not be written in full\n",
                         TraceFile);
            status = 1;
        }
    }
    if (CheckErrors && ErrorCount > 0) {
        std::fprintf(stderr, "engine: %ld GL error%s\n", ErrorCount, ErrorCount == 1 ? "" : "s");
        status = 1;
    }
    // With both flags down, a second call returns its status unchanged.
    CheckErrors = false;
    return status;
}

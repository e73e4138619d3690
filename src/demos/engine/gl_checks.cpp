// gl_checks.cpp: the demo's GL error report and call trace.

#include "gl_binding.h"

#include "gl_checks.h"

#include "gl_debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool CheckErrors = false;
long ErrorCount = 0;
bool Tracing = false;
const char* TraceFile = nullptr;
GLTrace Trace;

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
    if (Tracing) TraceGLFrameEnd(&Trace);
}

int FinishGLChecks(int status) {
    if (!CheckErrors && !Tracing) return status;
    SetGLCallHook(nullptr, nullptr);
    SetGLUnresolvedHook(nullptr, nullptr);
    SetGLCallHookMode(0);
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
    CheckErrors = false;
    return status;
}

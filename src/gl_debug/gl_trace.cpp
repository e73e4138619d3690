// The trace writer: a GLCallHook that writes one line per call, and lines for what else the
// hook is told.
#include "gl_debug.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Lines are short and many: a large buffer keeps the writes few.
constexpr std::size_t TraceBufferBytes = 1 << 20;
// A call's line: long arrays and strings (the extension list) are cut here.
char Line[1 << 16];

// A short write only sets Failed, which stays set until the trace is started again, so EndGLTrace
// can report a failure from much earlier.
void Write(GLTrace* trace, const char* text, std::size_t length) {
    if (std::fwrite(text, 1, length, trace->File) != length) trace->Failed = 1;
}

void WriteLine(GLTrace* trace, const char* a, const char* b = "", const char* c = "",
               const char* d = "") {
    for (const char* part : {a, b, c, d}) Write(trace, part, std::strlen(part));
    Write(trace, "\n", 1);
}

// The result may point into hex, so it lasts only as long as the caller's buffer, which needs 16
// bytes. A value of 0x12 without a name gives "0x0012".
const char* Named(unsigned value, char* hex, const char* (*namer)(unsigned) = GLEnumName) {
    const char* name = namer(value);
    if (name) return name;
    std::snprintf(hex, 16, "0x%04X", value);
    return hex;
}

}  // namespace

int OpenGLTrace(GLTrace* trace, const char* path) {
    *trace = GLTrace{std::fopen(path, "w"), 0, 0};
    if (!trace->File) return 0;
    StartGLTrace(trace, trace->File);
    return 1;
}

// Call this before anything is written to the file: setvbuf must come ahead of other operations on
// the stream.
void StartGLTrace(GLTrace* trace, std::FILE* file) {
    *trace = GLTrace{file, 0, 0};
    std::setvbuf(trace->File, nullptr, _IOFBF, TraceBufferBytes);
}

void TraceGLCall(const GLCall* call, void* user) {
    GLTrace* trace = static_cast<GLTrace*>(user);
    if (!call->after) return;
    char hex[16];
    if (call->errorBefore)
        WriteLine(trace, "# ", Named(call->errorBefore, hex, GLErrorName),
                  " raised before this call, outside the binding's calls (GLU, GLUT or the driver)");
    for (int i = 0; i < call->messageCount; ++i) {
        const GLDebugMessage& m = call->messages[i];
        // One buffer for each name, since up to three hex results must be alive in the same
        // snprintf.
        char a[16], b[16], c[16];
        char head[128];
        std::snprintf(head, sizeof head, "# debug message (%s, %s, %s)%s: ", Named(m.source, a),
                      Named(m.type, b), Named(m.severity, c), m.before ? " before this call" : "");
        WriteLine(trace, head, m.text);
    }
    const std::size_t length = FormatGLCall(call, Line, sizeof Line);
    // The newline replaces the terminator, so length must be below sizeof Line.
    Line[length] = '\n';
    Write(trace, Line, length + 1);
    if (call->error) WriteLine(trace, "# ", Named(call->error, hex, GLErrorName));
}

void TraceGLUnresolved(int, const char* name, void* user) {
    WriteLine(static_cast<GLTrace*>(user), "# ", name, " is not available in this context");
}

void TraceGLFrameEnd(GLTrace* trace) {
    ++trace->Frames;
    if (std::fprintf(trace->File, "# end of frame %ld\n", trace->Frames) < 0) trace->Failed = 1;
}

// Flushes but doesn't close, leaving a file given to StartGLTrace with its owner. A second call
// returns 0, as File is then null.
int EndGLTrace(GLTrace* trace) {
    if (!trace->File) return 0;
    const bool written = std::fflush(trace->File) == 0 && !trace->Failed && !std::ferror(trace->File);
    trace->File = nullptr;
    return written;
}

int CloseGLTrace(GLTrace* trace) {
    // Kept here because EndGLTrace clears trace->File.
    std::FILE* file = trace->File;
    const bool written = EndGLTrace(trace);
    // fclose comes before the test of written, so the file is closed even after a failed write.
    return file && std::fclose(file) == 0 && written;
}

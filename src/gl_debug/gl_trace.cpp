// The trace writer: a GLCallHook that writes one line per call.
#include "gl_debug.h"

#include <cerrno>
#include <cstring>

namespace {

// Lines are short and many: a large buffer keeps the writes few.
constexpr std::size_t TraceBufferBytes = 1 << 20;

void Write(GLTrace* trace, const char* text, std::size_t length) {
    if (std::fwrite(text, 1, length, trace->File) != length) trace->Failed = true;
}

}  // namespace

bool OpenGLTrace(GLTrace* trace, const char* path) {
    *trace = GLTrace{std::fopen(path, "w"), 0, false};
    if (!trace->File) return false;
    StartGLTrace(trace, trace->File);
    return true;
}

void StartGLTrace(GLTrace* trace, std::FILE* file) {
    *trace = GLTrace{file, 0, false};
    std::setvbuf(trace->File, nullptr, _IOFBF, TraceBufferBytes);
}

void TraceGLCall(const char* command, const char* arguments, unsigned, void* user) {
    GLTrace* trace = static_cast<GLTrace*>(user);
    Write(trace, command, std::strlen(command));
    Write(trace, "(", 1);
    Write(trace, arguments, std::strlen(arguments));
    Write(trace, ")\n", 2);
}

void TraceGLFrameEnd(GLTrace* trace) {
    ++trace->Frames;
    if (std::fprintf(trace->File, "# end of frame %ld\n", trace->Frames) < 0) trace->Failed = true;
}

bool EndGLTrace(GLTrace* trace) {
    if (!trace->File) return false;
    const bool written = std::fflush(trace->File) == 0 && !trace->Failed && !std::ferror(trace->File);
    trace->File = nullptr;
    return written;
}

bool CloseGLTrace(GLTrace* trace) {
    std::FILE* file = trace->File;
    const bool written = EndGLTrace(trace);
    return file && std::fclose(file) == 0 && written;
}

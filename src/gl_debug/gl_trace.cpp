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
    std::setvbuf(trace->File, nullptr, _IOFBF, TraceBufferBytes);
    return true;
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

bool CloseGLTrace(GLTrace* trace) {
    if (!trace->File) return false;
    const bool failed = trace->Failed || std::ferror(trace->File);
    const bool closed = std::fclose(trace->File) == 0;
    trace->File = nullptr;
    return closed && !failed;
}

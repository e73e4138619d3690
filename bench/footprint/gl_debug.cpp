// gl_debug's footprint: the binding's program, with every call traced once bound.
#include "gl_binding.h"
#include "gl_debug.h"

int main() {
    GLTrace trace;
    if (!BindGLEntryPoints() || !OpenGLTrace(&trace, "/dev/null")) return 1;
    SetGLCallHook(TraceGLCall, &trace);
    return CloseGLTrace(&trace) ? 0 : 1;
}

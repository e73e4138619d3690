// call_bench's glbinding side: its wrappers, run as a peer.
#include "call_bench.h"

#ifdef CALL_BENCH_GLBINDING
#include <glbinding/Binding.h>
#include <glbinding/callbacks.h>
#include <glbinding/gl/gl.h>

namespace {
// Must equal Calls in call_bench.cpp, which divides these loops' time by its own constant.
constexpr int Calls = 1000000;

void Loop() {
    for (int i = 0; i < Calls; ++i) gl::glColor3f(0.5f, float(i & 1), 0.25f);
}
}  // namespace

bool GlbindingInitialize() {
    glbinding::Binding::initialize();
    return true;
}

void GlbindingNoCallback() {
    glbinding::setCallbackMask(glbinding::CallbackMask::None);
    Loop();
}

void GlbindingAfterGetError() {
    // The callback itself calls glGetError through glbinding, so without this exception it would
    // set itself off again endlessly.
    glbinding::setCallbackMaskExcept(glbinding::CallbackMask::After, {"glGetError"});
    glbinding::setAfterCallback([](const glbinding::FunctionCall&) { gl::glGetError(); });
    Loop();
    glbinding::setCallbackMask(glbinding::CallbackMask::None);
}
#else
// On false, call_bench leaves both glbinding ways off its list, so the empty functions below are
// not timed.
bool GlbindingInitialize() { return false; }
void GlbindingNoCallback() {}
void GlbindingAfterGetError() {}
#endif

// What gl_debug costs a program: the first binding of a process beside the first hook set on
// it, and one cheap GL call direct, through a wrapper with a hook that does nothing, and traced
// into a file. In the demo's window; needs an X display.
#include "gl_binding.h"
#include "gl_debug.h"

#include <GL/freeglut.h>

#include "demo_window.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bind_timing.h"

namespace {

void Nothing(const GLCall*, void*) {}

void Calls(benchmark::State& state) {
    for (auto _ : state) glNormal3f(0.0f, 1.0f, 0.0f);
}

// What --check-gl costs a call: both error checks, the hook only on an error.
void BM_CheckedCall(benchmark::State& state) {
    SetGLCallHookMode(GLHookErrorsOnly);
    SetGLCallHook(Nothing, nullptr);
    Calls(state);
    SetGLCallHook(nullptr, nullptr);
    SetGLCallHookMode(0);
}
BENCHMARK(BM_CheckedCall);

void BM_DirectCall(benchmark::State& state) {
    SetGLCallHook(nullptr, nullptr);
    Calls(state);
}
BENCHMARK(BM_DirectCall);

void BM_HookedCall(benchmark::State& state) {
    SetGLCallHook(Nothing, nullptr);
    Calls(state);
    SetGLCallHook(nullptr, nullptr);
}
BENCHMARK(BM_HookedCall);

void BM_TracedCall(benchmark::State& state) {
    GLTrace trace;
    if (!OpenGLTrace(&trace, "/dev/null")) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    SetGLCallHook(TraceGLCall, &trace);
    Calls(state);
    SetGLCallHook(nullptr, nullptr);
    CloseGLTrace(&trace);
}
BENCHMARK(BM_TracedCall);

}  // namespace

// "--cold": the first BindGLEntryPoints of the process, then the first SetGLCallHook, each as
// "cold-us WALL cpu-us CPU" on a line of its own.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OpenDemoWindow(&argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--cold") {
        bindtiming::PrintFirstCall([] { BindGLEntryPoints(); });
        bindtiming::PrintFirstCall([] { SetGLCallHook(Nothing, nullptr); });
        return 0;
    }
    if (!BindGLEntryPoints()) {
        std::fprintf(stderr, "debug_bench: could not bind OpenGL\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

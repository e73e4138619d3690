// The demo's own CPU cost of one frame, without the driver: DrawScene in immediate mode with
// every GL slot pointing at a function that does nothing.
//
// The slots get the very entry points glXGetProcAddressARB hands out, but no context is ever
// made current, so libglvnd routes every call to its do-nothing table. That fills all 3287
// slots with the right signatures and keeps the real call overhead (slot, stub, dispatch);
// only the driver's work is gone. GLU's quadrics call GL through libGL and land on the same
// do-nothing table, so GLU's own tessellation counts as part of the frame, as it runs in the
// demo's process. GLUT is initialised (it needs a display) but creates no window:
// glutGet(GLUT_ELAPSED_TIME) and glutBitmapCharacter are GLUT's own, glutSwapBuffers is
// replaced below, since the swap is the driver's work.
#include "gl_binding_internal.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "engine.h"

#include <climits>
#include <cstdio>
#include <cstring>

// The swap is the driver's; a frame ends here instead.
extern "C" void glutSwapBuffers() {}

namespace {

bool FillSlotsWithNoContextStubs() {
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!gl) return false;
    auto lookup = reinterpret_cast<void* (*)(const char*)>(dlsym(gl, "glXGetProcAddressARB"));
    if (!lookup) return false;
    for (int i = 0; i < gltables::SlotCount; ++i) {
        void* address = lookup(gltables::SlotNames[i]);
        std::memcpy(gltables::SlotAddresses[i], &address, sizeof address);
    }
    Has_GL_ARB_window_pos = 1;  // the info line's raster position, as on the Mesa context
    return true;
}

// args: model index, block shown (0/1).
void BM_ComposeFrame(benchmark::State& state) {
    CurrentEngine = static_cast<uint32_t>(state.range(0));
    ShowBlock = state.range(1) != 0;
    ShowBox = false;
    ShowInfo = true;
    UseDisplayLists = false;
    float angle = 0.0f;
    for (auto _ : state) {
        CrankAngle = angle;
        angle = angle >= 353.0f ? angle - 353.0f : angle + 7.0f;  // every pose, not one
        DrawScene();
    }
    state.SetLabel(EngineModels[CurrentEngine].Label);
}
BENCHMARK(BM_ComposeFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"model", "block"})
    ->Unit(benchmark::kMicrosecond);

// What one call through a slot costs on its own, to tell call overhead from our arithmetic.
void BM_SlotCall(benchmark::State& state) {
    for (auto _ : state) glVertex3f(1.0f, 2.0f, 3.0f);
}
BENCHMARK(BM_SlotCall)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    glutInit(&argc, argv);
    if (!FillSlotsWithNoContextStubs()) {
        std::fprintf(stderr, "frame_bench: no libGL.so.1 with glXGetProcAddressARB\n");
        return 1;
    }
    InitDemoState();
    Q = gluNewQuadric();
    gluQuadricNormals(Q, GLU_SMOOTH);
    // The console report would print every five seconds of GLUT time; push it out of reach.
    ReportStartMs = INT_MAX / 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

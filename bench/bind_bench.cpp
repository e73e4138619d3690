// The cost of BindGLEntryPoints on the real driver, next to its floor: asking
// glXGetProcAddressARB for the very names the binding asks, in the same order, with nothing
// else around it. Extension detection is measured alone as well. Needs an X display.
#include "gl_binding_internal.h"

#include <GL/freeglut.h>

#include "demo_window.h"
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind_timing.h"

using namespace gl_binding_internal;

namespace {

// ---- Benchmark state ----
std::vector<std::string> AskedNames;         // what one binding asks, in its order
std::vector<const char*> AskedNamePointers;  // the same, as the binding hands them over
void* (*RawProcAddress)(const char* name) = nullptr;

void* RecordName(const char* name) {
    AskedNames.emplace_back(name);
    return RawProcAddress(name);
}

// BindGLEntryPointsWithLookup takes the same steps as BindGLEntryPoints with the caller's
// lookup in place of the library's: a recording lookup that answers as the library does sees
// every name, in order, and leaves the slots bound as a real binding would.
bool RecordAskedNames() {
    AskedNames.clear();
    const int bound = BindGLEntryPointsWithLookup(RecordName);
    for (const std::string& name : AskedNames) AskedNamePointers.push_back(name.c_str());
    return bound == 1;
}

void BM_BindGLEntryPoints(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BindGLEntryPoints());
    state.counters["lookups"] = static_cast<double>(AskedNamePointers.size());
}
BENCHMARK(BM_BindGLEntryPoints)->Unit(benchmark::kMicrosecond);

// The floor: the same questions straight to the driver, each answer stored like a slot.
void AskRawLookups(std::vector<void*>& answers) {
    for (std::size_t i = 0; i < AskedNamePointers.size(); ++i) {
        answers[i] = RawProcAddress(AskedNamePointers[i]);
    }
}

void BM_RawLookupFloor(benchmark::State& state) {
    std::vector<void*> answers(AskedNamePointers.size());
    for (auto _ : state) {
        AskRawLookups(answers);
        benchmark::DoNotOptimize(answers.data());
        benchmark::ClobberMemory();
    }
    state.counters["lookups"] = static_cast<double>(AskedNamePointers.size());
}
BENCHMARK(BM_RawLookupFloor)->Unit(benchmark::kMicrosecond);

// Reading the context's extension list and setting the 616 desktop flags.
void BM_DetectGLExtensions(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DetectGLExtensions());
    state.counters["reported"] = static_cast<double>(ExtensionCount);
}
BENCHMARK(BM_DetectGLExtensions)->Unit(benchmark::kMicrosecond);

// The driver's share of detection: the calls detection must make, with nothing done with them.
void BM_ExtensionQueryFloor(benchmark::State& state) {
    for (auto _ : state) {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) benchmark::DoNotOptimize(glGetStringi(GL_EXTENSIONS, i));
    }
}
BENCHMARK(BM_ExtensionQueryFloor)->Unit(benchmark::kMicrosecond);

// The first binding of a process, the one start-up pays: every name is new to libglvnd then.
// "--cold bind" times BindGLEntryPoints, "--cold floor FILE" the raw lookups of the names in
// FILE (one a line, written by "--names FILE"); each in a fresh process, before anything else.
int RunCold(int argc, char** argv) {
    const std::string what = argv[2];
    if (what == "bind") {
        bindtiming::PrintFirstCall([] { BindGLEntryPoints(); });
        return 0;
    }
    if (what != "floor" || argc != 4) return 2;
    AskedNames = bindtiming::ReadNames(argv[3]);
    for (const std::string& name : AskedNames) AskedNamePointers.push_back(name.c_str());
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    RawProcAddress =
        gl ? reinterpret_cast<void* (*)(const char*)>(dlsym(gl, "glXGetProcAddressARB")) : nullptr;
    if (!RawProcAddress || AskedNames.empty()) return 1;
    static std::vector<void*> answers(AskedNamePointers.size());
    bindtiming::PrintFirstCall([] { AskRawLookups(answers); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OpenDemoWindow(&argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--cold") return RunCold(argc, argv);
    // GLUT has loaded libGL already, so this only takes another reference.
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (gl) {
        RawProcAddress =
            reinterpret_cast<void* (*)(const char*)>(dlsym(gl, "glXGetProcAddressARB"));
    }
    if (!RawProcAddress) {
        std::fprintf(stderr, "bind_bench: no glXGetProcAddressARB\n");
        return 1;
    }
    if (!RecordAskedNames() || !BindGLEntryPoints()) {
        std::fprintf(stderr, "bind_bench: could not bind OpenGL\n");
        return 1;
    }
    // "--profile N": a fixed number of rounds of each, for instruction counts under callgrind
    // (--toggle-collect=BindGLEntryPoints() and --toggle-collect=*AskRawLookups*).
    if (argc == 3 && std::string(argv[1]) == "--profile") {
        const int rounds = std::atoi(argv[2]);
        std::vector<void*> answers(AskedNamePointers.size());
        for (int i = 0; i < rounds; ++i) BindGLEntryPoints();
        for (int i = 0; i < rounds; ++i) AskRawLookups(answers);
        for (int i = 0; i < rounds; ++i) DetectGLExtensions();
        return 0;
    }
    // "--pairs N": BindGLEntryPoints and the floor one after the other, N times.
    if (argc == 3 && std::string(argv[1]) == "--pairs") {
        static std::vector<void*> answers(AskedNamePointers.size());
        bindtiming::PrintPairs(
            std::atoi(argv[2]), [] { BindGLEntryPoints(); }, [] { AskRawLookups(answers); });
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--names") {
        return bindtiming::WriteNames(argv[2], AskedNames) ? 0 : 1;
    }
    benchmark::AddCustomContext("asked_names", std::to_string(AskedNamePointers.size()));
    benchmark::AddCustomContext("gl_version",
                                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What one GL call costs through each way of checking it, on a loop of a million glColor3f in
// the demo's window: the binding's slot direct, gl_debug's hook that only hears of errors (both
// checks, as --check-gl makes them), a hook that formats every call, and glbinding's wrappers
// with no callback and with an after-callback that calls glGetError (when glbinding is built
// in). The ways take turns in a random order in each round; the medians and their ratios come
// out on standard output as "name ns-per-call" lines. Needs an X display.
//
//     call_bench [ROUNDS]
#include "gl_binding.h"
#include "gl_debug.h"

#include "call_bench.h"
#include "demo_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Calls = 1000000;

void Nothing(const GLCall*, void*) {}

void Formatting(const GLCall* call, void*) {
    char text[256];
    FormatGLCall(call, text, sizeof text);
}

void Loop() {
    for (int i = 0; i < Calls; ++i) glColor3f(0.5f, float(i & 1), 0.25f);
}

void Direct() { Loop(); }

void ErrorsOnly() {
    SetGLCallHookMode(GLHookErrorsOnly);
    SetGLCallHook(Nothing, nullptr);
    Loop();
    SetGLCallHook(nullptr, nullptr);
    SetGLCallHookMode(0);
}

void EveryCallFormatted() {
    SetGLCallHook(Formatting, nullptr);
    Loop();
    SetGLCallHook(nullptr, nullptr);
}

struct Way {
    const char* name;
    void (*run)();
};

double NanosecondsPerCall(void (*run)()) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / Calls;
}

}  // namespace

int main(int argc, char** argv) {
    OpenDemoWindow(&argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (!BindGLEntryPoints() || rounds < 1) {
        std::fprintf(stderr, "call_bench: could not bind OpenGL\n");
        return 1;
    }
    std::vector<Way> ways = {{"direct", Direct},
                             {"gl_debug_errors_only", ErrorsOnly},
                             {"gl_debug_formatted", EveryCallFormatted}};
    if (GlbindingInitialize()) {
        ways.push_back({"glbinding_no_callback", GlbindingNoCallback});
        ways.push_back({"glbinding_after_glGetError", GlbindingAfterGetError});
    }
    std::vector<std::vector<double>> times(ways.size());
    std::mt19937 shuffle(12345);
    std::vector<std::size_t> order(ways.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = 0; i < ways.size(); ++i) NanosecondsPerCall(ways[i].run);  // warm up
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order) times[i].push_back(NanosecondsPerCall(ways[i].run));
    }
    for (std::size_t i = 0; i < ways.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        std::printf("%s %.2f\n", ways[i].name, times[i][times[i].size() / 2]);
    }
    return 0;
}

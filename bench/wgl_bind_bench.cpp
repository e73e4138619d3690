// The cost of BindGLEntryPoints on Windows (a WGL context; under Wine, Mesa's llvmpipe), next to
// its floor: the very names the binding asks, in the same order, each asked of wglGetProcAddress
// and, where that has none, of opengl32.dll's exports, with nothing else around it.
//
//     wgl_bind_bench [ROUNDS]      # pairs of binding and floor, 51 by default
#include "gl_binding.h"
#include "support/wgl_window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind_timing.h"

namespace {

// ---- Benchmark state ----
HMODULE OpenGL32 = nullptr;
std::vector<std::string> AskedNames;  // what one binding asks, in its order
std::vector<void*> Answers;

void* Ask(const char* name) {
    auto address = reinterpret_cast<void*>(wglGetProcAddress(name));
    const auto value = reinterpret_cast<std::intptr_t>(address);
    if (value >= -1 && value <= 3) address = reinterpret_cast<void*>(GetProcAddress(OpenGL32, name));
    return address;
}

void* RecordName(const char* name) {
    AskedNames.emplace_back(name);
    return Ask(name);
}

void Bind() {
    BindGLEntryPoints();
}

void Floor() {
    for (std::size_t i = 0; i < AskedNames.size(); ++i) Answers[i] = Ask(AskedNames[i].c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 51;
    WglWindow window;
    if (!OpenWglWindow(&window, "wgl_bind_bench")) {
        std::fprintf(stderr, "wgl_bind_bench: no WGL context\n");
        return 1;
    }
    OpenGL32 = GetModuleHandleA("opengl32.dll");
    bindtiming::PrintFirstCall(Bind);
    // BindGLEntryPointsWithLookup asks the same names in the same order as BindGLEntryPoints.
    if (BindGLEntryPointsWithLookup(RecordName) != 1) return 1;
    Answers.resize(AskedNames.size());
    std::printf("GL_VERSION %s, %zu lookups\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                AskedNames.size());
    bindtiming::PrintPairs(rounds, Bind, Floor);
    CloseWglWindow(&window);
    return 0;
}

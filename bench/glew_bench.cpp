// GLEW's glewInit on the same driver and window as bind_bench, next to its own floor: one
// glXGetProcAddressARB call for each name glewInit asks, in the same order. Static GLEW is
// linked with --wrap=glXGetProcAddressARB, so that its lookups pass through
// __wrap_glXGetProcAddressARB, which records the names once; the floor calls the same wrapper,
// so both sides pay the same extra call. Needs an X display.
//
//     glew_bench --pairs N         glewInit and the floor alternately, N times each
//     glew_bench --names FILE      writes the names glewInit asks, one a line
//     glew_bench --cold glew       the first glewInit of this process
//     glew_bench --cold floor FILE the first lookups of the names in FILE in this process
#include <GL/glew.h>

#include <GL/freeglut.h>

#include "demo_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bind_timing.h"

using ProcAddress = void (*)();
extern "C" ProcAddress __real_glXGetProcAddressARB(const GLubyte* name);
extern "C" ProcAddress __wrap_glXGetProcAddressARB(const GLubyte* name);

namespace {

// ---- Benchmark state ----
bool Recording = false;
std::vector<std::string> AskedNames;            // what one glewInit asks, in its order
std::vector<const GLubyte*> AskedNamePointers;  // the same, as GLEW hands them over

void KeepNames() {
    for (const std::string& name : AskedNames) {
        AskedNamePointers.push_back(reinterpret_cast<const GLubyte*>(name.c_str()));
    }
}

void AskRawLookups(std::vector<ProcAddress>& answers) {
    for (std::size_t i = 0; i < AskedNamePointers.size(); ++i) {
        answers[i] = __wrap_glXGetProcAddressARB(AskedNamePointers[i]);
    }
}

// "--cold glew" times the first glewInit of a process, "--cold floor FILE" the raw lookups of
// the names in FILE (written by "--names FILE"), each in a fresh process.
int RunCold(int argc, char** argv) {
    const std::string what = argv[2];
    if (what == "glew") {
        bindtiming::PrintFirstCall([] { glewInit(); });
        return 0;
    }
    if (what != "floor" || argc != 4) return 2;
    AskedNames = bindtiming::ReadNames(argv[3]);
    KeepNames();
    if (AskedNames.empty()) return 1;
    static std::vector<ProcAddress> answers(AskedNamePointers.size());
    bindtiming::PrintFirstCall([] { AskRawLookups(answers); });
    return 0;
}

}  // namespace

extern "C" ProcAddress __wrap_glXGetProcAddressARB(const GLubyte* name) {
    if (Recording) AskedNames.emplace_back(reinterpret_cast<const char*>(name));
    return __real_glXGetProcAddressARB(name);
}

int main(int argc, char** argv) {
    OpenDemoWindow(&argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--cold") return RunCold(argc, argv);
    Recording = true;
    const GLenum status = glewInit();
    Recording = false;
    if (status != GLEW_OK) {
        std::fprintf(stderr, "glew_bench: glewInit failed: %s\n",
                     reinterpret_cast<const char*>(glewGetErrorString(status)));
        return 1;
    }
    KeepNames();
    // "--pairs N": glewInit and its floor one after the other, N times.
    if (argc == 3 && std::string(argv[1]) == "--pairs") {
        static std::vector<ProcAddress> answers(AskedNamePointers.size());
        bindtiming::PrintPairs(
            std::atoi(argv[2]), [] { glewInit(); }, [] { AskRawLookups(answers); });
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--names") {
        return bindtiming::WriteNames(argv[2], AskedNames) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: glew_bench --names FILE | --pairs N | --cold glew | "
                 "--cold floor FILE\n");
    return 2;
}

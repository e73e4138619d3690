// LD_PRELOAD shim for start-up timing: at the first glutSwapBuffers the program has composed its
// first frame. The shim lets GLUT swap it, then writes "first-swap <entry-ns> <done-ns>" (the
// CLOCK_MONOTONIC times at the call and after the swap returned) to standard error and ends the
// process at once. A launcher compares them with its own clock reading taken just before exec.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

long long MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

extern "C" void glutSwapBuffers() {
    const long long entry = MonotonicNs();
    auto swap = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    if (swap) swap();
    const long long done = MonotonicNs();
    std::fprintf(stderr, "first-swap %lld %lld\n", entry, done);
    std::fflush(stderr);
    _exit(0);
}

// LD_PRELOAD shim for start-up timing: at the first glutSwapBuffers the program has composed its
// first frame. The shim lets GLUT swap it, then writes one line to standard error and ends the
// process at once:
//     first-swap <entry-ns> <done-ns> loaded=<ns> window=<ns> [menu=<ns>] [image=<ns>
//     mipmaps=<ns>] loop=<ns> [text=<ns>]
// All are CLOCK_MONOTONIC readings: the swap's call and return, then the phases on the way,
// each taken as the step returns (loaded: the shim's constructor, after dynamic loading;
// window: glutCreateWindow; menu: glutCreateMenu; image: the texture file read, as
// gluBuild2DMipmaps is called; mipmaps: gluBuild2DMipmaps; loop: entering glutMainLoop; text:
// the first glutBitmapCharacter called, the frame's scene drawn). A launcher compares them with
// its own reading taken just before exec.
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

// ---- Phase stamps, 0 until reached ----
long long LoadedNs = 0;
long long WindowNs = 0;
long long MenuNs = 0;
long long ImageNs = 0;
long long MipmapsNs = 0;
long long LoopNs = 0;
long long TextNs = 0;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Loaded() { LoadedNs = MonotonicNs(); }

}  // namespace

extern "C" int glutCreateWindow(const char* title) {
    const int id = Next<int (*)(const char*)>("glutCreateWindow")(title);
    WindowNs = MonotonicNs();
    return id;
}

extern "C" int glutCreateMenu(void (*select)(int)) {
    const int id = Next<int (*)(void (*)(int))>("glutCreateMenu")(select);
    MenuNs = MonotonicNs();
    return id;
}

extern "C" int gluBuild2DMipmaps(unsigned target, int components, int width, int height,
                                 unsigned format, unsigned type, const void* data) {
    using Build = int (*)(unsigned, int, int, int, unsigned, unsigned, const void*);
    ImageNs = MonotonicNs();
    const int result =
        Next<Build>("gluBuild2DMipmaps")(target, components, width, height, format, type, data);
    MipmapsNs = MonotonicNs();
    return result;
}

extern "C" void glutMainLoop() {
    LoopNs = MonotonicNs();
    Next<void (*)()>("glutMainLoop")();
}

extern "C" void glutBitmapCharacter(void* font, int character) {
    if (!TextNs) TextNs = MonotonicNs();
    Next<void (*)(void*, int)>("glutBitmapCharacter")(font, character);
}

extern "C" void glutSwapBuffers() {
    const long long entry = MonotonicNs();
    Next<void (*)()>("glutSwapBuffers")();
    const long long done = MonotonicNs();
    std::fprintf(stderr, "first-swap %lld %lld loaded=%lld window=%lld", entry, done, LoadedNs,
                 WindowNs);
    if (MenuNs) std::fprintf(stderr, " menu=%lld", MenuNs);
    if (MipmapsNs) std::fprintf(stderr, " image=%lld mipmaps=%lld", ImageNs, MipmapsNs);
    std::fprintf(stderr, " loop=%lld", LoopNs);
    if (TextNs) std::fprintf(stderr, " text=%lld", TextNs);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    _exit(0);
}

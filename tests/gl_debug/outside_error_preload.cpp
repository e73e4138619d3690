// Preloaded into the demo: gluQuadricNormals makes a faulty GL call of its own straight to libGL,
// past the binding, as GLU may. --check-gl must not blame it on the program's next call.
#include <dlfcn.h>

extern "C" void gluQuadricNormals(void* quadric, unsigned normals) {
    using Real = void (*)(void*, unsigned);
    using Enable = void (*)(unsigned);
    if (auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gluQuadricNormals")))
        real(quadric, normals);
    if (auto enable = reinterpret_cast<Enable>(dlsym(RTLD_DEFAULT, "glEnable"))) enable(0x1234);
}

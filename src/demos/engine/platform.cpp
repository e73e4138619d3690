// platform.cpp: the table of the backends built in, and the one in use.

#include "platform.h"

#include <cstring>
#include <iterator>

// The build says which backends it has (ENGINE_PLATFORM_GLUT, _WIN32, _EGL); windows first.
constexpr const Platform* Platforms[] = {
#ifdef ENGINE_PLATFORM_GLUT
    &GlutPlatform,
#endif
#ifdef ENGINE_PLATFORM_WIN32
    &Win32Platform,
#endif
#ifdef ENGINE_PLATFORM_EGL
    &EglPlatform,
#endif
};
const int PlatformCount = int(std::size(Platforms));

const Platform* ThePlatform = Platforms[0];

const Platform* FindPlatform(const char* backend) {
    for (const Platform* p : Platforms)
        if (std::strcmp(p->Backend, backend) == 0) return p;
    return nullptr;
}

const Platform* DefaultPlatform(bool offscreen) {
    for (const Platform* p : Platforms)
        if (p->Windowed != offscreen) return p;
    return nullptr;
}

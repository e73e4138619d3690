// gl_binding.h for 32-bit Windows, compiled (not run) by the Windows build's tests: every slot
// and PFN type carries __stdcall, GL's convention there, and GLU's header follows it.
#include "gl_binding.h"
#include <GL/glu.h>
#include <windows.h>

#include <type_traits>

static_assert(std::is_same_v<PFNGLCLEARPROC, void(__stdcall*)(GLbitfield)>, "a slot type is __stdcall");
static_assert(!std::is_same_v<PFNGLCLEARPROC, void(__cdecl*)(GLbitfield)>, "and not __cdecl");
static_assert(std::is_same_v<decltype(glClear), PFNGLCLEARPROC>, "the slot has its PFN type");
static_assert(std::is_same_v<decltype(&gluNewQuadric), GLUquadric*(__stdcall*)()>, "GLU likewise");

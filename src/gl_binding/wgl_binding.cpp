// BindWGLEntryPoints: opengl32.dll opened at run time, its entry points bound by the generated
// tables.
#include "wgl_binding.h"
#include "wgl_data.h"

#include <cstdint>

namespace {

// ---- Library state: kept open once bound ----
HMODULE OpenGL = nullptr;
HMODULE Gdi = nullptr;
PROC (WINAPI* ProcAddress)(LPCSTR name) = nullptr;

void* Export(HMODULE library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

// Drivers answer wglGetProcAddress with 1, 2, 3 or -1 as well as null for a name they lack.
void* Lookup(const char* name) {
    void* address = reinterpret_cast<void*>(ProcAddress(name));
    const auto value = reinterpret_cast<std::intptr_t>(address);
    if (value >= -1 && value <= 3) address = Export(OpenGL, name);
    return address ? address : Export(Gdi, name);
}

bool OpenLibraries() {
    if (!OpenGL) OpenGL = LoadLibraryA("opengl32.dll");
    if (!Gdi) Gdi = LoadLibraryA("gdi32.dll");
    ProcAddress = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(Export(OpenGL, "wglGetProcAddress"));
    return ProcAddress != nullptr;
}

}  // namespace

int BindWGLEntryPoints(HDC device) {
    const wsi::Tables& t = wgldata::Tables;
    if (!OpenLibraries()) return 0;
    wsi::BindCore(t, Lookup);
    wsi::ClearFlags(t);
    wsi::SetVersionFlags(t, 1, 0);
    // Asked by name rather than through their slots, which only their flags would bind.
    const auto arb = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
        Lookup("wglGetExtensionsStringARB"));
    const auto ext = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(
        Lookup("wglGetExtensionsStringEXT"));
    const char* list = device && arb ? arb(device) : nullptr;
    if (!list && ext) list = ext();
    wsi::MarkExtensions(t, list);
    wsi::BindExtensions(t, Lookup);
    return list ? 1 : 0;
}

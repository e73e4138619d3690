// The child process of the fake-library tests: runs BindGLEntryPoints once against whatever
// libGL.so.1 the loader finds, then writes what the binding left behind to the report file
// named by its one argument:
//   result N / version MAJOR MINOR / query N / handle 0|1 / proc 0|1 / loaded 0|1
//   flag NAME VALUE   for every flag
//   slot NAME 0x...   for every bound slot
// Flags start at 7, ContextVersion at 7.7 and ExtensionQueryMajor at 9, so that the parent can
// tell what the binding wrote from what it left alone.
#include "gl_binding_internal.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

using namespace gl_binding_internal;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (const gltables::Flag& f : gltables::Flags) *f.value = 7;
    ContextVersion = {7, 7};
    ExtensionQueryMajor = 9;

    const int result = BindGLEntryPoints();

    // Nothing else in this process opens libGL: if it is still loaded, the binding kept it.
    void* still = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (still) dlclose(still);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 3;
    std::fprintf(out, "result %d\nversion %d %d\nquery %d\nhandle %d\nproc %d\nloaded %d\n", result,
                 ContextVersion.Major, ContextVersion.Minor, ExtensionQueryMajor,
                 GLLibraryHandle != nullptr, ProcAddressFunction != nullptr, still != nullptr);
    for (const gltables::Flag& f : gltables::Flags)
        std::fprintf(out, "flag %s %d\n", f.name, *f.value);
    for (int i = 0; i < gltables::SlotCount; ++i) {
        void* value;
        std::memcpy(&value, gltables::SlotAddresses[i], sizeof value);
        if (value) std::fprintf(out, "slot %s %p\n", gltables::SlotNames[i], value);
    }
    return std::fclose(out) == 0 ? 0 : 3;
}

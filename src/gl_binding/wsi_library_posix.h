// The POSIX window-system bindings' library (GLX, EGL): opened at run time and kept open once
// bound, as the program may link no GL at all. Internal to the bindings.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace wsi {

struct PosixLibrary {
    void* handle = nullptr;
    void* (*procAddress)(const char* name) = nullptr;
};

// The first of files that opens, and its getProcAddress: false when neither is there.
inline bool OpenPosixLibrary(PosixLibrary* library, std::initializer_list<const char*> files,
                             const char* getProcAddress) {
    for (const char* file : files) {
        if (!library->handle) library->handle = dlopen(file, RTLD_NOW | RTLD_GLOBAL);
    }
    if (!library->handle) return false;
    library->procAddress =
        reinterpret_cast<void* (*)(const char*)>(dlsym(library->handle, getProcAddress));
    return library->procAddress != nullptr;
}

// The library's getProcAddress answer, else its export of that name.
inline void* FindInPosixLibrary(const PosixLibrary& library, const char* name) {
    void* address = library.procAddress(name);
    return address ? address : dlsym(library.handle, name);
}

}  // namespace wsi

// Preloaded into the sanitizer build's tests: keeps Mesa's driver mapped until the process ends.
//
// Mesa dlcloses its DRI driver when the display closes, which happens before LeakSanitizer scans
// the heap at exit. The driver's globals then no longer count as roots and its frames print as
// "<unknown module>", so its own allocations look like leaks that no suppression can name.
// Marking the driver RTLD_NODELETE before the real dlclose keeps the reference counting intact
// and leaves the mapping (and its symbols) in place. Nothing else is kept: a library of ours that
// is closed still goes away.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

using DlcloseFn = int (*)(void*);

// The name of a Mesa driver loaded through this handle, or null.
const char* MesaDriverPath(void* handle)
{
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return nullptr;
    return std::strstr(map->l_name, "/dri/") ? map->l_name : nullptr;
}

}  // namespace

extern "C" int dlclose(void* handle)
{
    // The next definition is ASan's interceptor, which then calls the C library's.
    static DlcloseFn next = reinterpret_cast<DlcloseFn>(dlsym(RTLD_NEXT, "dlclose"));
    if (const char* driver = MesaDriverPath(handle))
        dlopen(driver, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return next(handle);
}

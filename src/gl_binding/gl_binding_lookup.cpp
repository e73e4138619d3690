// The bindings through a caller's lookup: the same steps as BindGLEntryPoints, with no library
// opened. Each walks its own API's versions, extension list and groups, so it writes only
// those flags and leaves the other APIs' flags and slots as they were.
#include "gl_binding_internal.h"

int BindGLEntryPointsWithLookup(EntryPointLookup lookup) {
    return BindContext(gldata::DesktopApi, lookup);
}

int BindGLES1EntryPointsWithLookup(EntryPointLookup lookup) {
    return BindContext(gldata::GLES1Api, lookup);
}

int BindGLES2EntryPointsWithLookup(EntryPointLookup lookup) {
    return BindContext(gldata::GLES2Api, lookup);
}

// Preloaded into the demo by soak_demo.py --heap-probe: writes what malloc holds for live blocks
// (mallinfo2's arena bytes in use plus its mmapped blocks) to $HEAP_PROBE_FILE five times a
// second, so that the soak can tell memory in use from resident pages nobody uses any more.
//
// When $HEAP_PROBE_FILE.trim appears, the probe first hands malloc's free pages back to the
// system (malloc_trim), then removes that file: the resident size read after that counts what
// the process holds, not the holes that freed blocks leave in the heap.
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void* WriteLiveBytes(void* arg) {
    const std::string path = static_cast<const char*>(arg);
    const std::string temporary = path + ".tmp";
    const std::string trim_request = path + ".trim";
    for (;;) {
        const bool trim = access(trim_request.c_str(), F_OK) == 0;
        if (trim) malloc_trim(0);
        const struct mallinfo2 info = mallinfo2();
        if (std::FILE* f = std::fopen(temporary.c_str(), "w")) {
            std::fprintf(f, "%zu\n", info.uordblks + info.hblkhd);
            std::fclose(f);
            std::rename(temporary.c_str(), path.c_str());  // never read half-written
        }
        if (trim) std::remove(trim_request.c_str());  // after the figures, which the soak reads next
        usleep(trim ? 0 : 50000);
    }
    return nullptr;
}

[[gnu::constructor]] void StartProbe() {
    if (const char* path = std::getenv("HEAP_PROBE_FILE")) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, WriteLiveBytes, const_cast<char*>(path)) == 0)
            pthread_detach(thread);
    }
}

}  // namespace

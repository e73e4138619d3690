// Preloaded into the demo by the soak's own test: keeps a block on every frame that it never
// frees, as a demo that forgot one per frame would. The soak must fail on it; otherwise its
// bound, or the trim before each sample, would be hiding leaks.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t LeakPerFrame = 64 * 1024;  // under the mmap threshold: heap memory
void* volatile LastLeak;                         // the block escapes, so it is really made

}  // namespace

extern "C" void glutSwapBuffers() {
    using Swap = void (*)();
    static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    void* block = std::malloc(LeakPerFrame);
    if (block) std::memset(block, 0x5a, LeakPerFrame);  // touched, hence resident
    LastLeak = block;
    next();
}

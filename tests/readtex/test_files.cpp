#include "test_files.h"

#include "sgi_writer.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

WorkingDirectory::WorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void FillTestPattern(SgiImage& image, std::uint32_t seed, std::size_t stretch) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < image.planes.size(); i++) {
        state = state * 1664525u + 1013904223u;
        const std::size_t part = i / stretch;
        const std::uint8_t value = part % 3 == 0 ? std::uint8_t(seed + part) : std::uint8_t(state >> 24);
        // Two-byte values get a low byte of their own, unlike the high byte, so that a reader
        // taking the wrong byte of the word shows.
        image.planes[i] = image.bytesPerValue == 2 ? std::uint16_t(value << 8 | (value * 131 + 7) % 256)
                                                   : value;
    }
}

std::size_t OpenFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

// Two habits of malloc would let allocations succeed under a cap on the address space: it
// retries a failed one in the arenas of other threads, whose heaps are address space reserved
// already (there are some after a decode on several threads), and once blocks of a size have
// been freed it serves that size from its heap. One arena and a fixed threshold for the whole
// test program make every large block a new mapping.
[[maybe_unused]] const bool kMallocFixed = mallopt(M_ARENA_MAX, 1) && mallopt(M_MMAP_THRESHOLD, 128 * 1024);

}  // namespace

// GCC names the sanitizers by macros, clang only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define READTEX_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define READTEX_TEST_SANITIZED 1
#endif

bool CanCapAddressSpace() {
#ifdef READTEX_TEST_SANITIZED
    return false;
#else
    return !RUNNING_ON_VALGRIND;
#endif
}

std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kilobytes = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kilobytes;
            break;
        }
        status.ignore(1 << 20, '\n');
    }
    return kilobytes * 1024;
}

#include "test_files.h"

#include "sgi_writer.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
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

#ifdef _WIN32
std::size_t OpenFileCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

std::size_t ThreadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    std::size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    CloseHandle(snapshot);
    return count;
}

unsigned ProcessorsHere() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    unsigned count = 0;
    for (; process; process &= process - 1) count++;
    return count;
}

// The process's set, which the reader asks for on Windows.
Pinned::Pinned(unsigned count) {
    static_assert(sizeof previous_ >= sizeof(DWORD_PTR));
    DWORD_PTR process = 0, system = 0, pinned = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    std::memcpy(previous_, &process, sizeof process);
    for (DWORD_PTR left = process; left && count; left &= left - 1, count--) pinned |= left & -left;
    SetProcessAffinityMask(GetCurrentProcess(), pinned);
}

Pinned::~Pinned() {
    DWORD_PTR process;
    std::memcpy(&process, previous_, sizeof process);
    SetProcessAffinityMask(GetCurrentProcess(), process);
}

std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}
#else
std::size_t OpenFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count++;
    return count;
}

unsigned ProcessorsHere() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return unsigned(CPU_COUNT(&set));
}

// The calling thread's set, which the reader asks for.
Pinned::Pinned(unsigned count) {
    static_assert(sizeof previous_ >= sizeof(cpu_set_t));
    cpu_set_t previous;
    sched_getaffinity(0, sizeof previous, &previous);
    std::memcpy(previous_, &previous, sizeof previous);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (unsigned cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; cpu++) {
        if (CPU_ISSET(cpu, &previous)) {
            CPU_SET(cpu, &pinned);
            taken++;
        }
    }
    sched_setaffinity(0, sizeof pinned, &pinned);
}

Pinned::~Pinned() {
    cpu_set_t previous;
    std::memcpy(&previous, previous_, sizeof previous);
    sched_setaffinity(0, sizeof previous, &previous);
}

std::string ProgramPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#ifndef _WIN32
namespace {

// Two habits of malloc would let allocations succeed under a cap on the address space: it
// retries a failed one in the arenas of other threads, whose heaps are address space reserved
// already (there are some after a decode on several threads), and once blocks of a size have
// been freed it serves that size from its heap. One arena and a fixed threshold for the whole
// test program make every large block a new mapping.
[[maybe_unused]] const bool kMallocFixed = mallopt(M_ARENA_MAX, 1) && mallopt(M_MMAP_THRESHOLD, 128 * 1024);

}  // namespace
#endif

// GCC names the sanitizers by macros, clang only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define READTEX_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define READTEX_TEST_SANITIZED 1
#endif

// Windows has no cap on a process's address space (RLIMIT_AS).
bool CanCapAddressSpace() {
#if defined(READTEX_TEST_SANITIZED) || defined(_WIN32)
    return false;
#else
    return !RUNNING_ON_VALGRIND;
#endif
}

bool RunsAtFullSpeed() {
#if defined(READTEX_TEST_SANITIZED)
    return false;
#elif defined(_WIN32)
    return true;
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

#ifdef _WIN32
void CapAddressSpace(std::size_t) {}
void UncapAddressSpace() {}
#else
namespace {
rlimit gUncapped;
}  // namespace

void CapAddressSpace(std::size_t bytes) {
    getrlimit(RLIMIT_AS, &gUncapped);
    rlimit capped = gUncapped;
    capped.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
}

void UncapAddressSpace() {
    setrlimit(RLIMIT_AS, &gUncapped);
}
#endif

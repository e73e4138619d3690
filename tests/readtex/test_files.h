// Helpers the reader's tests share: fixture files, the working directory, address-space checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"

// Changes the working directory for the scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous_;
};

// A deterministic picture: a flat stretch of `stretch` values, then two stretches of noise, and
// so on through the planes, so that runs and literals both appear (and get split when longer
// than a packet holds). Images of two bytes per value get the same high bytes, with low bytes
// that differ from them.
struct SgiImage;
void FillTestPattern(SgiImage& image, std::uint32_t seed, std::size_t stretch = 37);

// Descriptors this process has open (on Windows, handles): what a load leaves open shows as a
// difference.
std::size_t OpenFileCount();

// The threads of this process.
std::size_t ThreadCount();

// The processors this process may run on.
unsigned ProcessorsHere();

// Pins the process to the first `count` processors it may run on, for the scope.
class Pinned {
public:
    explicit Pinned(unsigned count);
    ~Pinned();
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    unsigned char previous_[128];  // the system's record of the processors allowed before
};

// The running test program, as a path.
std::string ProgramPath();

// Whether capping the address space (RLIMIT_AS) can provoke allocation failures here: not under
// a sanitizer's shadow memory or valgrind's bookkeeping, which live in the same address space.
bool CanCapAddressSpace();

// Whether the program runs uninstrumented (no sanitizer, no valgrind): tests that push gigabytes
// through the codec run only then.
bool RunsAtFullSpeed();

// The address space this process has mapped (VmSize), in bytes.
std::size_t AddressSpaceInUse();

// Caps the address space at `bytes` until the next UncapAddressSpace (only where
// CanCapAddressSpace says it can be).
void CapAddressSpace(std::size_t bytes);
void UncapAddressSpace();

// What `action` writes to standard error.
inline std::string StderrOf(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// The one-byte value a reader gives for a stored value: two-byte values are scaled to the
// nearest byte, as ImageMagick reduces them.
inline unsigned ByteOf(unsigned value, unsigned bytesPerValue) {
    return bytesPerValue == 2 ? unsigned(value * 255.0 / 65535.0 + 0.5) : value;
}

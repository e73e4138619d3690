// The reader's system calls on files and memory, for POSIX systems: the rest of the reader
// reaches the system only through these (readtex_internal.h), and the two its threads need.
#include "readtex_internal.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace readtex_internal {

namespace {

// Both directions start from a descriptor. Reading opens a path, has fstat confirm a regular file,
// then takes bytes by offset or wraps the descriptor in a stream. Writing fills a temporary file
// beside the target by offset and renames it over the target at the end, or unlinks it on failure.
// Calls on the read side leave their reason in errno, while the write side hands it back through
// the error pointer.
const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

}  // namespace

int OpenFileForReading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool RegularFileSize(int fd, std::uint64_t* size, const char** kind) {
    struct stat info;
    *kind = nullptr;
    if (fstat(fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        *kind = KindOfFile(info.st_mode);
        return false;
    }
    *size = std::uint64_t(info.st_size);
    return true;
}

// A short count means end of file or a failed read, which the caller cannot tell apart: asked for
// 100 bytes with 60 left, it returns 60.
std::size_t ReadFileAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd, static_cast<char*>(into) + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

// On success the stream owns the descriptor, and fclose closes it; on null the descriptor is still
// the caller's to close.
std::FILE* StreamOfFile(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fdopen(fd, "rb");
}

void CloseFile(int fd) {
    close(fd);
}

int OpenReplacement(const char* path, char* temporary, std::size_t capacity, int* error) {
    const char* slash = std::strrchr(path, '/');
    // The slash counts as part of the folder: "a/b.tex" gives 2 and the temporary
    // "a/.b.tex.XXXXXX". Staying in that folder keeps the later rename within one directory.
    const std::size_t folder = slash ? std::size_t(slash + 1 - path) : 0;
    const char* name = path + folder;
    // ".NAME.XXXXXX" beside it, or ".readtex.XXXXXX" where that would be too long a name.
    const bool fits = std::strlen(name) + 8 <= NAME_MAX;
    // snprintf returns the length without the NUL, so a result equal to capacity is already cut
    // short.
    if (std::size_t(std::snprintf(temporary, capacity, "%.*s.%s.XXXXXX", int(folder), path,
                                  fits ? name : "readtex")) >= capacity) {
        *error = ENAMETOOLONG;
        return -1;
    }
    // mkostemp writes the chosen name over the X's and creates the file for its owner only, hence
    // the fchmod in FinishReplacement.
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) *error = errno;
    return fd;
}

bool WriteFileAt(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset, int* error) {
    for (std::size_t done = 0; done < count;) {
        const ssize_t put = pwrite(fd, bytes + done, count - done, off_t(offset + done));
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so EIO stands in for it.
        if (put <= 0) {
            *error = put == 0 ? EIO : errno;
            return false;
        }
        done += std::size_t(put);
    }
    return true;
}

bool StreamDescriptor(std::FILE* stream, int* fd, std::uint64_t* offset, int* error) {
    // Bytes still in the stdio buffer would be missing from the offset lseek reports, so they go
    // out first.
    if (std::fflush(stream) != 0) {
        *error = errno;
        return false;
    }
    *fd = fileno(stream);
    const off_t at = lseek(*fd, 0, SEEK_CUR);
    if (at < 0) {
        *error = errno;
        return false;
    }
    *offset = std::uint64_t(at);
    return true;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset, int* error) {
    if (fseeko(stream, off_t(offset), SEEK_SET) == 0) return true;
    *error = errno;
    return false;
}

bool FinishReplacement(int fd, const char* temporary, const char* path, int* error) {
    struct stat old;
    mode_t mode;
    if (stat(path, &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once; 022 gives mode
        // 0644.
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    bool ok = fchmod(fd, mode) == 0;
    if (!ok) *error = errno;
    // The descriptor is closed even after a failed fchmod, and the first error is the one kept.
    if (close(fd) != 0 && ok) {
        ok = false;
        *error = errno;
    }
    if (ok && rename(temporary, path) != 0) {
        ok = false;
        *error = errno;
    }
    return ok;
}

void AbandonReplacement(int fd, const char* temporary) {
    if (fd >= 0) close(fd);
    unlink(temporary);
}

void SupplyPages(void* bytes, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
    // Only whole pages inside the buffer; a kernel without it (before 5.14) just says no.
    const std::uintptr_t page = 4096, start = (std::uintptr_t(bytes) + page - 1) & ~(page - 1);
    // Start rounds up and end rounds down: 0x3000 bytes at 0x1234 give 0x2000 to 0x4000, two
    // pages. A buffer inside one page gives end below start and is skipped.
    const std::uintptr_t end = (std::uintptr_t(bytes) + count) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)bytes;
    (void)count;
#endif
}

bool BesideProgram(const char* name, char* path, std::size_t capacity) {
    // readlink adds no NUL, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, capacity - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(name) >= capacity) return false;
    std::strcpy(slash + 1, name);
    return true;
}

unsigned ProcessorsAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

void WithSignalsBlocked(void (*start)(void*), void* context) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    start(context);
    // New threads inherit the mask of their creator; restoring the saved one keeps blocked
    // whatever the caller had blocked before.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace readtex_internal

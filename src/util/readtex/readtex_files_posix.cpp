// The reader's calls on a POSIX system.
#include "readtex_files.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace readtex_internal {

static_assert(kPathBytes == PATH_MAX, "a path as long as the system takes");

// Without O_NONBLOCK, opening a FIFO would wait for a writer for ever.
int OpenForReading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool DescribeFile(int fd, FileKind* kind, std::uint64_t* size) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    const mode_t mode = info.st_mode;
    *kind = S_ISREG(mode)    ? FileKind::Regular
            : S_ISDIR(mode)  ? FileKind::Directory
            : S_ISFIFO(mode) ? FileKind::Fifo
            : S_ISCHR(mode)  ? FileKind::CharacterDevice
            : S_ISBLK(mode)  ? FileKind::BlockDevice
            : S_ISSOCK(mode) ? FileKind::Socket
                             : FileKind::Other;
    *size = std::uint64_t(info.st_size);
    if (*kind == FileKind::Regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

std::size_t ReadAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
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

void CloseFile(int fd) {
    close(fd);
}

bool BesideProgram(const char* name, char* path) {
    const ssize_t length = readlink("/proc/self/exe", path, kPathBytes - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(name) >= kPathBytes) return false;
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
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace readtex_internal

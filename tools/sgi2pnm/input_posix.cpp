// The converters' input on POSIX systems.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void PrepareArguments(int*, char***) {}

bool StandardInputIsFileFromStart(bool* fromStart) {
    struct stat info;
    // Only a failed fstat returns false; a pipe or a file already partly read returns true with
    // *fromStart false.
    if (fstat(STDIN_FILENO, &info) != 0) return false;
    *fromStart = S_ISREG(info.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0;
    return true;
}

int DuplicateStandardInput() {
    // 3 is the lowest number fcntl may pick, so the copy can't land on a standard stream that was
    // closed.
    return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
}

long long ReadStandardInput(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(STDIN_FILENO, into + done, count - done);
        // A signal arrived before any byte was read, so the same request is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return (long long)done;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, and callers report the failure through it.
        if (done == 0) errno = EIO;
        if (done <= 0) return false;
        bytes += done;
        count -= std::size_t(done);
    }
    return true;
}

void CloseInput(int fd) {
    close(fd);
}

// sgi2pnm IN.rgb OUT.pnm: an SGI image as a binary PGM (P5) or PPM (P6), decoded by the
// project's reader. Any viewer or netpbm tool takes the result.
//
// One channel becomes PGM; two channels (grey and alpha) become the PGM of the grey channel;
// three or more become PPM of the first three. PNM has no alpha: it is dropped, as ImageMagick
// and netpbm do, so the output is byte for byte theirs. Values of two bytes keep their high
// byte. PNM runs top to bottom while SGI stores the bottom row first, so rows are decoded from
// the top down, a few at a time: memory stays a few rows whatever the image's size.
//
// Only IN itself is read, never a file of the same name in the working directory. OUT may be
// "-" for standard output. A regular OUT is written beside itself under a temporary name and
// renamed over OUT at the end, so that a failed conversion (an image that turns out corrupt, a
// full disk) leaves OUT as it was and no partial file behind; OUT may even be IN.
// Exit status: 0 on success, 1 when the image cannot be read or the output not written,
// 2 on a usage error.
#include "readtex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBatchBytes = std::size_t(256) << 10;  // rows per write: a few hundred KB

// The temporary output, removed if the conversion dies of a signal halfway.
char TemporaryPath[PATH_MAX + 16];

void RemoveTemporaryAndDie(int signal) {
    if (TemporaryPath[0]) unlink(TemporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Writes every byte, resuming after short writes (pipes, signals).
bool WriteAll(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done == 0) errno = EIO;
        if (done <= 0) return false;
        bytes += done;
        count -= std::size_t(done);
    }
    return true;
}

enum class Outcome { Done, ReadFailed, WriteFailed };

// The PNM of `raw`, top row first, on `fd`.
Outcome WritePnm(RawImage* raw, int fd) {
    const unsigned pixelSize = raw->channels >= 3 ? 3 : 1;
    const std::size_t rowBytes = std::size_t(raw->sizeX) * pixelSize;
    char header[64];
    const int headerBytes = std::snprintf(header, sizeof header, "P%c\n%u %u\n255\n",
                                          pixelSize == 3 ? '6' : '5', unsigned(raw->sizeX),
                                          unsigned(raw->sizeY));
    if (!WriteAll(fd, reinterpret_cast<const unsigned char*>(header), std::size_t(headerBytes)))
        return Outcome::WriteFailed;

    const std::size_t rowsPerBatch = std::max<std::size_t>(1, kBatchBytes / rowBytes);
    std::vector<unsigned char> batch(rowsPerBatch * rowBytes);
    for (unsigned top = raw->sizeY; top > 0;) {
        std::size_t filled = 0;
        for (; filled < rowsPerBatch && top > 0; ++filled) {
            if (!RawImageGetPixelRow(raw, batch.data() + filled * rowBytes, --top, pixelSize))
                return Outcome::ReadFailed;
        }
        if (!WriteAll(fd, batch.data(), filled * rowBytes)) return Outcome::WriteFailed;
    }
    return Outcome::Done;
}

// Where a regular output goes: the file a symbolic link points to is replaced, not the link.
std::string FinalPath(const char* outPath) {
    char resolved[PATH_MAX];
    struct stat info;
    if (lstat(outPath, &info) == 0 && S_ISLNK(info.st_mode) && realpath(outPath, resolved))
        return resolved;
    return outPath;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int Convert(RawImage* raw, const char* outPath) {
    if (std::strcmp(outPath, "-") == 0) {
        const Outcome outcome = WritePnm(raw, STDOUT_FILENO);
        if (outcome == Outcome::WriteFailed) std::perror("sgi2pnm: standard output");
        return outcome == Outcome::Done ? 0 : 1;
    }

    // Devices and FIFOs (/dev/null, a pipe) are written as they are: they cannot be renamed over.
    struct stat info;
    if (stat(outPath, &info) == 0 && !S_ISREG(info.st_mode)) {
        const int fd = open(outPath, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(outPath);
            return 1;
        }
        Outcome outcome = WritePnm(raw, fd);
        if (close(fd) != 0 && outcome == Outcome::Done) outcome = Outcome::WriteFailed;
        if (outcome == Outcome::WriteFailed) std::perror(outPath);
        return outcome == Outcome::Done ? 0 : 1;
    }

    const std::string target = FinalPath(outPath);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = folder + "." + name + ".XXXXXX";
    if (pattern.size() >= sizeof TemporaryPath) {
        errno = ENAMETOOLONG;
        std::perror(outPath);
        return 1;
    }
    std::memcpy(TemporaryPath, pattern.c_str(), pattern.size() + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, RemoveTemporaryAndDie);
    const int fd = mkostemp(TemporaryPath, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        TemporaryPath[0] = 0;
        std::fprintf(stderr, "%s: cannot write beside it: %s\n", outPath, std::strerror(error));
        return 1;
    }
    // A replaced file keeps its permissions; a new one gets those of any new file.
    struct stat old;
    fchmod(fd, stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : NewFileMode());

    Outcome outcome = WritePnm(raw, fd);
    int error = errno;
    if (close(fd) != 0 && outcome == Outcome::Done) {
        outcome = Outcome::WriteFailed;
        error = errno;
    }
    if (outcome == Outcome::Done && rename(TemporaryPath, target.c_str()) != 0) {
        outcome = Outcome::WriteFailed;
        error = errno;
    }
    if (outcome != Outcome::Done) unlink(TemporaryPath);
    TemporaryPath[0] = 0;
    if (outcome == Outcome::WriteFailed) {
        std::fprintf(stderr, "%s: %s\n", outPath, std::strerror(error));
    }
    return outcome == Outcome::Done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sgi2pnm IN.rgb OUT.pnm   (OUT may be - for stdout)\n");
        return 2;
    }
    const char* inPath = argv[1];
    RawImage* raw = RawImageOpenExact(inPath);  // prints its own message on failure
    if (!raw) return 1;
    int status = 1;
    if (raw->channels == 0) {
        std::fprintf(stderr, "%s: empty SGI image: it has no channel\n", inPath);
    } else if (raw->sizeX == 0 || raw->sizeY == 0) {
        std::fprintf(stderr, "%s: empty SGI image: %u x %u pixels, nothing to convert\n", inPath,
                     unsigned(raw->sizeX), unsigned(raw->sizeY));
    } else {
        status = Convert(raw, argv[2]);
    }
    RawImageRelease(raw);
    return status;
}

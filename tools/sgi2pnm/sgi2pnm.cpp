// sgi2pnm IN.rgb OUT.ppm: an SGI image (3 or 4 channels, verbatim or run-length encoded) as a
// binary PPM (P6), decoded by the project's reader. Any viewer or netpbm tool takes the result.
//
// PPM runs top to bottom while SGI stores the bottom row first, so rows are written in reverse.
// PPM has no alpha: a fourth channel is dropped, as ImageMagick and netpbm do when they write
// PPM, so the output is byte for byte theirs. Images of 1 or 2 channels are refused rather than
// written with made-up colour channels. OUT may be "-" for standard output.
// Exit status: 0 on success, 1 when the image cannot be read or the output not written,
// 2 on a usage error.
#include "readtex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int RowsPerWrite = 64;  // a few hundred KB per system call at the usual widths

// Writes every byte the iovecs describe, resuming after short writes (pipes, signals).
bool WriteAll(int fd, iovec* iov, int count) {
    while (count > 0) {
        ssize_t done = writev(fd, iov, count);
        if (done < 0 && errno == EINTR) continue;
        if (done == 0) errno = EIO;
        if (done <= 0) return false;
        while (count > 0 && std::size_t(done) >= iov->iov_len) {
            done -= ssize_t(iov->iov_len);
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= std::size_t(done);
        }
    }
    return true;
}

// RGB rows go out straight from the decoded image; RGBA rows are packed to RGB first.
bool WritePpm(int fd, const LoadedImage* image) {
    const std::size_t width = image->width;
    const std::size_t rowBytes = width * 3;
    const bool hasAlpha = image->components >= 4;
    char header[64];
    const int headerBytes =
        std::snprintf(header, sizeof header, "P6\n%zu %d\n255\n", width, image->height);
    iovec headerVec = {header, std::size_t(headerBytes)};
    if (!WriteAll(fd, &headerVec, 1)) return false;

    std::vector<unsigned char> packed(hasAlpha ? rowBytes * RowsPerWrite : 0);
    iovec rows[RowsPerWrite];
    for (int top = image->height - 1; top >= 0; top -= RowsPerWrite) {
        int count = 0;
        for (int y = top; y >= 0 && count < RowsPerWrite; --y, ++count) {
            unsigned char* row = image->pixels + std::size_t(y) * width * (hasAlpha ? 4 : 3);
            if (hasAlpha && width > 0) {
                // Four bytes copied per pixel, the fourth overwritten by the next pixel's red:
                // one load and one store instead of three of each. The last pixel copies three.
                unsigned char* to = &packed[count * rowBytes];
                for (std::size_t x = 0; x + 1 < width; ++x, to += 3, row += 4) std::memcpy(to, row, 4);
                std::memcpy(to, row, 3);
                row = &packed[count * rowBytes];
            }
            rows[count] = {row, rowBytes};
        }
        if (!WriteAll(fd, rows, count)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sgi2pnm IN.rgb OUT.ppm   (OUT may be - for stdout)\n");
        return 2;
    }
    const char* inPath = argv[1];
    const char* outPath = argv[2];
    LoadedImage* image = ReadImageFile(inPath);  // prints its own message on failure
    if (!image) return 1;
    int status = 0;
    if (image->components < 3) {
        std::fprintf(stderr, "sgi2pnm: %s has %d channel(s); only 3 or 4 convert to PPM\n",
                     inPath, image->components);
        status = 1;
    } else {
        const bool toStdout = std::strcmp(outPath, "-") == 0;
        const int fd = toStdout ? STDOUT_FILENO : open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) {
            std::perror(outPath);
            status = 1;
        } else {
            // Only a regular file of ours is removed after a failed write, never /dev/null.
            struct stat info;
            const bool regular = !toStdout && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
            bool written = WritePpm(fd, image);
            int error = written ? 0 : errno;
            if (!toStdout && close(fd) != 0 && written) {
                written = false;
                error = errno;
            }
            if (!written) {
                errno = error;
                std::perror(outPath);
                if (regular) std::remove(outPath);  // no truncated picture left behind
                status = 1;
            }
        }
    }
    std::free(image->pixels);
    std::free(image);
    return status;
}

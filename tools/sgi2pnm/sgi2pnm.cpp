// sgi2pnm IN.rgb OUT.pnm: an SGI image as a binary PGM (P5) or PPM (P6), decoded by the
// project's reader. Any viewer or netpbm tool takes the result.
//
// One channel becomes PGM; two channels (grey and alpha) become the PGM of the grey channel;
// three or more become PPM of the first three. PNM has no alpha: it is dropped, as ImageMagick
// and netpbm do. Files of one byte per value give maxval 255, files of two bytes maxval 65535
// with every value whole, byte for byte as netpbm's sgitopnm writes them. PNM runs top to bottom
// while SGI stores the bottom row first, so rows are decoded from the top down, a few at a time:
// memory stays a few rows whatever the image's size.
//
// Only IN itself is read, never a file of the same name in the working directory. IN may be
// "-" for standard input, which is held in a temporary file first (the reader needs to seek),
// for images of at most kHeldPixelLimit pixels.
//
// OUT may be "-" for standard output; "/dev/stdout", "/dev/stderr", "/dev/stdin", "/dev/fd/N"
// and "/proc/self/fd/N" are the caller's descriptors too. These, devices and FIFOs are written
// in place, from where the descriptor stands (so ">> log" appends). A regular OUT is never
// replaced by another file: the image is decoded into a temporary file first, so that a corrupt
// image or a full disk leaves OUT as it was, and only then renamed to OUT when OUT is new, or
// copied over it when it exists, which keeps its inode, owner, links and mode, as `cp` does.
// What `cp` refuses is refused before anything is decoded: an OUT that may not be written, a
// symbolic link loop, a dangling symbolic link. OUT may even be IN.
//
// The temporary file sits beside OUT (or, for an existing OUT in a folder that takes no new
// file, in $TMPDIR or /tmp) and is removed on failure and on every terminating signal that can
// be caught and that the caller did not ignore. SIGKILL cannot be caught: it leaves the file
// behind, named ".OUT.XXXXXX" (or ".sgi2pnm.XXXXXX" for a long name).
//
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: sgi2pnm IN.rgb OUT.pnm\n"
    "Converts an SGI image to a binary PGM or PPM; values of two bytes stay 16-bit.\n"
    "IN may be - for standard input, OUT - for standard output.\n";

constexpr std::size_t kBatchBytes = std::size_t(256) << 10;  // rows per write: a few hundred KB

// Standard input is held whole: at most this many pixels (the limit of the reader's in-memory
// loaders, Pillow's).
constexpr std::uint64_t kHeldPixelLimit = kReadtexDefaultPixelLimit;

constexpr char kStandardInput[] = "sgi2pnm: standard input";
constexpr char kStandardOutput[] = "sgi2pnm: standard output";

// ---------------------------------------------------------------------------------------------
// The temporary output and the signals that must not leave it behind.

char TemporaryPath[PATH_MAX + 32];
sigset_t Caught;  // the signals whose handler removes it

void RemoveTemporaryAndDie(int signal) {
    if (TemporaryPath[0]) unlink(TemporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered as the handler returns
}

// Every signal whose default ends the process, but SIGKILL and SIGSTOP. One already ignored, or
// handled by a runtime (a sanitizer's), is left as it is.
void CatchTerminatingSignals() {
    static constexpr int kTerminating[] = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
        SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
        SIGVTALRM, SIGPROF, SIGIO, SIGPWR,    SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
    std::vector<int> signals(std::begin(kTerminating), std::end(kTerminating));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    sigemptyset(&Caught);
    for (int s : signals) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        if (sigaction(s, &action, nullptr) == 0) sigaddset(&Caught, s);
    }
}

// Holds the caught signals off while TemporaryPath and the file it names disagree.
struct SignalsHeld {
    SignalsHeld() { sigprocmask(SIG_BLOCK, &Caught, &before); }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

// A new temporary file "<folder>.<name>.XXXXXX" (or ".sgi2pnm.XXXXXX" where the name would pass
// NAME_MAX), mode 0600, named in TemporaryPath. -1 with errno when it cannot be made.
int MakeTemporary(const std::string& folder, const std::string& name) {
    const std::string base = name.size() + 8 <= NAME_MAX ? "." + name : std::string(".sgi2pnm");
    const std::string pattern = folder + base + ".XXXXXX";
    if (pattern.size() >= sizeof TemporaryPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalsHeld held;
    std::memcpy(TemporaryPath, pattern.c_str(), pattern.size() + 1);
    const int fd = mkostemp(TemporaryPath, O_CLOEXEC);
    if (fd < 0) TemporaryPath[0] = 0;
    return fd;
}

void RemoveTemporary() {
    SignalsHeld held;
    if (TemporaryPath[0]) unlink(TemporaryPath);
    TemporaryPath[0] = 0;
}

// ---------------------------------------------------------------------------------------------
// Descriptors.

// Whether fds 0 to 2 were closed when the program started (bit fd).
unsigned ClosedAtStart = 0;

// A standard stream the caller closed gets /dev/null, so that no file the program opens takes
// its number, where "/dev/stdout" or a library's message would find it.
void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        ClosedAtStart |= 1u << fd;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The caller's descriptor that `path` names ("-" is standard output), or -1 for a file.
int NamedDescriptor(const char* path) {
    if (std::strcmp(path, "-") == 0 || std::strcmp(path, "/dev/stdout") == 0) return 1;
    if (std::strcmp(path, "/dev/stderr") == 0) return 2;
    if (std::strcmp(path, "/dev/stdin") == 0) return 0;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (std::strncmp(path, prefix, length) != 0) continue;
        const char* digits = path + length;
        if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 9)
            return -1;
        return std::atoi(digits);
    }
    return -1;
}

// A copy of the caller's descriptor `fd`, taken before the program opens anything, or -1 with
// errno EBADF when the caller has none of that number.
int CallersDescriptor(int fd) {
    if (fd <= 2 && (ClosedAtStart & (1u << fd))) {
        errno = EBADF;
        return -1;
    }
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

bool SameFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

void SayError(const char* name, int error) {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}

// ---------------------------------------------------------------------------------------------
// Standard input.

// A temporary file that no name reaches, in $TMPDIR or /tmp.
int MakeHiddenFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = folder + "/.sgi2pnm-input.XXXXXX";
    SignalsHeld held;
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

// Reads up to `count` bytes of standard input; -1 on a read error.
long long ReadInput(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(STDIN_FILENO, into + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return (long long)done;
}

// The reader of standard input: the file itself when it is one read from its start, else a
// held copy of what the header says the image can take.
RawImage* OpenStandardInput() {
    if (ClosedAtStart & 1u) {
        SayError(kStandardInput, EBADF);
        return nullptr;
    }
    struct stat info;
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0)
        return RawImageOpenDescriptor(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3), kStandardInput);

    std::vector<unsigned char> buffer(kBatchBytes);
    const long long header = ReadInput(buffer.data(), 12);
    if (header < 0) {
        SayError(kStandardInput, errno);
        return nullptr;
    }
    // Rows stored at their largest: a control per value, as no encoder does.
    std::uint64_t limit = std::uint64_t(header);
    if (header == 12) {
        const auto be16 = [&](int at) { return std::uint64_t(buffer[at] << 8 | buffer[at + 1]); };
        const std::uint64_t bytes = buffer[3] == 1 ? 1 : 2, x = be16(6), y = be16(8), z = be16(10);
        if (x * y > kHeldPixelLimit) {
            std::fprintf(stderr, "%s: an image of %llu x %llu pixels, more than the %llu held from standard input\n",
                         kStandardInput, (unsigned long long)x, (unsigned long long)y,
                         (unsigned long long)kHeldPixelLimit);
            return nullptr;
        }
        limit = 512 + y * z * (8 + (2 * x + 2) * bytes);
    }
    const int fd = MakeHiddenFile();
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot hold it in a temporary file: %s\n", kStandardInput, std::strerror(errno));
        return nullptr;
    }
    std::uint64_t held = 0;
    for (long long got = header; got > 0;) {
        if (!WriteAll(fd, buffer.data(), std::size_t(got))) {
            std::fprintf(stderr, "%s: cannot hold it in a temporary file: %s\n", kStandardInput, std::strerror(errno));
            close(fd);
            return nullptr;
        }
        held += std::uint64_t(got);
        got = ReadInput(buffer.data(), std::size_t(std::min<std::uint64_t>(buffer.size(), limit - held)));
        if (got < 0) {
            SayError(kStandardInput, errno);
            close(fd);
            return nullptr;
        }
    }
    return RawImageOpenDescriptor(fd, kStandardInput);
}

// ---------------------------------------------------------------------------------------------
// The PNM.

enum class Outcome { Done, ReadFailed, WriteFailed };

// The PNM of `raw`, top row first, on `fd`.
Outcome WritePnm(RawImage* raw, int fd) {
    const unsigned samples = ReadtexColoursOf(raw->channels).colours;
    const bool wide = (raw->storage & 0xFF) == 2;
    const std::size_t width = raw->sizeX;
    const std::size_t rowBytes = width * samples * (wide ? 2 : 1);
    char header[64];
    const int headerBytes = std::snprintf(header, sizeof header, "P%c\n%u %u\n%u\n", samples == 3 ? '6' : '5',
                                          unsigned(raw->sizeX), unsigned(raw->sizeY), wide ? 65535u : 255u);
    if (!WriteAll(fd, reinterpret_cast<const unsigned char*>(header), std::size_t(headerBytes)))
        return Outcome::WriteFailed;

    const std::size_t rowsPerBatch = std::max<std::size_t>(1, kBatchBytes / rowBytes);
    std::vector<unsigned char> batch(rowsPerBatch * rowBytes);
    std::vector<unsigned char> words(wide && samples == 3 ? 2 * width : 0);
    for (unsigned top = raw->sizeY; top > 0;) {
        std::size_t filled = 0;
        for (; filled < rowsPerBatch && top > 0; ++filled) {
            unsigned char* row = batch.data() + filled * rowBytes;
            --top;
            if (!wide) {
                if (!RawImageGetPixelRow(raw, row, top, samples)) return Outcome::ReadFailed;
            } else if (samples == 1) {
                if (!RawImageGetWordRow(raw, row, top, 0)) return Outcome::ReadFailed;
            } else {
                for (unsigned z = 0; z < 3; z++) {
                    if (!RawImageGetWordRow(raw, words.data(), top, z)) return Outcome::ReadFailed;
                    for (std::size_t x = 0; x < width; x++) std::memcpy(row + 6 * x + 2 * z, &words[2 * x], 2);
                }
            }
        }
        if (!WriteAll(fd, batch.data(), filled * rowBytes)) return Outcome::WriteFailed;
    }
    return Outcome::Done;
}

// ---------------------------------------------------------------------------------------------
// Outputs.

// The PNM written straight to an open descriptor, which is closed.
int WriteInPlace(RawImage* raw, int fd, const char* name) {
    if (SameFile(fd, fileno(raw->stream))) {
        std::fprintf(stderr, "%s: is the input file, not written\n", name);
        close(fd);
        return 1;
    }
    Outcome outcome = WritePnm(raw, fd);
    int error = errno;
    if (close(fd) != 0 && outcome == Outcome::Done) {
        outcome = Outcome::WriteFailed;
        error = errno;
    }
    if (outcome == Outcome::WriteFailed) SayError(name, error);
    return outcome == Outcome::Done ? 0 : 1;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The folder part of `path`, with its slash ("" for a bare name), and the name behind it.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// `from`'s bytes over `to` from its start, and `to` cut to their length.
bool CopyOver(int from, int to) {
    std::vector<unsigned char> buffer(kBatchBytes);
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(to, buffer.data() + done, std::size_t(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = EIO;
                return false;
            }
            done += put;
        }
        at += got;
    }
    return ftruncate(to, at) == 0;
}

// Decodes into the temporary file `temp`, then puts it in place: renamed to `path` when `out` is
// -1 (a new file), else copied over `out`. Closes both.
int FinishThroughTemporary(RawImage* raw, int temp, int out, const char* path) {
    Outcome outcome = WritePnm(raw, temp);
    int error = errno;
    const char* after = "";
    if (outcome == Outcome::Done && out >= 0) {
        if (!CopyOver(temp, out)) {
            outcome = Outcome::WriteFailed;
            error = errno;
            after = " (it is left partly overwritten)";
        }
    }
    if (close(temp) != 0 && outcome == Outcome::Done) {
        outcome = Outcome::WriteFailed;
        error = errno;
    }
    if (out >= 0 && close(out) != 0 && outcome == Outcome::Done) {
        outcome = Outcome::WriteFailed;
        error = errno;
    }
    if (outcome == Outcome::Done && out < 0) {
        SignalsHeld held;
        // A file that appeared meanwhile is not replaced either.
        if (renameat2(AT_FDCWD, TemporaryPath, AT_FDCWD, path, RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL && rename(TemporaryPath, path) == 0)) {
            TemporaryPath[0] = 0;
        } else {
            outcome = Outcome::WriteFailed;
            error = errno;
        }
    }
    RemoveTemporary();
    if (outcome == Outcome::WriteFailed) std::fprintf(stderr, "%s: %s%s\n", path, std::strerror(error), after);
    return outcome == Outcome::Done ? 0 : 1;
}

int ConvertToPath(RawImage* raw, const char* outPath) {
    struct stat link;
    const bool exists = lstat(outPath, &link) == 0;
    if (!exists && errno != ENOENT) {
        std::perror(outPath);
        return 1;
    }
    struct stat info;
    if (exists && stat(outPath, &info) != 0) {
        if (errno == ENOENT) {
            std::fprintf(stderr, "%s: not writing through a dangling symbolic link\n", outPath);
        } else {
            std::perror(outPath);
        }
        return 1;
    }

    std::string folder, name;
    if (!exists) {
        SplitPath(outPath, &folder, &name);
        const int temp = MakeTemporary(folder, name);
        if (temp < 0) {
            std::fprintf(stderr, "%s: cannot write beside it: %s\n", outPath, std::strerror(errno));
            return 1;
        }
        fchmod(temp, NewFileMode());
        return FinishThroughTemporary(raw, temp, -1, outPath);
    }

    const int out = open(outPath, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        std::perror(outPath);
        return 1;
    }
    // Devices and FIFOs (/dev/null, a pipe) take the bytes as they come.
    if (!S_ISREG(info.st_mode)) return WriteInPlace(raw, out, outPath);

    char resolved[PATH_MAX];
    SplitPath(realpath(outPath, resolved) ? resolved : outPath, &folder, &name);
    int temp = MakeTemporary(folder, name);
    if (temp < 0) {
        const char* tmp = std::getenv("TMPDIR");
        temp = MakeTemporary(std::string(tmp && *tmp ? tmp : "/tmp") + "/", name);
    }
    if (temp < 0) {
        std::fprintf(stderr, "%s: cannot make a temporary file to decode into: %s\n", outPath, std::strerror(errno));
        close(out);
        return 1;
    }
    return FinishThroughTemporary(raw, temp, out, outPath);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "sgi2pnm: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* inPath = paths[0];
    const char* outPath = paths[1];
    const char* inName = std::strcmp(inPath, "-") == 0 ? kStandardInput : inPath;

    // The caller's descriptor is taken before anything is opened, so that it is never one of
    // the program's own (the input's, say).
    const int named = NamedDescriptor(outPath);
    OpenClosedStandardStreams();
    const int outFd = named >= 0 ? CallersDescriptor(named) : -1;
    const char* outName = std::strcmp(outPath, "-") == 0 ? kStandardOutput : outPath;
    if (named >= 0 && outFd < 0) {
        SayError(outName, errno);
        return 1;
    }
    CatchTerminatingSignals();

    RawImage* raw = nullptr;
    if (std::strcmp(inPath, "-") == 0) {
        raw = OpenStandardInput();
    } else {
        const int fd = open(inPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // a FIFO never waits
        if (fd < 0) {
            std::perror(inPath);
        } else {
            raw = RawImageOpenDescriptor(fd, inPath);  // prints its own message on failure
        }
    }
    int status = 1;
    if (!raw) {
        // said already
    } else if (raw->channels == 0) {
        std::fprintf(stderr, "%s: empty SGI image: it has no channel\n", inName);
    } else if (raw->sizeX == 0 || raw->sizeY == 0) {
        std::fprintf(stderr, "%s: empty SGI image: %u x %u pixels, nothing to convert\n", inName,
                     unsigned(raw->sizeX), unsigned(raw->sizeY));
    } else if (outFd >= 0) {
        status = WriteInPlace(raw, outFd, outName);
    } else {
        status = ConvertToPath(raw, outPath);
    }
    RawImageRelease(raw);
    return status;
}

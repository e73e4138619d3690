// files_posix.cpp: the output rules of files.h on POSIX systems (Linux first: renameat2,
// fallocate and O_TMPFILE are used where they exist).
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t CopyBytes = std::size_t(256) << 10;
constexpr int MaxTemporaries = 8;  // outputs open at once

// Our state: the temporary files a signal must not leave behind, the signals that remove them,
// the standard streams the caller closed, and the descriptors of the outputs open now.
char Temporaries[MaxTemporaries][PATH_MAX + 32];
sigset_t Caught;
unsigned ClosedAtStart = 0;  // bit fd, for fds 0 to 2
int OpenDescriptors[MaxTemporaries] = {-1, -1, -1, -1, -1, -1, -1, -1};

void RemoveTemporariesAndDie(int signal) {
    RemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered as the handler returns
}

// Holds the caught signals off while a slot and the file it names disagree.
struct SignalsHeld {
    SignalsHeld() { sigprocmask(SIG_BLOCK, &Caught, &before); }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

void Remember(int fd) {
    for (int& slot : OpenDescriptors)
        if (slot < 0) return void(slot = fd);
}

void Forget(int fd) {
    for (int& slot : OpenDescriptors)
        if (slot == fd) slot = -1;
}

bool OpenedHere(int fd) {
    for (int slot : OpenDescriptors)
        if (slot >= 0 && slot == fd) return true;
    return false;
}

std::string Why(int error) {
    return std::strerror(error);
}

// A new temporary file "<folder>.<name>.XXXXXX" (or ".<program>.XXXXXX" where that would pass
// NAME_MAX), mode 0600, in a free slot. The slot, or -1 with errno.
int MakeTemporary(const std::string& folder, const std::string& name, int* fd) {
    const std::string base =
        name.size() + 8 <= NAME_MAX ? "." + name : std::string(".") + program_invocation_short_name;
    const std::string pattern = folder + base + ".XXXXXX";
    if (pattern.size() >= sizeof Temporaries[0]) {
        errno = ENAMETOOLONG;
        return -1;
    }
    SignalsHeld held;
    for (int slot = 0; slot < MaxTemporaries; ++slot) {
        if (Temporaries[slot][0]) continue;
        std::memcpy(Temporaries[slot], pattern.c_str(), pattern.size() + 1);
        *fd = mkostemp(Temporaries[slot], O_CLOEXEC);
        if (*fd >= 0) return slot;
        Temporaries[slot][0] = 0;
        return -1;
    }
    errno = EMFILE;
    return -1;
}

void RemoveTemporary(int slot) {
    if (slot < 0) return;
    SignalsHeld held;
    if (Temporaries[slot][0]) unlink(Temporaries[slot]);
    Temporaries[slot][0] = 0;
}

// The folder part of `path`, with its slash ("" for a bare name), and the name behind it.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A copy of the caller's descriptor `fd`, or -1 with errno EBADF when the caller has none of
// that number (it was closed at start, or is one of the program's own outputs).
int CallersDescriptor(int fd) {
    if ((fd <= 2 && (ClosedAtStart & (1u << fd))) || OpenedHere(fd)) {
        errno = EBADF;
        return -1;
    }
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// The stream over `fd`, the output's descriptor from now on.
bool Attach(OutputFile* out, int fd, std::string* error) {
    out->Stream = fdopen(fd, "wb");
    if (!out->Stream) {
        *error = Why(errno);
        close(fd);
        return false;
    }
    Remember(fd);
    return true;
}

// `from`'s bytes over `to` from its start, and `to` cut to their length. Room for them is taken
// first, so that a full disk fails before a byte of `to` changes.
bool CopyOver(int from, int to) {
    struct stat info;
    if (fstat(from, &info) != 0) return false;
#ifdef FALLOC_FL_KEEP_SIZE
    if (info.st_size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, info.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    std::vector<unsigned char> buffer(CopyBytes);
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

bool OpenNew(const char* path, OutputFile* out, std::string* error) {
    std::string folder, name;
    SplitPath(path, &folder, &name);
    int fd = -1;
    out->Temporary = MakeTemporary(folder, name, &fd);
    if (out->Temporary < 0) {
        *error = Why(errno);
        return false;
    }
    fchmod(fd, NewFileMode());
    if (!Attach(out, fd, error)) {
        RemoveTemporary(out->Temporary);
        out->Temporary = -1;
        return false;
    }
    return true;
}

bool OpenExisting(const char* path, OutputFile* out, std::string* error) {
    struct stat info;
    if (stat(path, &info) != 0) {
        *error = errno == ENOENT ? "not writing through a dangling symbolic link" : Why(errno);
        return false;
    }
    if (S_ISFIFO(info.st_mode)) {
        // No reader: refused at once rather than waiting in open for one.
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *error = errno == ENXIO ? "a FIFO that nobody reads, not waiting for a reader" : Why(errno);
            return false;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return Attach(out, fd, error);
    }
    const int target = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (target < 0) {
        *error = Why(errno);
        return false;
    }
    // Devices take the bytes as they come.
    if (!S_ISREG(info.st_mode)) return Attach(out, target, error);

    std::string folder, name;
    char resolved[PATH_MAX];
    SplitPath(realpath(path, resolved) ? resolved : path, &folder, &name);
    int fd = -1;
    out->Temporary = MakeTemporary(folder, name, &fd);
    if (out->Temporary < 0) {
        // A folder that takes no new file: the bytes wait elsewhere.
        const char* tmp = std::getenv("TMPDIR");
        out->Temporary = MakeTemporary(std::string(tmp && *tmp ? tmp : "/tmp") + "/", name, &fd);
    }
    if (out->Temporary < 0) {
        *error = "cannot make a temporary file: " + Why(errno);
        close(target);
        return false;
    }
    if (!Attach(out, fd, error)) {
        RemoveTemporary(out->Temporary);
        out->Temporary = -1;
        close(target);
        return false;
    }
    out->Target = target;
    Remember(target);
    return true;
}

}  // namespace

void TakeStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        ClosedAtStart |= 1u << fd;
        // open gives the lowest free descriptor: filling them in order fills the gap.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

void RemoveTemporaries() {
    for (char* path : Temporaries)
        if (path[0]) unlink(path);
}

bool StandardStreamWasClosed(int fd) {
    return fd >= 0 && fd <= 2 && (ClosedAtStart & (1u << fd));
}

void RemoveTemporariesOnSignals() {
    static constexpr int Terminating[] = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
        SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
        SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
    std::vector<int> signals(std::begin(Terminating), std::end(Terminating));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    static bool atExit = std::atexit(RemoveTemporaries) == 0;
    (void)atExit;
    sigemptyset(&Caught);
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    // Each handler is set and the old one read in one call, with every signal held meanwhile, so
    // that none meets the handler before an old one it replaced is put back: half the calls.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    for (int s : signals) {
        struct sigaction old;
        if (sigaction(s, &action, &old) != 0) continue;
        // One ignored, or handled by a runtime (a sanitizer's), is left as it is.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) {
            sigaction(s, &old, nullptr);
        } else {
            sigaddset(&Caught, s);
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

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

bool OpenOutput(const char* path, OutputFile* out, std::string* error) {
    *out = OutputFile{};
    out->Path = path;
    const int named = NamedDescriptor(path);
    if (named >= 0) {
        const int fd = CallersDescriptor(named);
        if (fd < 0) {
            *error = Why(errno);
            return false;
        }
        return Attach(out, fd, error);
    }
    struct stat link;
    if (lstat(path, &link) == 0) return OpenExisting(path, out, error);
    if (errno != ENOENT) {
        *error = Why(errno);
        return false;
    }
    return OpenNew(path, out, error);
}

bool FinishOutput(OutputFile* out, std::string* error) {
    if (!out->Stream) {
        *error = "not open";
        return false;
    }
    bool done = std::fflush(out->Stream) == 0 && !std::ferror(out->Stream);
    int why = errno;
    const int fd = fileno(out->Stream);
    if (done && out->Target >= 0 && !CopyOver(fd, out->Target)) {
        done = false;
        why = errno;
    }
    Forget(fd);
    if (std::fclose(out->Stream) != 0 && done) {
        done = false;
        why = errno;
    }
    out->Stream = nullptr;
    if (out->Target >= 0) {
        Forget(out->Target);
        if (close(out->Target) != 0 && done) {
            done = false;
            why = errno;
        }
        out->Target = -1;
    } else if (done && out->Temporary >= 0) {
        SignalsHeld held;
        const char* temporary = Temporaries[out->Temporary];
        // A file that appeared meanwhile is not replaced either.
        if (renameat2(AT_FDCWD, temporary, AT_FDCWD, out->Path.c_str(), RENAME_NOREPLACE) == 0 ||
            (errno == EINVAL && rename(temporary, out->Path.c_str()) == 0)) {
            Temporaries[out->Temporary][0] = 0;
        } else {
            done = false;
            why = errno;
        }
    }
    RemoveTemporary(out->Temporary);
    out->Temporary = -1;
    if (!done) *error = Why(why ? why : EIO);
    return done;
}

void DiscardOutput(OutputFile* out) {
    if (out->Stream) {
        Forget(fileno(out->Stream));
        std::fclose(out->Stream);
        out->Stream = nullptr;
    }
    if (out->Target >= 0) {
        Forget(out->Target);
        close(out->Target);
        out->Target = -1;
    }
    RemoveTemporary(out->Temporary);
    out->Temporary = -1;
}

bool OutputIsFileOf(const OutputFile& out, std::FILE* stream) {
    if (!out.Stream || !stream) return false;
    struct stat a, b;
    const int fd = out.Target >= 0 ? out.Target : out.Temporary >= 0 ? -1 : fileno(out.Stream);
    return fd >= 0 && fstat(fd, &a) == 0 && fstat(fileno(stream), &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::FILE* OpenRegularInput(const char* path, unsigned long long* bytes, std::string* error) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = Why(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = std::string("not a regular file (") +
                 (S_ISDIR(info.st_mode)    ? "a directory"
                  : S_ISFIFO(info.st_mode) ? "a FIFO"
                  : S_ISCHR(info.st_mode)  ? "a character device"
                  : S_ISBLK(info.st_mode)  ? "a block device"
                  : S_ISSOCK(info.st_mode) ? "a socket"
                                           : "of an unknown kind") +
                 ")";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        *error = Why(errno);
        close(fd);
        return nullptr;
    }
    *bytes = (unsigned long long)info.st_size;
    return file;
}

int OpenScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = folder + "/." + program_invocation_short_name + "-scratch.XXXXXX";
    SignalsHeld held;
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

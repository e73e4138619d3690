// Preloaded into the real engine by the end-to-end tests (the program itself reads no
// environment variable; this library does, and only in tests):
//   ENGINE_TEST_LOG=path      after every buffer swap, rewrite path with three lines: the number
//                             of frames swapped, the info line of the first frame, the info line
//                             of the last frame ("-" for a frame without one)
//   ENGINE_TEST_CLOCK=frames  GLUT's elapsed time runs at exactly 60 frames a second of frames
//                             drawn: frame n (from 1) reads n * 5000 / 300 milliseconds
//   ENGINE_TEST_HIDE=path:... fopen or open of exactly one of these paths fails as if the file
//                             were missing
//   ENGINE_TEST_NO_GL=1       dlopen of the GL library fails
#include <GL/freeglut.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int Swaps = 0;
std::string FrameText, FirstText;
bool FirstSeen = false;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// Whether `path` is one of ENGINE_TEST_HIDE's.
bool Hidden(const char* path) {
    const char* list = std::getenv("ENGINE_TEST_HIDE");
    if (!list || !path) return false;
    const std::size_t length = std::strlen(path);
    for (const char* at = list;; at++) {
        const char* end = std::strchr(at, ':');
        const std::size_t size = end ? std::size_t(end - at) : std::strlen(at);
        if (size == length && std::strncmp(at, path, length) == 0) return true;
        if (!end) return false;
        at = end;
    }
}

void WriteLog() {
    const char* path = std::getenv("ENGINE_TEST_LOG");
    if (!path) return;
    const std::string text = std::to_string(Swaps) + "\n" + FirstText + "\n" +
                             (FrameText.empty() ? "-" : FrameText) + "\n";
    // Written whole into a new file and renamed, so that a reader never sees half of it.
    const std::string temp = std::string(path) + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    if (written == ssize_t(text.size())) std::rename(temp.c_str(), path);
}

}  // namespace

extern "C" {

int glutGet(GLenum query) {
    static auto real = Next<int (*)(GLenum)>("glutGet");
    if (query == GLUT_ELAPSED_TIME && EnvIs("ENGINE_TEST_CLOCK", "frames"))
        return (Swaps + 1) * 5000 / 300;
    return real(query);
}

void glutBitmapCharacter(void* font, int character) {
    static auto real = Next<void (*)(void*, int)>("glutBitmapCharacter");
    FrameText += char(character);
    real(font, character);
}

void glutSwapBuffers() {
    static auto real = Next<void (*)()>("glutSwapBuffers");
    real();
    ++Swaps;
    if (!FirstSeen) {
        FirstSeen = true;
        FirstText = FrameText.empty() ? "-" : FrameText;
    }
    WriteLog();
    FrameText.clear();
}

void* dlopen(const char* file, int mode) {
    static auto real = Next<void* (*)(const char*, int)>("dlopen");
    if (file && std::strncmp(file, "libGL.so", 8) == 0 && EnvIs("ENGINE_TEST_NO_GL", "1"))
        return nullptr;
    return real(file, mode);
}

FILE* fopen(const char* path, const char* mode) {
    static auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
    if (Hidden(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return fopen(path, mode);
}

int open(const char* path, int flags, ...) {
    static auto real = Next<int (*)(const char*, int, ...)>("open");
    if (Hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return open(path, flags, mode);
}
}

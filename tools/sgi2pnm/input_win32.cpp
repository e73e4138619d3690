// The converters' input on Windows: arguments taken from the wide command line as UTF-8, and
// standard input in binary mode (files are opened by the reader's own open, which takes UTF-8).
#include "input.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

void PrepareArguments(int* argc, char*** argv) {
    // Done before anything that can return early: in text mode the runtime would turn CR LF into
    // LF and take Ctrl-Z as the end, corrupting image bytes.
    _setmode(0, _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    // Kept for the whole run, as the system's argv is.
    char** utf8 = static_cast<char**>(std::calloc(std::size_t(count) + 1, sizeof(char*)));
    // The array has one zeroed slot more than count, so utf8[count] stays null as in the system's
    // argv.
    for (int i = 0; utf8 && i < count; ++i) {
        // A length of -1 makes the result include the terminating null; 0 means the conversion
        // failed, and the argument becomes an empty string.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        utf8[i] = static_cast<char*>(std::malloc(std::size_t(bytes > 0 ? bytes : 1)));
        // The caller's argc and argv are replaced only once every argument is converted, so here
        // they keep their old values.
        if (!utf8[i]) return LocalFree(wide), void();
        if (bytes <= 0) utf8[i][0] = 0;
        else WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], bytes, nullptr, nullptr);
    }
    LocalFree(wide);
    if (!utf8) return;
    *argc = count;
    *argv = utf8;
}

bool StandardInputIsFileFromStart(bool* fromStart) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // A move of zero bytes from the current position only reports where the file stands.
    LARGE_INTEGER at = {};
    *fromStart = GetFileType(handle) == FILE_TYPE_DISK &&
                 SetFilePointerEx(handle, LARGE_INTEGER{}, &at, FILE_CURRENT) && at.QuadPart == 0;
    return true;
}

int DuplicateStandardInput() {
    const int fd = _dup(0);
    if (fd >= 0) _setmode(fd, _O_BINARY);
    return fd;
}

long long ReadStandardInput(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // _read returns an int, so a request is capped at 1 GiB: 2.5 GiB takes at least three
        // passes. A short read just loops; only 0, the end, stops it early.
        const int got = _read(0, into + done, unsigned(std::min<std::size_t>(count - done, 1u << 30)));
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return (long long)done;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const int done = _write(fd, bytes, unsigned(std::min<std::size_t>(count, 1u << 30)));
        // Zero bytes written leaves errno unset, so it is given a value before the failure is
        // returned.
        if (done == 0) errno = EIO;
        if (done <= 0) return false;
        bytes += done;
        count -= std::size_t(done);
    }
    return true;
}

void CloseInput(int fd) {
    _close(fd);
}

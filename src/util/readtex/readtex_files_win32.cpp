// The reader's system calls on files, for Windows: UTF-8 paths opened as wide ones with
// CreateFileW, reads at an offset through the handle (ReadFile with an OVERLAPPED offset), and
// C runtime descriptors around the handles, so that the rest of the reader is the same as on
// POSIX systems, messages included (errors are reported by the errno whose text says the same).
#include "readtex_internal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace readtex_internal {

namespace {

constexpr int kWidePathChars = 32768;  // the longest path Windows takes

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

int OpenFileForReading(const char* path) {
    static thread_local wchar_t wide[kWidePathChars];
    // Bytes that are not UTF-8 name no file.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWidePathChars) <= 0) {
        errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
        return -1;
    }
    // Others may read, write, rename and delete the file meanwhile, as on POSIX systems; a
    // folder opens too (backup semantics), to be refused by its kind as there.
    const HANDLE handle = CreateFileW(wide, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

bool RegularFileSize(int fd, std::uint64_t* size, const char** kind) {
    *kind = nullptr;
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        // The standard record, which every handle of a file has (Wine's of an inherited Unix
        // descriptor has no other).
        FILE_STANDARD_INFO info;
        if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info)) {
            errno = ErrnoOf(GetLastError());
            return false;
        }
        if (info.Directory) {
            *kind = "a directory";
            return false;
        }
        *size = std::uint64_t(info.EndOfFile.QuadPart);
        return true;
    }
    case FILE_TYPE_PIPE:
        *kind = "a FIFO";
        return false;
    case FILE_TYPE_CHAR:
        *kind = "a character device";
        return false;
    default:
        *kind = "of an unknown kind";
        return false;
    }
}

std::size_t ReadFileAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
    const HANDLE handle = HandleOf(fd);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        const DWORD ask = DWORD(std::min<std::size_t>(count - done, std::size_t(1) << 30));
        DWORD got = 0;
        if (!ReadFile(handle, static_cast<char*>(into) + done, ask, &got, &at) || got == 0) break;
        done += got;
    }
    return done;
}

std::FILE* StreamOfFile(int fd) {
    return _fdopen(fd, "rb");
}

void CloseFile(int fd) {
    _close(fd);
}

bool BesideProgram(const char* name, char* path, std::size_t capacity) {
    static thread_local wchar_t wide[kWidePathChars];
    const DWORD length = GetModuleFileNameW(nullptr, wide, kWidePathChars);
    if (length == 0 || length >= DWORD(kWidePathChars)) return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, int(length) + 1, path, int(capacity),
                                          nullptr, nullptr);
    if (bytes <= 0) return false;
    // Either slash separates folders there.
    char* slash = std::strrchr(path, '\\');
    char* forward = std::strrchr(path, '/');
    if (!slash || (forward && forward > slash)) slash = forward;
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(name) >= capacity) return false;
    std::strcpy(slash + 1, name);
    return true;
}

namespace {

// `path` (UTF-8) as a wide path into `wide` (kWidePathChars); false with errno.
bool WidePath(const char* path, wchar_t* wide) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWidePathChars) > 0) return true;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
    return false;
}

}  // namespace

int OpenReplacement(const char* path, char* temporary, std::size_t capacity, int* error) {
    static thread_local wchar_t wide[kWidePathChars];
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (!slash || (back && back > slash)) slash = back;
    const std::size_t folder = slash ? std::size_t(slash + 1 - path) : 0;
    // ".NAME.XXXXXX" beside it, the X's a new number until the name is free.
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        const unsigned number = unsigned(GetTickCount()) * 2654435761u + GetCurrentProcessId() + attempt * 7919u;
        if (std::size_t(std::snprintf(temporary, capacity, "%.*s.%s.%06X", int(folder), path, path + folder,
                                      number & 0xFFFFFF)) >= capacity) {
            *error = ENAMETOOLONG;
            return -1;
        }
        if (!WidePath(temporary, wide)) {
            *error = errno;
            return -1;
        }
        const HANDLE handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            *error = ErrnoOf(GetLastError());
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(wide);
            *error = EMFILE;
        }
        return fd;
    }
    *error = EEXIST;
    return -1;
}

bool WriteFileAt(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset, int* error) {
    const HANDLE handle = HandleOf(fd);
    for (std::size_t done = 0; done < count;) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        const DWORD ask = DWORD(std::min<std::size_t>(count - done, std::size_t(1) << 30));
        DWORD put = 0;
        if (!WriteFile(handle, bytes + done, ask, &put, &at) || put == 0) {
            const DWORD e = GetLastError();
            *error = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? ENOSPC
                     : e == ERROR_SUCCESS                                ? EIO
                                                                         : ErrnoOf(e);
            return false;
        }
        done += put;
    }
    return true;
}

bool StreamDescriptor(std::FILE* stream, int* fd, std::uint64_t* offset, int* error) {
    if (std::fflush(stream) != 0) {
        *error = errno;
        return false;
    }
    *fd = _fileno(stream);
    const __int64 at = _lseeki64(*fd, 0, SEEK_CUR);
    if (at < 0) {
        *error = errno;
        return false;
    }
    *offset = std::uint64_t(at);
    return true;
}

bool SeekStream(std::FILE* stream, std::uint64_t offset, int* error) {
    if (_fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0) return true;
    *error = errno;
    return false;
}

bool FinishReplacement(int fd, const char* temporary, const char* path, int* error) {
    static thread_local wchar_t from[kWidePathChars], to[kWidePathChars];
    if (_close(fd) != 0) {
        *error = errno;
        return false;
    }
    if (!WidePath(temporary, from) || !WidePath(path, to)) {
        *error = errno;
        return false;
    }
    if (!MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) {
        *error = ErrnoOf(GetLastError());
        return false;
    }
    return true;
}

void AbandonReplacement(int fd, const char* temporary) {
    static thread_local wchar_t wide[kWidePathChars];
    if (fd >= 0) _close(fd);
    if (WidePath(temporary, wide)) DeleteFileW(wide);
}

// Windows commits a fresh allocation's pages as they are touched; there is no call to ask for
// them at once that would pay here.
void SupplyPages(void*, std::size_t) {}

unsigned ProcessorsAvailable() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        unsigned count = 0;
        for (; process; process &= process - 1) count++;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? unsigned(info.dwNumberOfProcessors) : 1;
}

// Windows sends no signal to a thread: a console's Ctrl-C comes on a thread of its own.
void WithSignalsBlocked(void (*start)(void*), void* context) {
    start(context);
}

}  // namespace readtex_internal

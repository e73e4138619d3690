// The reader's calls on Windows: UTF-8 paths opened as wide ones with CreateFileW, reads at an
// offset through the handle (ReadFile with an OVERLAPPED offset), descriptors of the C runtime
// around the handles, so that the rest of the reader is the same as on POSIX systems.
#include "readtex_files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace readtex_internal {

namespace {

// The errno whose text (strerror) says what the system's error says, as open() would have.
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

// A UTF-8 path as Windows takes it; false (errno set) for one that is not UTF-8.
bool WidePath(const char* path, wchar_t* wide, int size) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0) return true;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
    return false;
}

constexpr int kWidePathChars = 32768;

}  // namespace

int OpenForReading(const char* path) {
    static thread_local wchar_t wide[kWidePathChars];
    if (!WidePath(path, wide, kWidePathChars)) return -1;
    // Others may read, write, rename and delete the file meanwhile, as on POSIX systems; a
    // folder opens too (backup semantics), so that it is refused by its kind as there.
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

bool DescribeFile(int fd, FileKind* kind, std::uint64_t* size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    *size = 0;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            errno = ErrnoOf(GetLastError());
            return false;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            *kind = FileKind::Directory;
        } else {
            *kind = FileKind::Regular;
            *size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
        }
        return true;
    }
    case FILE_TYPE_PIPE:
        *kind = FileKind::Fifo;
        return true;
    case FILE_TYPE_CHAR:
        *kind = FileKind::CharacterDevice;
        return true;
    default:
        *kind = FileKind::Other;
        return true;
    }
}

std::size_t ReadAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        const DWORD ask = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, static_cast<char*>(into) + done, ask, &got, &at) || got == 0) break;
        done += got;
    }
    return done;
}

void CloseFile(int fd) {
    _close(fd);
}

bool BesideProgram(const char* name, char* path) {
    static thread_local wchar_t wide[kWidePathChars];
    const DWORD length = GetModuleFileNameW(nullptr, wide, kWidePathChars);
    if (length == 0 || length >= DWORD(kWidePathChars)) return false;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, int(length) + 1, path,
                                          int(kPathBytes), nullptr, nullptr);
    if (bytes <= 0) return false;
    // Windows separates folders with either slash.
    char* slash = std::strrchr(path, '\\');
    char* forward = std::strrchr(path, '/');
    if (!slash || (forward && forward > slash)) slash = forward;
    if (!slash || std::size_t(slash + 1 - path) + std::strlen(name) >= kPathBytes) return false;
    std::strcpy(slash + 1, name);
    return true;
}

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

// Windows delivers no signal to a thread: console events come on a thread of their own.
void WithSignalsBlocked(void (*start)(void*), void* context) {
    start(context);
}

}  // namespace readtex_internal

// files_win32.cpp: the output rules of files.h on Windows. Paths are UTF-8. What POSIX names
// by descriptor paths, Windows has only as "-" (standard output); CON and NUL are devices,
// written in place. An existing file is replaced with ReplaceFileW, which keeps what Windows
// keeps of a file (its security descriptor, attributes, creation time and named streams); a new
// one is renamed into place without replacing a file that appeared meanwhile. Ctrl-C, Ctrl-Break
// and a closed console remove the temporary files before the process ends.
#include "files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr int MaxTemporaries = 8;  // outputs open at once
constexpr int WidePathChars = 32768;

// Our state: the temporary files an interruption must not leave behind, and the standard
// streams the caller closed. The console handler runs on a thread of its own: the slots are
// taken under a lock it shares.
wchar_t Temporaries[MaxTemporaries][WidePathChars];
CRITICAL_SECTION TemporariesLock;
INIT_ONCE LockMade = INIT_ONCE_STATIC_INIT;
unsigned ClosedAtStart = 0;  // bit fd, for fds 0 to 2

struct Held {
    Held() {
        InitOnceExecuteOnce(
            &LockMade,
            [](PINIT_ONCE, PVOID, PVOID*) -> BOOL {
                InitializeCriticalSection(&TemporariesLock);
                return TRUE;
            },
            nullptr, nullptr);
        EnterCriticalSection(&TemporariesLock);
    }
    ~Held() { LeaveCriticalSection(&TemporariesLock); }
};

// The errno whose text says what the system's error says.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

std::string Why(int error) {
    return std::strerror(error);
}

std::string LastError() {
    return Why(ErrnoOf(GetLastError()));
}

bool Wide(const std::string& path, std::wstring* wide) {
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (chars <= 0) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    wide->resize(std::size_t(chars));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide->data(), chars);
    wide->pop_back();  // the NUL, which the string keeps itself
    return true;
}

std::wstring ProgramName() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// A descriptor of the C runtime over `handle`, in binary mode; -1 (the handle closed) when none.
int DescriptorOf(HANDLE handle, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A new temporary file "<folder>.<name>.XXXXXX" (".<program>.XXXXXX" for a name of more than
// 200 characters) in a free slot, opened for writing. The slot, or -1 with the error in *error.
int MakeTemporary(const std::wstring& folder, const std::wstring& name, HANDLE* handle,
                  std::string* error) {
    const std::wstring base = L"." + (name.size() <= 200 ? name : ProgramName()) + L".";
    Held held;
    for (int slot = 0; slot < MaxTemporaries; ++slot) {
        if (Temporaries[slot][0]) continue;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            wchar_t suffix[16];
            const unsigned number = (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() * 40503u) ^
                                    (attempt * 2246822519u) ^ unsigned(slot);
            for (int i = 0; i < 6; ++i) suffix[i] = L"abcdefghijklmnopqrstuvwxyz0123456789"[(number >> (5 * i)) % 36];
            suffix[6] = 0;
            const std::wstring path = folder + base + suffix;
            if (path.size() >= WidePathChars) {
                *error = Why(ENAMETOOLONG);
                return -1;
            }
            *handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (*handle != INVALID_HANDLE_VALUE) {
                std::memcpy(Temporaries[slot], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
                return slot;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                *error = LastError();
                return -1;
            }
        }
        *error = Why(EEXIST);
        return -1;
    }
    *error = Why(EMFILE);
    return -1;
}

void RemoveTemporary(int slot) {
    if (slot < 0) return;
    Held held;
    if (Temporaries[slot][0]) DeleteFileW(Temporaries[slot]);
    Temporaries[slot][0] = 0;
}

// The folder part of `path`, with its separator ("" for a bare name), and the name behind it.
void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    *folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    *name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool Attach(OutputFile* out, int fd, std::string* error) {
    out->Stream = _fdopen(fd, "wb");
    if (!out->Stream) {
        *error = Why(errno);
        _close(fd);
        return false;
    }
    return true;
}

// The temporary file beside `path`, as the output's stream.
bool WriteBeside(const std::wstring& path, OutputFile* out, std::string* error) {
    // Named in full, so that a handler removes it whatever the working directory is by then.
    static thread_local wchar_t whole[WidePathChars];
    const DWORD length = GetFullPathNameW(path.c_str(), WidePathChars, whole, nullptr);
    std::wstring folder, name;
    SplitPath(length > 0 && length < DWORD(WidePathChars) ? std::wstring(whole, length) : path, &folder, &name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string why;
    out->Temporary = MakeTemporary(folder, name, &handle, &why);
    if (out->Temporary < 0) {
        *error = "cannot make a temporary file: " + why;
        return false;
    }
    const int fd = DescriptorOf(handle, _O_WRONLY);
    if (fd < 0 || !Attach(out, fd, error)) {
        if (fd < 0) *error = Why(EMFILE);
        RemoveTemporary(out->Temporary);
        out->Temporary = -1;
        return false;
    }
    return true;
}

bool OpenExisting(const std::wstring& path, DWORD attributes, OutputFile* out, std::string* error) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = Why(EISDIR);
        return false;
    }
    // A read-only file is refused, as cp refuses one to anyone but root.
    const HANDLE target = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        *error = LastError();
        return false;
    }
    // Devices and pipes take the bytes as they come.
    if (GetFileType(target) != FILE_TYPE_DISK) {
        const int fd = DescriptorOf(target, _O_WRONLY);
        if (fd < 0) {
            *error = Why(EMFILE);
            return false;
        }
        return Attach(out, fd, error);
    }
    const int fd = DescriptorOf(target, _O_WRONLY);
    if (fd < 0) {
        *error = Why(EMFILE);
        return false;
    }
    if (!WriteBeside(path, out, error)) {
        _close(fd);
        return false;
    }
    out->Target = fd;
    return true;
}

BOOL WINAPI RemoveTemporariesOnConsoleEvent(DWORD) {
    RemoveTemporaries();
    return FALSE;  // the next handler, in the end the system's, ends the process
}

void RemoveTemporariesAndDie(int signal) {
    RemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void TakeStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) >= 0) continue;
        ClosedAtStart |= 1u << fd;
        const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
}

void RemoveTemporaries() {
    Held held;
    for (wchar_t* path : Temporaries)
        if (path[0]) DeleteFileW(path);
}

bool StandardStreamWasClosed(int fd) {
    return fd >= 0 && fd <= 2 && (ClosedAtStart & (1u << fd));
}

void RemoveTemporariesOnSignals() {
    static bool atExit = std::atexit(RemoveTemporaries) == 0;
    (void)atExit;
    SetConsoleCtrlHandler(RemoveTemporariesOnConsoleEvent, TRUE);
    for (int s : {SIGINT, SIGTERM, SIGABRT}) {
        const auto old = std::signal(s, RemoveTemporariesAndDie);
        if (old != SIG_DFL && old != SIG_ERR) std::signal(s, old);  // someone else's: left as it is
    }
}

int NamedDescriptor(const char* path) {
    return std::strcmp(path, "-") == 0 ? 1 : -1;
}

bool OpenOutput(const char* path, OutputFile* out, std::string* error) {
    *out = OutputFile{};
    out->Path = path;
    if (NamedDescriptor(path) == 1) {
        if (StandardStreamWasClosed(1)) {
            *error = Why(EBADF);
            return false;
        }
        const int fd = _dup(1);
        if (fd < 0) {
            *error = Why(errno);
            return false;
        }
        _setmode(fd, _O_BINARY);
        return Attach(out, fd, error);
    }
    std::wstring wide;
    if (!Wide(path, &wide)) {
        *error = Why(ENOENT);
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return OpenExisting(wide, attributes, out, error);
    const DWORD missing = GetLastError();
    if (missing != ERROR_FILE_NOT_FOUND) {
        // Devices (CON, NUL) have no attributes to read on some systems: opened as they are.
        const HANDLE device = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (device != INVALID_HANDLE_VALUE && GetFileType(device) != FILE_TYPE_DISK) {
            const int fd = DescriptorOf(device, _O_WRONLY);
            return fd >= 0 ? Attach(out, fd, error) : (*error = Why(EMFILE), false);
        }
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        *error = Why(ErrnoOf(missing));
        return false;
    }
    return WriteBeside(wide, out, error);
}

bool FinishOutput(OutputFile* out, std::string* error) {
    if (!out->Stream) {
        *error = "not open";
        return false;
    }
    bool done = std::fflush(out->Stream) == 0 && !std::ferror(out->Stream);
    std::string why = done ? "" : Why(errno ? errno : EIO);
    if (done && out->Temporary >= 0 && !FlushFileBuffers(HandleOf(_fileno(out->Stream)))) {
        done = false;
        why = LastError();
    }
    if (std::fclose(out->Stream) != 0 && done) {
        done = false;
        why = Why(errno);
    }
    out->Stream = nullptr;
    const bool existed = out->Target >= 0;
    if (existed) {
        _close(out->Target);  // ReplaceFileW opens it itself
        out->Target = -1;
    }
    if (done && out->Temporary >= 0) {
        // Whole paths: Wine's ReplaceFileW takes no relative one.
        std::wstring named;
        Wide(out->Path, &named);
        wchar_t path[WidePathChars];
        if (!GetFullPathNameW(named.c_str(), WidePathChars, path, nullptr)) std::wcscpy(path, named.c_str());
        Held held;
        const wchar_t* temporary = Temporaries[out->Temporary];
        // The attributes are set again as they were: Wine's ReplaceFileW drops them.
        const DWORD attributes = existed ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
        const bool replaced =
            existed ? ReplaceFileW(path, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                   nullptr, nullptr) != 0
                    // A file that appeared meanwhile is not replaced either.
                    : MoveFileExW(temporary, path, MOVEFILE_WRITE_THROUGH) != 0;
        if (replaced && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path, attributes);
        if (replaced) {
            Temporaries[out->Temporary][0] = 0;
        } else {
            done = false;
            why = LastError();
        }
    }
    RemoveTemporary(out->Temporary);
    out->Temporary = -1;
    if (!done) *error = why.empty() ? Why(EIO) : why;
    return done;
}

void DiscardOutput(OutputFile* out) {
    if (out->Stream) {
        std::fclose(out->Stream);
        out->Stream = nullptr;
    }
    if (out->Target >= 0) {
        _close(out->Target);
        out->Target = -1;
    }
    RemoveTemporary(out->Temporary);
    out->Temporary = -1;
}

bool OutputIsFileOf(const OutputFile& out, std::FILE* stream) {
    if (!out.Stream || !stream) return false;
    const int fd = out.Target >= 0 ? out.Target : out.Temporary >= 0 ? -1 : _fileno(out.Stream);
    if (fd < 0) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    const HANDLE written = HandleOf(fd), read = HandleOf(_fileno(stream));
    return GetFileType(written) == FILE_TYPE_DISK && GetFileInformationByHandle(written, &a) &&
           GetFileInformationByHandle(read, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::FILE* OpenRegularInput(const char* path, unsigned long long* bytes, std::string* error) {
    std::wstring wide;
    if (!Wide(path, &wide)) {
        *error = Why(ENOENT);
        return nullptr;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastError();
        return nullptr;
    }
    FILE_STANDARD_INFO info;
    const DWORD type = GetFileType(handle);
    const bool disk = type == FILE_TYPE_DISK &&
                      GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info);
    if (!disk || info.Directory) {
        *error = std::string("not a regular file (") +
                 (disk                      ? "a directory"
                  : type == FILE_TYPE_PIPE ? "a FIFO"
                  : type == FILE_TYPE_CHAR ? "a character device"
                                           : "of an unknown kind") +
                 ")";
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = DescriptorOf(handle, _O_RDONLY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!file) {
        *error = Why(fd >= 0 ? errno : EMFILE);
        if (fd >= 0) _close(fd);
        return nullptr;
    }
    *bytes = (unsigned long long)info.EndOfFile.QuadPart;
    return file;
}

int OpenScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        errno = ENOENT;
        return -1;
    }
    // Deleted by the system when the last handle closes, however the process ends.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(folder) + L"." + ProgramName() + L"-scratch." +
                                  std::to_wstring(GetCurrentProcessId()) + L"." +
                                  std::to_wstring(GetTickCount() + attempt);
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int fd = DescriptorOf(handle, _O_RDWR);
            if (fd < 0) errno = EMFILE;
            return fd;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    errno = ErrnoOf(GetLastError());
    return -1;
}

// system_win32.cpp: the demo's system calls on Windows.

#include "engine_system.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

bool ReportReaderGone = false;

}  // namespace

void IgnoreBrokenPipes() {
    // A broken pipe is an error return here, never a signal.
}

void WriteReportLine(bool toStandardError, const char* line, std::size_t length) {
    if (ReportReaderGone) return;
    std::fflush(stdout);
    const HANDLE out = GetStdHandle(toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!WriteFile(out, line, DWORD(length), &written, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) ReportReaderGone = true;
    }
}

bool MakeDirectory(const char* path) {
    // Names are UTF-8, as on the other systems.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
    if (n <= 0 || !MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n)) {
        errno = EINVAL;
        return false;
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
    return false;
}

std::string ProgramPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path)) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, path, int(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, path, int(length), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

void CatchEndingSignals(void (*handler)(int)) {
    // Ctrl-C comes as SIGINT; SIGTERM is raised only by the program itself.
    for (int s : {SIGINT, SIGTERM})
        if (std::signal(s, handler) == SIG_IGN) std::signal(s, SIG_IGN);
}

// system_win32.cpp: the demo's system calls on Windows.

#include "engine_system.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Wraps the Windows API behind the demo's own system calls, turning its UTF-16 text into UTF-8 and
// UTF-8 paths back into UTF-16. The calls are independent of each other, but a broken pipe met by
// one report line makes the later ones return at once, on either stream. Failures come back as an
// empty string, false with errno set, or a negative load.
bool ReportReaderGone = false;

// Converts in two passes, the first only measuring. The length is explicit, so no terminator is
// counted; empty or failing input gives an empty string.
std::string Utf8(const wchar_t* wide, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

void ArgumentsInUtf8(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    // Kept for the whole run, as the C runtime keeps its own.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i], int(wcslen(wide[i]))));
    LocalFree(wide);
    // Pointers are taken only once arguments has stopped growing: a reallocation moves the
    // strings, and short ones hold their text inside themselves.
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = count;
    *argv = pointers.data();
}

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
    // RunValidation prints strerror(errno), so the Windows error is mapped to an errno value.
    errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
    return false;
}

double LoadAverage() {
    return -1.0;
}

std::string ProgramPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    // A path that does not fit returns the full buffer size, so that length counts as a failure
    // too.
    if (length == 0 || length >= std::size(path)) return "";
    return Utf8(path, int(length));
}

// signal returns the handler it replaced, so a signal that was being ignored is noticed after the
// change and set back to ignored.
void CatchEndingSignals(void (*handler)(int)) {
    // Ctrl-C comes as SIGINT; SIGTERM is raised only by the program itself.
    for (int s : {SIGINT, SIGTERM})
        if (std::signal(s, handler) == SIG_IGN) std::signal(s, SIG_IGN);
}

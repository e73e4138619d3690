// The reader's one way to standard error: every line it writes passes SayReaderMessage, which
// prints it or, on a thread that holds its messages, keeps it.
#include "readtex_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace readtex_internal {

namespace {

// Where this thread's messages go while they are held (HoldReaderMessages), else null.
thread_local char* tHeld = nullptr;

}  // namespace

char* HoldReaderMessages(char* into) {
    char* const before = tHeld;
    tHeld = into;
    return before;
}

void SayReaderMessage(const char* text) {
    if (!tHeld) {
        std::fputs(text, stderr);
        return;
    }
    const std::size_t used = std::strlen(tHeld);
    std::snprintf(tHeld + used, kHeldMessageBytes - used, "%s", text);
}

void SayOutOfMemory() {
    SayReaderMessage("Out of memory!\n");
}

void ReportFile(const char* path, const char* format, ...) {
    char text[512], line[kHeldMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Room for any path open() takes (PATH_MAX) and the text.
    std::snprintf(line, sizeof line, "%s: %s\n", path, text);
    SayReaderMessage(line);
}

void ReportSystemError(const char* path, int error) {
    // As perror() words it: no prefix for an empty name.
    if (path[0] == '\0') {
        char line[512];
        std::snprintf(line, sizeof line, "%s\n", std::strerror(error));
        SayReaderMessage(line);
        return;
    }
    ReportFile(path, "%s", std::strerror(error));
}

}  // namespace readtex_internal

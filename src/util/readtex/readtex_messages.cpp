// The reader's one way to standard error: every line it writes passes SayReaderMessage, which
// prints it (or gives it to the caller's handler) and keeps it for ReadtexLastError, or, on a
// thread that holds its messages, only keeps it there.
#include "readtex_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace readtex_internal {

namespace {

// Where this thread's messages go while they are held (HoldReaderMessages), else null.
thread_local char* tHeld = nullptr;

// The messages of the last call on this thread that said any, and the calls under way.
thread_local char tLastError[kHeldMessageBytes] = "";
thread_local unsigned tCallDepth = 0;
thread_local bool tCallSaidAny = false;

// The caller's handler, for every thread.
std::mutex gHandlerLock;
ReadtexMessageHandler gHandler = nullptr;
void* gHandlerContext = nullptr;

void Append(char* into, const char* text) {
    const std::size_t used = std::strlen(into);
    std::snprintf(into + used, kHeldMessageBytes - used, "%s", text);
}

}  // namespace

void BeginReaderCall() {
    if (tCallDepth++ == 0) tCallSaidAny = false;
}

void EndReaderCall() {
    --tCallDepth;
}

char* HoldReaderMessages(char* into) {
    char* const before = tHeld;
    tHeld = into;
    return before;
}

void SayReaderMessage(const char* text) {
    if (tHeld) {
        Append(tHeld, text);
        return;
    }
    // A message outside any call (none is) counts as a call of its own.
    if (!tCallSaidAny || tCallDepth == 0) tLastError[0] = '\0';
    tCallSaidAny = true;
    Append(tLastError, text);
    ReadtexMessageHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(gHandlerLock);
        handler = gHandler;
        context = gHandlerContext;
    }
    if (!handler) {
        std::fputs(text, stderr);
        return;
    }
    // The handler takes the line without its newline.
    char line[kHeldMessageBytes];
    std::snprintf(line, sizeof line, "%s", text);
    const std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    handler(line, context);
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

const char* ReadtexLastError() {
    using namespace readtex_internal;
    // Without the last newline, as a caller shows it.
    thread_local char text[kHeldMessageBytes];
    std::snprintf(text, sizeof text, "%s", tLastError);
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
    return text;
}

void ReadtexSetMessageHandler(ReadtexMessageHandler handler, void* context) {
    using namespace readtex_internal;
    std::lock_guard<std::mutex> lock(gHandlerLock);
    gHandler = handler;
    gHandlerContext = context;
}

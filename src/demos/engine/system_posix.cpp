// system_posix.cpp: the demo's system calls on POSIX systems.

#include "engine_system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set once standard output's reader has gone (SIGPIPE is ignored): reports stop there.
bool ReportReaderGone = false;

}  // namespace

void ArgumentsInUtf8(int*, char***) {}

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

// The line is dropped when the descriptor cannot take it now. A line this short goes into a
// pipe with room for it whole, without waiting.
void WriteReportLine(bool toStandardError, const char* line, std::size_t length) {
    if (ReportReaderGone) return;
    std::fflush(stdout);  // whatever the program printed before stays before the line
    const int fd = toStandardError ? STDERR_FILENO : STDOUT_FILENO;
    pollfd out = {fd, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
    ssize_t written;
    do {
        written = write(fd, line, length);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE) ReportReaderGone = true;
}

bool MakeDirectory(const char* path) {
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

double LoadAverage() {
    double load = -1.0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

void CatchEndingSignals(void (*handler)(int)) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) != 0 ||
            (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN))
            continue;
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

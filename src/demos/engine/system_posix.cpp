// system_posix.cpp: standard streams and the report line on POSIX systems.

#include "engine_system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set once standard output's reader has gone (SIGPIPE is ignored): reports stop there.
bool ReportReaderGone = false;

}  // namespace

void PrepareStandardStreams() {
    // A standard stream that the caller closed (`engine >&-`) would leave its descriptor free for
    // the X connection, and the frame-rate report would then go into the X socket. /dev/null
    // takes its place; open gives the lowest free descriptor, so filling them in order fills
    // the gap.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

// The line is dropped when the descriptor cannot take it now. A line this short goes into a
// pipe with room for it whole, without waiting.
void WriteReportLine(const char* line, std::size_t length) {
    if (ReportReaderGone) return;
    std::fflush(stdout);  // whatever the program printed before stays before the line
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
    ssize_t written;
    do {
        written = write(STDOUT_FILENO, line, length);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE) ReportReaderGone = true;
}

bool MakeDirectory(const char* path) {
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

// engine_system: the demo's few calls to the operating system beyond the window's, one file per
// system (system_posix.cpp, system_win32.cpp), so that no other file of the demo needs its
// headers.
#pragma once

#include <cstddef>
#include <string>

// First thing at start-up: the program's arguments as UTF-8, whatever the system's code page
// (on Windows they are taken from the wide command line; elsewhere they are left as they are).
void ArgumentsInUtf8(int* argc, char*** argv);

// At start-up: a pipe whose reader has gone is an error of the write, not the end of the program.
void IgnoreBrokenPipes();

// One line of the frame-rate report on standard output (or error), after whatever the program
// printed before it. A full pipe that nobody reads drops the line rather than make the window
// wait (on POSIX; a Windows pipe may make it wait), and once the reader has gone the lines stop.
void WriteReportLine(bool toStandardError, const char* line, std::size_t length);

// A directory made with the default permissions, or one already there: false with errno set
// otherwise.
bool MakeDirectory(const char* path);

// The system's one-minute load average, or a negative number where it has none (Windows).
double LoadAverage();

// The running program's file, "" when it cannot be told.
std::string ProgramPath();

// The signals that ask a run to end (SIGINT, SIGTERM, and SIGHUP where there is one) go to
// `handler`; one the caller ignores stays ignored.
void CatchEndingSignals(void (*handler)(int));

// engine_system: the demo's few calls to the operating system beyond the window's, one file per
// system (system_posix.cpp, system_win32.cpp), so that no other file of the demo needs its headers.
#pragma once

#include <cstddef>

// Before anything else at start-up: standard streams the caller closed get a harmless stand-in,
// and a console reader that has gone away ends the frame-rate reports, not the demo.
void PrepareStandardStreams();

// One line of the frame-rate report on standard output, after whatever the program printed
// before it. A full pipe that nobody reads drops the line rather than make the window wait
// (on POSIX; a Windows pipe may make it wait), and once the reader has gone the lines stop.
void WriteReportLine(const char* line, std::size_t length);

// A directory made with the default permissions, or one already there: false with errno set
// otherwise.
bool MakeDirectory(const char* path);

// The converters' own calls on the system for their input, one file per system
// (input_posix.cpp, input_win32.cpp); their output goes through files.h.
#pragma once

#include <cstddef>

// The arguments as UTF-8 (on Windows, from the wide command line; elsewhere as they come), and
// standard input read as bytes, untranslated.
void PrepareArguments(int* argc, char*** argv);

// Whether standard input is a regular file read from its start, into *fromStart; false with
// errno set when it cannot be examined.
bool StandardInputIsFileFromStart(bool* fromStart);

// A descriptor of standard input's file of the program's own (above 2), or -1 with errno.
int DuplicateStandardInput();

// Up to `count` bytes of standard input; -1 with errno on a read error.
long long ReadStandardInput(unsigned char* into, std::size_t count);

// Writes every byte to `fd`, resuming after short writes; false with errno.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t count);

void CloseInput(int fd);

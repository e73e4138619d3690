// The reader's few calls on the system, one file per system (readtex_files_posix.cpp,
// readtex_files_win32.cpp); nothing else in the reader includes a system header. Files are
// named by UTF-8 paths and held by C runtime descriptors, which RawImageOpenDescriptor takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace readtex_internal {

// The longest path BesideProgram writes, its NUL included.
#ifdef _WIN32
constexpr std::size_t kPathBytes = 3 * 32768;
#else
constexpr std::size_t kPathBytes = 4096;
#endif

enum class FileKind { Regular, Directory, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// Opens `path` for reading without waiting (a FIFO with no writer opens at once); a descriptor,
// or -1 with errno set.
int OpenForReading(const char* path);
// What the open descriptor is and, for a regular file, its size; false with errno set. A
// regular file's reads block from then on, whatever the open said.
bool DescribeFile(int fd, FileKind* kind, std::uint64_t* size);
// Up to `count` bytes at `offset`, without moving the descriptor's position; the bytes delivered.
std::size_t ReadAt(int fd, void* into, std::size_t count, std::uint64_t offset);
void CloseFile(int fd);
// `name` in the folder of the running program, into `path` (of kPathBytes); false when that
// folder is unknown or the path too long.
bool BesideProgram(const char* name, char* path);

// The processors this process may run on, at least 1.
unsigned ProcessorsAvailable();
// Runs start(context) with every signal blocked on the calling thread, so that the threads it
// starts take none (they stay the program's business on its own threads).
void WithSignalsBlocked(void (*start)(void*), void* context);

}  // namespace readtex_internal

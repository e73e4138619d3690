// What the reader's files share. Internal to src/util/readtex: every name here is in the
// namespace readtex_internal, so that none can meet a name of the program it is linked into.
#pragma once

#include "readtex.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The reader's own part of a RawImage.
struct RawImageCache {
    char* path;               // the file actually opened, for messages
    int fd;                   // the file's descriptor, or -1 for an image in memory
    const unsigned char* memory;  // the image in memory, else null
    std::uint64_t fileSize;   // as the open found it
    unsigned char* zeroRow;   // sizeX zeros for channels a file lacks, made when first needed
    unsigned char* wordRow;   // 2*sizeX + kBlock bytes for a row of two-byte values, likewise
    struct Window {           // a stretch of the file, read in one call
        unsigned char* bytes;
        std::size_t capacity;
        std::uint64_t start;
        std::size_t length;
        std::size_t span;     // how much the next read takes
        unsigned hits;        // requests served since the last read
    } windows[4];             // one per channel plane read, so that planes do not evict each other
};

namespace readtex_internal {

// Run-length encoded (storage kind 1), as opposed to verbatim (any other kind).
inline bool IsRle(const RawImage* raw) {
    return (raw->storage >> 8) == 1;
}

// malloc(0) may return null, which would read as a failure for an empty image.
inline void* AllocateZeroed(std::size_t bytes) {
    return std::calloc(bytes ? bytes : 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Messages. Every line the reader writes goes through SayReaderMessage.

// The longest message the reader gives: a path as long as open() takes, and its fault.
constexpr std::size_t kHeldMessageBytes = 4096 + 600;

// From now on the reader's messages on this thread are appended to the string `into` (of
// kHeldMessageBytes) instead of printed: the threads of a decode say nothing, since the calling
// thread decodes a failed stretch of rows again and says what one pass would. Null prints them
// again. Returns the holder it replaces.
char* HoldReaderMessages(char* into);

// Prints a message of the reader (or gives it to the caller's handler) and keeps it for
// ReadtexLastError, or adds it to this thread's holder.
void SayReaderMessage(const char* text);

// One call of the reader's interface: the messages of the outermost call on a thread are what
// ReadtexLastError gives once it has said any. (No object with a destructor: the library stays
// without exception tables.)
void BeginReaderCall();
void EndReaderCall();
template <class Call>
auto OneReaderCall(Call call) {
    BeginReaderCall();
    auto result = call();
    EndReaderCall();
    return result;
}

// "Out of memory!\n".
void SayOutOfMemory();

// printf's rules as the C runtime follows them: MinGW's own printf, C99's, on Windows (where
// the compiler would otherwise check against Microsoft's older one).
#ifdef __MINGW32__
#define READTEX_PRINTF(text, first) [[gnu::format(gnu_printf, text, first)]]
#else
#define READTEX_PRINTF(text, first) [[gnu::format(printf, text, first)]]
#endif

// One line about the file: its name, then what is wrong.
READTEX_PRINTF(2, 3) void ReportFile(const char* path, const char* format, ...);

// The line perror(path) would write for the system's error number `error`.
void ReportSystemError(const char* path, int error);

// ---------------------------------------------------------------------------------------------
// Files: every system call the reader makes on a file, in readtex_files_posix.cpp (on Windows
// readtex_files_win32.cpp, where paths are UTF-8), with the two its threads need.

// Opens `path` for reading without blocking (a FIFO never waits for a writer) and without
// becoming the controlling terminal. A descriptor, or -1 with errno set.
int OpenFileForReading(const char* path);

// The size of the file open on `fd` when it is a regular file. Otherwise false, with `kind`
// naming what it is ("a directory", ...), or null and errno set when it cannot be examined.
bool RegularFileSize(int fd, std::uint64_t* size, const char** kind);

// Up to `count` bytes at `offset`, whatever the descriptor's position. Returns the bytes read.
std::size_t ReadFileAt(int fd, void* into, std::size_t count, std::uint64_t offset);

// The descriptor as a stdio stream for reading ("rb"), once it is known to be a regular file
// (which also ends the non-blocking mode the open took). Null when memory runs out.
std::FILE* StreamOfFile(int fd);

void CloseFile(int fd);

// A file that replaces `path` once written: a new file under a temporary name beside it, whose
// name goes to `temporary` (of `capacity` bytes). A descriptor, or -1 with *error.
constexpr std::size_t kLongestWrittenPath = 4096 + 32;
int OpenReplacement(const char* path, char* temporary, std::size_t capacity, int* error);

// Writes every byte at `offset`. False with *error.
bool WriteFileAt(int fd, const unsigned char* bytes, std::size_t count, std::uint64_t offset, int* error);

// The descriptor under `stream`, its buffer written out, and the offset it stands at. False
// with *error.
bool StreamDescriptor(std::FILE* stream, int* fd, std::uint64_t* offset, int* error);

// Puts `stream` at `offset`, where positioned writes on its descriptor left it behind. False
// with *error.
bool SeekStream(std::FILE* stream, std::uint64_t offset, int* error);

// Closes the replacement and renames it into place, with the mode 0666 less the umask for a new
// file, the old file's for one it replaces. False with *error; the caller then abandons it.
bool FinishReplacement(int fd, const char* temporary, const char* path, int* error);

// Closes `fd` (unless it is -1: FinishReplacement closed it) and removes the replacement.
void AbandonReplacement(int fd, const char* temporary);

// Asks the system to supply the whole pages of [bytes, bytes + count) of a fresh buffer now, in
// one call, rather than one fault at a time as they are first written. Only where one thread
// writes it all: threads fault their own pages in parallel.
void SupplyPages(void* bytes, std::size_t count);

// `name` in the directory of the running program, into `path` (of `capacity` bytes); false
// when that directory is unknown or the path too long.
bool BesideProgram(const char* name, char* path, std::size_t capacity);

// The processors this process may run on, at least 1.
unsigned ProcessorsAvailable();

// Runs start(context) with every signal blocked on the calling thread, so that the threads it
// starts take none: signals stay the program's business on its own threads.
void WithSignalsBlocked(void (*start)(void*), void* context);

// ---------------------------------------------------------------------------------------------
// Opening

// The file a reader actually opened (the path given, or its last component in the working
// directory), for messages.
const char* RawImagePath(const RawImage* raw);

// What an open reads: a file by its path, or an image in memory.
struct ImageSource {
    const char* path;  // the path as given, or the name of an image in memory
    ReadtexLookup lookup;
    const unsigned char* memory;  // null for a file
    std::size_t length;
};
ImageSource FileSource(const char* filename, ReadtexLookup lookup);
ImageSource MemorySource(const void* bytes, std::size_t length, const char* name);

// RawImageOpen for a loader, with row buffers for pixel rows only, followed by "File not
// found\n" when the file could not be opened or memory ran out on the way, as the loaders
// report it.
RawImage* OpenImage(const ImageSource& source);

// OpenImage, refusing images of other than 3 or 4 components, before anything is decoded, with
// "Error in <loader> %d-component images not implemented\n".
RawImage* OpenRGBOrRGBAImage(const ImageSource& source, const char* loader);

// The row buffers of `raw` (red, green, blue and, from four channels on, alpha): each sizeX *
// 256 bytes as RawImageGetRow takes them, or, `pixelRowsOnly`, sizeX + kBlock bytes, enough for
// RawImageGetPixelRow, which writes up to kBlock - 1 bytes behind the width. Only their start is
// zeroed. The packed row buffer too unless `pixelRowsOnly`. False when memory runs out; what was
// obtained is then freed by RawImageRelease.
bool AllocateRowBuffers(RawImage* raw, bool pixelRowsOnly);

// ---------------------------------------------------------------------------------------------
// Whole images

// The whole image of an open reader (see ReadImageFile), refused above ReadtexPixelLimit(); the
// reader stays open.
LoadedImage* DecodeImage(RawImage* raw);

// DecodeImage on `threads` threads (the calling one among them, at most one per row), with the
// result and the message of one pass: the message of the first row from the bottom that fails.
LoadedImage* DecodeImageOnThreads(RawImage* raw, unsigned threads);

// Frees the pixels, then the record.
void FreeImage(LoadedImage* image);

// Row y as stored (see ReadNativeImage) into `out`: sizeX pixels of every channel, one byte or
// one host-order 16-bit value each; what a short packed row leaves out is 0. False after a
// message.
bool GetNativeRow(RawImage* raw, unsigned char* out, unsigned y);

// ---------------------------------------------------------------------------------------------
// Threads

// How many threads DecodeImage decodes `raw` on: 1 below kReadtexThreadedPixels, else up to
// one per processor the calling thread may run on, at most kReadtexMostThreads (or
// kReadtexMostGreyThreads) or what ReadtexSetThreads or READTEX_THREADS allow.
unsigned DecodeThreads(const RawImage* raw);

// Where the rows of a whole-image decode go, and how each is decoded.
struct RowJob {
    bool (*decode)(RawImage* reader, const RowJob& job, unsigned y);
    unsigned char* pixels;
    std::size_t rowBytes;
    unsigned pixelSize;  // RawImageGetPixelRow's, for the 8-bit pixels
    bool topDown;        // row y goes to row sizeY - 1 - y
    bool fresh;          // `pixels` is a fresh buffer, whose pages one thread may ask for ahead
    unsigned char* Row(const RawImage* raw, unsigned y) const {
        return pixels + std::size_t(topDown ? raw->sizeY - 1 - y : y) * rowBytes;
    }
};

// Decodes the rows of `raw` by `job` on `threads` threads, the calling one among them, as far
// as memory allows more. Returns the first row not known to be decoded: sizeY when all are,
// else the start of the lowest stretch that failed, from which the caller goes on alone to meet
// the failure (or not, when it was only a share's memory) as a single pass would. Says nothing.
unsigned DecodeRowsOnThreads(RawImage* raw, const RowJob& job, unsigned threads);

// The rows of `job` from row 0, on `threads` threads, with the result and the message of one
// pass. False after a message.
bool DecodeRows(RawImage* raw, const RowJob& job, unsigned threads);

// A second reader of an open file, for another thread's pixel rows (RawImageGetPixelRow only):
// its own row buffers and read windows, the descriptor and row tables shared, which are only
// read once the file is open. Null when memory runs out. Released before the reader it shares.
RawImage* RawImageShare(const RawImage* raw);
void RawImageReleaseShare(RawImage* share);

}  // namespace readtex_internal

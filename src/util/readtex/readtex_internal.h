// What the reader's files share. Internal to src/util/readtex: every name here is in the
// namespace readtex_internal, so that none can meet a name of the program it is linked into.
#pragma once

#include "readtex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The reader's own part of a RawImage.
struct RawImageCache {
    char* path;               // the file actually opened, for messages
    bool plainMessages;       // messages for a tool's user: no checks' texts
    std::uint64_t fileSize;   // as the open found it
    unsigned char* zeroRow;   // sizeX zeros for channels a file lacks, made when first needed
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

// Prints a message of the reader, or adds it to this thread's holder.
void SayReaderMessage(const char* text);

// "Out of memory!\n".
void SayOutOfMemory();

// One line about the file: its name, then what is wrong.
[[gnu::format(printf, 2, 3)]] void ReportFile(const char* path, const char* format, ...);

// The line perror(path) would write for the system's error number `error`.
void ReportSystemError(const char* path, int error);

// ---------------------------------------------------------------------------------------------
// Opening

// The file a reader actually opened (the path given, or its last component in the working
// directory), for messages.
const char* RawImagePath(const RawImage* raw);

// RawImageOpen (`search`) or RawImageOpenExact, followed by "File not found\n" when the file
// could not be opened or memory ran out on the way, as the loaders report it.
RawImage* OpenImage(const char* filename, bool search);

// OpenImage, refusing images of other than 3 or 4 components, before anything is decoded, with
// "Error in <loader> %d-component images not implemented\n".
RawImage* OpenRGBOrRGBAImage(const char* filename, const char* loader, bool search);

// A row buffer for pixel rows (RawImageGetPixelRow writes up to kBlock - 1 bytes behind the
// width): sizeX + kBlock bytes, zeroed. Null when memory runs out.
unsigned char* AllocatePixelRow(const RawImage* raw);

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

// ---------------------------------------------------------------------------------------------
// Threads

// How many threads DecodeImage decodes `raw` on: 1 below 4096 x 2048 pixels, else up to one
// per processor the calling thread may run on, at most 4 or what ReadtexSetThreads or
// READTEX_THREADS allow.
unsigned DecodeThreads(const RawImage* raw);

// Decodes the pixel rows of `raw` into `pixels` (rows of `rowBytes`, pixels of `pixelSize`) on
// `threads` threads, the calling one among them, as far as memory allows more. Returns the
// first row not known to be decoded: sizeY when all are, else the start of the lowest stretch
// that failed, from which the caller goes on alone to meet the failure (or not, when it was
// only a share's memory) as a single pass would. Says nothing.
unsigned DecodeRowsOnThreads(RawImage* raw, unsigned char* pixels, std::size_t rowBytes,
                             unsigned pixelSize, unsigned threads);

// A second reader of an open file, for another thread's pixel rows (RawImageGetPixelRow only):
// its own row buffers and read windows, the descriptor and row tables shared, which are only
// read once the file is open. Null when memory runs out. Released before the reader it shares.
RawImage* RawImageShare(const RawImage* raw);
void RawImageReleaseShare(RawImage* share);

}  // namespace readtex_internal

// What the reader's loaders share. Internal to src/util/readtex.
#pragma once

#include "readtex.h"

#include <cstddef>

// Run-length encoded (storage kind 1), as opposed to verbatim (any other kind).
inline bool IsRle(const RawImage* raw) {
    return (raw->storage >> 8) == 1;
}

// The file a reader actually opened (the path given, or its last component in the working
// directory), for messages.
const char* RawImagePath(const RawImage* raw);

// RawImageOpen, followed by "File not found\n" when the file could not be opened or memory ran
// out on the way, as the loaders report it.
RawImage* OpenImage(const char* filename);

// OpenImage, refusing images of other than 3 or 4 components, before anything is decoded, with
// "Error in <loader> %d-component images not implemented\n".
RawImage* OpenRGBOrRGBAImage(const char* filename, const char* loader);

// The whole image of an open reader (see ReadImageFile); the reader stays open.
LoadedImage* DecodeImage(RawImage* raw);

// How many threads DecodeImage decodes `raw` on: 1 below 2048 x 1024 pixels, else up to one
// per processor the calling thread may run on, at most 4.
unsigned DecodeThreads(const RawImage* raw);

// DecodeImage on `threads` threads (the calling one among them, at most one per row), with the
// result and the message of one pass: the message of the first row from the bottom that fails.
LoadedImage* DecodeImageOnThreads(RawImage* raw, unsigned threads);

// Frees the pixels, then the record.
void FreeImage(LoadedImage* image);

// The longest message the reader gives: a path as long as open() takes, and its fault.
constexpr std::size_t kHeldMessageBytes = 4096 + 600;

// From now on the reader's messages on this thread are appended to the string `into` (of
// kHeldMessageBytes) instead of printed: the threads of a decode say nothing, since the calling
// thread decodes a failed stretch of rows again and says what one pass would. Null prints them
// again. Returns the holder it replaces.
char* HoldReaderMessages(char* into);

// Prints a message of the reader, or adds it to this thread's holder.
void SayReaderMessage(const char* text);

// A second reader of an open file, for another thread's pixel rows (RawImageGetPixelRow only):
// its own row buffers and read windows, the descriptor and row tables shared, which are only
// read once the file is open. Null when memory runs out. Released before the reader it shares.
RawImage* RawImageShare(const RawImage* raw);
void RawImageReleaseShare(RawImage* share);

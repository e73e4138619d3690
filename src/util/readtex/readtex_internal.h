// What the reader's loaders share. Internal to src/util/readtex.
#pragma once

#include "readtex.h"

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

// Frees the pixels, then the record.
void FreeImage(LoadedImage* image);

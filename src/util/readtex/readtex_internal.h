// What the reader's loaders share. Internal to src/util/readtex.
#pragma once

#include "readtex.h"

// ReadImageFile, refusing images of other than 3 or 4 components with
// "Error in <loader> %d-component images not implemented\n".
LoadedImage* ReadRGBOrRGBAImage(const char* filename, const char* loader);
// Frees the pixels, then the record.
void FreeImage(LoadedImage* image);

/*
 * Builds a netpbm header as text and writes it, followed by the raw samples, to a file. The header
 * is formatted first, so a depth it refuses returns before the file is opened and truncated.
 */
#include "support/pnm.h"

#include <stdio.h>

size_t PnmHeader(char* out, size_t size, unsigned width, unsigned height, unsigned depth,
                 unsigned maxval) {
    static const char* const tupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    int length;
    if (depth < 1 || depth > 4) return 0;
    if (depth == 1 || depth == 3)
        length = snprintf(out, size, "%s\n%u %u\n%u\n", depth == 3 ? "P6" : "P5", width, height, maxval);
    else
        length = snprintf(out, size, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %u\nMAXVAL %u\nTUPLTYPE %s\nENDHDR\n",
                          width, height, depth, maxval, tupleTypes[depth - 1]);
    /* snprintf returns the length it wanted to write, so a result equal to size already means a
       cut header. */
    return length > 0 && (size_t)length < size ? (size_t)length : 0;
}

int WritePnm(const char* path, unsigned width, unsigned height, unsigned depth, unsigned maxval,
             const unsigned char* samples) {
    char header[128];
    const size_t headerLength = PnmHeader(header, sizeof header, width, height, depth, maxval);
    const size_t bytes = (size_t)width * height * depth * (maxval > 255 ? 2 : 1);
    FILE* f;
    int ok;
    if (headerLength == 0 || !(f = fopen(path, "wb"))) return 0;
    ok = fwrite(header, 1, headerLength, f) == headerLength &&
         (bytes == 0 || fwrite(samples, 1, bytes, f) == bytes);
    /* fclose runs even after a failed write, and its own result counts because buffered bytes may
       fail only then. */
    return fclose(f) == 0 && ok;
}

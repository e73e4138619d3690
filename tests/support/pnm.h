/* pnm.h: binary PNM files (netpbm's P5 and P6, and P7, the PAM, for grey or colour with alpha),
 * for C and C++: the tests' expected outputs and sources, the benchmark's decoded pixels.
 *
 *     WritePnm("out.ppm", width, height, 3, 255, pixels);   // top row first, samples interleaved
 *
 * A depth of 1 gives a PGM, 3 a PPM, 2 and 4 a PAM (GRAYSCALE_ALPHA, RGB_ALPHA). A maxval above
 * 255 takes two big-endian bytes a sample, as the samples must already be laid out. */
#ifndef TESTS_SUPPORT_PNM_H
#define TESTS_SUPPORT_PNM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the header into `out` (at most `size` bytes with its terminating zero); returns its
 * length without the zero, or 0 when the depth is not 1 to 4 or it does not fit. */
size_t PnmHeader(char* out, size_t size, unsigned width, unsigned height, unsigned depth,
                 unsigned maxval);

/* The header and then width * height * depth samples (of one or two bytes, as maxval says).
 * Returns 0 when the file cannot be written. */
int WritePnm(const char* path, unsigned width, unsigned height, unsigned depth, unsigned maxval,
             const unsigned char* samples);

#ifdef __cplusplus
}

#include <string>

/* The header alone, for a test that appends its expected samples to it. */
inline std::string PnmHeaderText(unsigned width, unsigned height, unsigned depth,
                                 unsigned maxval = 255) {
    char header[128];
    return std::string(header, PnmHeader(header, sizeof header, width, height, depth, maxval));
}
#endif

#endif

// readtex.h: SGI image files (".rgb", ".rgba", ".sgi") to pixels, memory buffers and mipmapped
// GL textures.
//
// The reader takes one byte per channel value, stored verbatim or run-length encoded, and
// interleaves channels 0..3 as red, green, blue, alpha. It is meant for files it did not write:
// any short read, malformed packed row or implausible size ends the load with one line on
// stderr and a null/false result. It never aborts the caller and keeps no state between calls.
//
//     GLint w, h; GLenum format;
//     GLubyte* rgb = LoadRGBImage("wood.rgb", &w, &h, &format);   // w*h*(3 or 4) bytes
//     if (rgb) { UploadTexture(w, h, format, rgb); free(rgb); }
//
// Rows come in storage order: row 0 is the bottom row, which is also the first row GL takes.
// Rows are packed with no gap, so an RGB width whose width*3 is not a multiple of 4 needs
// GL_UNPACK_ALIGNMENT 1 before GL takes the pixels (the loaders set no pixel-store state).
// Every buffer handed out is malloc'ed and belongs to the caller, who releases it with free().
// Nothing else outlives a call. This header brings in gl_binding.h, so it goes before any GL,
// GLU or GLUT header.
//
// RawImageOpen(filename)
//     Opens the file (when `filename` cannot be opened and contains a '/', the part behind the
//     last '/' is tried in the working directory), reads the 12 header bytes and, for
//     run-length encoded files, both row tables. Returns the reader, or null after writing
//     "Out of memory!\n", the perror() line for `filename` or a failed-check line.
// RawImageGetRow(raw, row, y, z)
//     Decodes row y (0 = bottom) of channel z into `row`, which must hold sizeX*256 bytes.
//     Bytes a short packed row does not produce are left as they were. Returns false, with a
//     line on stderr, when the row is truncated or malformed; `row` may then be partly written.
// RawImageRelease(raw)
//     Closes the file and frees the reader with all its buffers.
// ReadImageFile(filename)
//     The whole image: `pixels` holds width*height pixels of 3 bytes (components < 4) or
//     4 bytes (components >= 4), rows packed with no gap. Channels a file lacks read as 0, as do
//     the pixels a short packed row leaves unwritten; a file of no channel is refused. Free
//     `pixels`, then the record. Returns null after a message; then nothing is left allocated
//     or open.
// LoadRGBImage(filename, &width, &height, &format)
//     A copy of the pixels (width*height*3 bytes for GL_RGB, *4 for GL_RGBA). Images of other
//     than 3 or 4 components are refused with a message. The out-parameters stay untouched
//     unless the file loaded; when only the copy cannot be allocated they are set and the
//     result is null, with no message.
// LoadYUVImage(filename, &width, &height)
//     width*height 16-bit values in host order, luma << 8 | chroma (BT.601 studio range), the
//     chroma alternating Cb, Cr, Cb... from the first pixel of every row. Alpha is ignored.
//     Refusals and the out-parameters as for LoadRGBImage.
// LoadRGBMipmapsForTarget(filename, target, internalFormat, &width, &height)
//     Builds the image and its whole mipmap chain into the texture bound to `target` with
//     gluBuild2DMipmaps. Needs a current context and a bound GL binding. Returns GL_TRUE when GLU
//     succeeded; width and height are stored whenever the file loaded with 3 or 4 components,
//     even if GLU then failed.
// LoadRGBMipmaps(filename, internalFormat)
//     The same for GL_TEXTURE_2D, without the size.
#pragma once

#include "gl_binding.h"

#include <cstdint>
#include <cstdio>

// The open reader. Fields before `stream` mirror the file's header, in host byte order.
struct RawImage {
    std::uint16_t magic;
    std::uint16_t storage;  // high byte: 1 = run-length encoded, else verbatim; low byte unused
    std::uint16_t dimension;
    std::uint16_t sizeX;     // pixels per row
    std::uint16_t sizeY;     // rows per channel
    std::uint16_t channels;  // channel planes in the file
    std::FILE* stream;
    unsigned char* packedRow;  // each row buffer holds sizeX*256 bytes
    unsigned char* redRow;
    unsigned char* greenRow;
    unsigned char* blueRow;
    unsigned char* alphaRow;   // only when channels >= 4
    std::uint32_t* rowOffset;  // run-length encoded files: file position of row y + z*sizeY
    std::uint32_t* rowSize;    // ... and its number of packed bytes
};

struct LoadedImage {
    std::int32_t width;
    std::int32_t height;
    std::int32_t components;  // the file's channel count, whatever it is
    unsigned char* pixels;
};

RawImage* RawImageOpen(const char* filename);
bool RawImageGetRow(RawImage* raw, unsigned char* row, unsigned y, unsigned z);
void RawImageRelease(RawImage* raw);
LoadedImage* ReadImageFile(const char* filename);

GLubyte* LoadRGBImage(const char* filename, GLint* width, GLint* height, GLenum* format);
GLushort* LoadYUVImage(const char* filename, GLint* width, GLint* height);

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height);
GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat);

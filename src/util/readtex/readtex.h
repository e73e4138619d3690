// readtex.h: SGI image files (".rgb", ".rgba", ".sgi", ".bw") to pixels, memory buffers and
// mipmapped GL textures.
//
// The reader takes files of one or two bytes per channel value, stored verbatim or run-length
// encoded, with any number of channels, and gives one byte per value: two-byte values keep
// their high byte. Channels 0..3 are red, green, blue and alpha. It is meant for files it did
// not write: a file that is not a regular file, a short read, a malformed packed row or an
// implausible size ends the load with a line on stderr that names the file and says what is
// wrong, and a null/false result. It never aborts the caller and keeps no state between calls.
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
//     "Out of memory!\n", the perror() line for `filename` (and one for the file tried in the
//     working directory), or a line saying why the file is refused. Never blocks: a FIFO or a
//     device is refused as not a regular file.
// RawImageOpenExact(filename)
//     The same for exactly `filename`, with no second try in the working directory: for tools
//     that must read only the file they were given.
// RawImageOpenDescriptor(fd, name)
//     The same for a file already open for reading on `fd`, which the reader takes over: it is
//     closed with the reader, or before a null result. Messages name the file `name` and, meant
//     for a tool's user, give no checks' texts behind a truncation.
// RawImageGetRow(raw, row, y, z)
//     Decodes row y (0 = bottom) of channel z into `row`, one byte per value, which must hold
//     sizeX*256 bytes. Bytes a short packed row does not produce are left as they were; a row
//     that would run past sizeX is refused. Returns false, with a line on stderr, when the row
//     is truncated or malformed; `row` may then be partly written.
// RawImageGetWordRow(raw, words, y, z)
//     Row y of channel z as sizeX big-endian 16-bit words into `words` (2*sizeX bytes, the
//     order of a 16-bit PNM): two-byte values whole, a one-byte value v as v*257, and what a
//     short packed row leaves out as 0. Returns false as RawImageGetRow does.
// RawImageGetPixelRow(raw, pixels, y, pixelSize)
//     Row y of channels 0 .. pixelSize-1 (pixelSize 1, 3 or 4) interleaved into `pixels`,
//     sizeX*pixelSize bytes: a channel the file lacks, and what a short packed row leaves out,
//     read as 0. Uses the reader's row buffers, so `pixels` must not be one of them. Returns false
//     as RawImageGetRow does.
// RawImageRelease(raw)
//     Closes the file and frees the reader with all its buffers.
// ReadImageFile(filename)
//     The whole image: `pixels` holds width*height pixels of 3 bytes (components < 4) or
//     4 bytes (components >= 4), rows packed with no gap. Channels a file lacks read as 0, as do
//     the pixels a short packed row leaves unwritten; a file of no channel is refused. Free
//     `pixels`, then the record. Returns null after a message; then nothing is left allocated
//     or open. "File not found\n" follows the message when the file could not be opened or
//     memory ran out while opening it. Images of 4096 x 2048 pixels or more are decoded by up
//     to 4 threads (see ReadtexSetThreads), the calling one among them, and no more than the
//     processors it may run on;
//     the others take no signal and are gone when it returns. The result and the message are
//     those of one pass. The loaders below decode the same way.
// RawImagePixelSize(channels)
//     The bytes per pixel of ReadImageFile for a file of `channels` channels: 3 below four, else 4.
// ReadtexSetThreads(threads)
//     The most threads a decode may use from now on, for every caller in the process (as
//     OpenImageIO's "threads" attribute): 1 starts none, N up to N (still no more than the
//     processors, and only for images of 4096 x 2048 pixels or more), 0 goes back to the
//     default. The default is READTEX_THREADS=N from the environment, read at every decode,
//     else up to 4. A value of READTEX_THREADS that is not a plain decimal count is ignored.
//     Safe to call while other threads decode: a decode under way keeps its count.
// ReadtexThreads()
//     What the next decode may use: the last ReadtexSetThreads, else READTEX_THREADS, where 0
//     is the default.
// LoadRGBImage(filename, &width, &height, &format)
//     A copy of the pixels (width*height*3 bytes for GL_RGB, *4 for GL_RGBA). Images of other
//     than 3 or 4 components are refused with a message before they are decoded. The
//     out-parameters stay untouched unless the file loaded; when only the copy cannot be
//     allocated they are set and the result is null, with no message.
// LoadYUVImage(filename, &width, &height)
//     width*height 16-bit values in host order, luma << 8 | chroma (BT.601 studio range), the
//     chroma alternating Cb, Cr, Cb... from the first pixel of every row. Alpha is ignored.
//     Refusals and the out-parameters as for LoadRGBImage.
// LoadRGBMipmapsForTarget(filename, target, internalFormat, &width, &height)
//     Builds the image and its whole mipmap chain into the texture bound to `target` with
//     gluBuild2DMipmaps. Needs a current context and a bound GL binding. An image wider or
//     taller than the context's GL_MAX_TEXTURE_SIZE, or larger than gluBuild2DMipmaps can take
//     (2^31 bytes of pixels), is refused with a message before it is decoded. Returns GL_TRUE
//     when GLU succeeded; width and height are stored whenever the image was decoded, even if
//     GLU then failed.
// LoadRGBMipmaps(filename, internalFormat)
//     The same for GL_TEXTURE_2D, without the size.
#pragma once

#include "gl_binding.h"

#include <cstdint>
#include <cstdio>

struct RawImageCache;

// The open reader. Fields before `stream` mirror the file's header, in host byte order.
struct RawImage {
    std::uint16_t magic;
    std::uint16_t storage;  // high byte: 1 = run-length encoded, else verbatim; low byte: bytes
                            // per channel value, 1 or 2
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
    RawImageCache* cache;      // the reader's own: the file's name and the stretches read of it
};

struct LoadedImage {
    std::int32_t width;
    std::int32_t height;
    std::int32_t components;  // the file's channel count, whatever it is
    unsigned char* pixels;
};

RawImage* RawImageOpen(const char* filename);
RawImage* RawImageOpenExact(const char* filename);
RawImage* RawImageOpenDescriptor(int fd, const char* name);
bool RawImageGetRow(RawImage* raw, unsigned char* row, unsigned y, unsigned z);
bool RawImageGetWordRow(RawImage* raw, unsigned char* words, unsigned y, unsigned z);
bool RawImageGetPixelRow(RawImage* raw, unsigned char* pixels, unsigned y, unsigned pixelSize);
void RawImageRelease(RawImage* raw);
LoadedImage* ReadImageFile(const char* filename);

// Bytes per pixel of ReadImageFile's pixels for a file of `channels` channels.
inline unsigned RawImagePixelSize(unsigned channels) {
    return channels >= 4 ? 4 : 3;
}

void ReadtexSetThreads(unsigned threads);
unsigned ReadtexThreads();

GLubyte* LoadRGBImage(const char* filename, GLint* width, GLint* height, GLenum* format);
GLushort* LoadYUVImage(const char* filename, GLint* width, GLint* height);

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height);
GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat);

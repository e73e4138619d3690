// readtex.h: SGI image files (".rgb", ".rgba", ".sgi", ".bw") to pixels and memory buffers,
// with no GL: the mipmapped texture loaders are in readtex_mipmaps.h, a library of their own.
//
// The reader takes files of one or two bytes per channel value, stored verbatim or run-length
// encoded, with any number of channels, and gives one byte per value: a two-byte value v becomes
// round(v * 255 / 65535), as netpbm's pamdepth and ImageMagick's 8-bit formats reduce it
// (ImageMagick's -depth 8 truncates instead). Channels 0..3 are red, green, blue and alpha; a
// file of one or two channels is grey (and alpha), as ReadtexColoursOf says. It is meant for
// files it did not write: a file that is not a regular file, a short read, a malformed packed
// row or an implausible size ends the load with a line on stderr that names the file and says
// what is wrong, and a null/false result. It never aborts the caller and keeps no state between
// calls, but for the two process-wide settings below (threads, pixel limit).
//
//     int w, h; unsigned format;
//     unsigned char* rgb = LoadRGBImage("wood.rgb", &w, &h, &format, ReadtexLookup::Exact);
//     if (rgb) { UploadTexture(w, h, format, rgb); free(rgb); }   // w*h*(3 or 4) bytes
//
// Rows come in storage order: row 0 is the bottom row, which is also the first row GL takes.
// Rows are packed with no gap, so an RGB width whose width*3 is not a multiple of 4 needs
// GL_UNPACK_ALIGNMENT 1 before GL takes the pixels (the mipmap loader sees to that itself).
// Every buffer handed out is malloc'ed and belongs to the caller, who releases it with free().
// Nothing else outlives a call. The types are GL's own (int is GLint, unsigned GLenum, unsigned
// char GLubyte, std::uint16_t GLushort), so GL callers pass their variables as they are.
//
// Where a file is looked for: every function that takes a path takes a ReadtexLookup last.
// ReadtexLookup::Search, the default, serves the demo, whose texture is installed in one place
// but may sit elsewhere: when `filename` cannot be opened and contains a '/', the part behind
// the last '/' is tried in the working directory, then in the directory of the running program,
// so "/usr/local/share/quillworks/reflect.rgb" is also found as reflect.rgb beside build/engine.
// A missing "/some/dir/rose.rgb" may thus load ./rose.rgb. ReadtexLookup::Exact opens exactly
// `filename` and nothing else: the one for any other caller. The ...Exact names are the same
// functions with ReadtexLookup::Exact.
//
// RawImageOpen(filename, lookup)
//     Opens the file (see above), reads the 12 header bytes and, for run-length encoded files,
//     both row tables. Returns the reader, or null after writing "Out of memory!\n", the
//     perror() line for `filename` (and one for each other place tried where a file is there
//     but cannot be read), or a line saying why the file is refused. Never blocks: a FIFO or a
//     device is refused as not a regular file.
// RawImageOpenDescriptor(fd, name)
//     The same for a file already open for reading on `fd`, which the reader takes over: it is
//     closed with the reader, or before a null result. Messages name the file `name`.
// RawImageOpenMemory(bytes, length, name)
//     The same for an image held in memory: the `length` bytes at `bytes` are read as a file of
//     that length would be, with the same checks, messages and results; messages name it
//     `name` (kReadtexMemoryName when null). The bytes are not copied: they must stay in place,
//     unchanged, until RawImageRelease. `stream` is null. Every whole-image read below has a
//     ...Memory form taking the same three arguments in place of the path, and the mipmap
//     loaders too; only "File not found\n" cannot follow a failure to open, since nothing is.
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
//     Row y as pixels of pixelSize bytes (1, 3 or 4) into `pixels`, sizeX*pixelSize bytes: the
//     components of ReadtexColoursOf in turn (a grey file gives red = green = blue from channel
//     0, and alpha from channel 1 when it has two). Every component the file lacks, and what a
//     short packed row leaves out, reads as 0. Channels 0 .. pixelSize-1 are all read, used or
//     not. Uses the reader's row buffers, so `pixels` must not be one of them. Returns false as
//     RawImageGetRow does.
// RawImageRelease(raw)
//     Closes the file and frees the reader with all its buffers.
// ReadImageFile(filename, lookup)
//     The whole image: `pixels` holds width*height pixels of RawImagePixelSize(components)
//     bytes, as RawImageGetPixelRow gives them, rows packed with no gap; the pixels a short
//     packed row leaves unwritten read as 0. A file of no channel is refused, and so is an image
//     of more pixels than ReadtexPixelLimit(), before its pixels are allocated. Free `pixels`,
//     then the record. Returns null after a message; then nothing is left allocated or open.
//     "File not found\n" follows the message when the file could not be opened or memory ran
//     out while opening it. Images of at least kReadtexThreadedPixels pixels are decoded on
//     several threads (see ReadtexSetThreads), the calling one among them; the others take no
//     signal and are gone when it returns. The result and the message are those of one pass.
//     The loaders below decode the same way.
// ReadtexSetPixelLimit(pixels), ReadtexPixelLimit()
//     The most pixels (width * height) an image may have in the loaders that decode it whole,
//     ReadImageFile, LoadRGBImage, LoadYUVImage and the mipmap loaders, for every caller in the
//     process: a few hundred bytes of header and tables can claim gigabytes. By default
//     kReadtexDefaultPixelLimit, the size Pillow refuses from (178956970 pixels); 0 goes back
//     to it, and ReadtexSetPixelLimit(UINT64_MAX) lifts it. The row functions above have no
//     limit: they need only a few rows of memory.
// ReadtexSetThreads(threads)
//     The most threads a decode may use from now on, for every caller in the process (as
//     OpenImageIO's "threads" attribute): 1 starts none, N up to N (still no more than the
//     processors it may run on, and only for images of kReadtexThreadedPixels or more), 0 goes
//     back to the default; a request above kReadtexLargestThreadRequest is taken as that. The
//     default is READTEX_THREADS=N from the environment, read at every decode, taken the same
//     way, else kReadtexMostThreads (kReadtexMostGreyThreads for an image of one or two
//     channels). A value of READTEX_THREADS that is not a plain decimal count is ignored.
//     Safe to call while other threads decode: a decode under way keeps its count.
// ReadtexThreads()
//     What the next decode may use: the last ReadtexSetThreads, else READTEX_THREADS, where 0
//     is the default.
// ReadNativeImage(filename, rows, lookup), ReadNativeImageMemory(bytes, length, name, rows)
//     The whole image as the file stores it: width*height pixels of `channels` values each
//     (every channel the file has, interleaved, channel 0 first), one byte per value, or for a
//     file of two bytes per value one std::uint16_t in host byte order. Rows from the bottom row
//     as stored, or from the top with ReadtexRows::TopDown; no gap between rows. What a short
//     packed row leaves out reads as 0. Refusals, messages and threads as for ReadImageFile,
//     and also an image of more than 4 * ReadtexPixelLimit() values. Free `pixels`, then the
//     record. The lookup defaults to ReadtexLookup::Exact here.
// WriteImageFile(path, image, options), WriteImageMemory(image, options, &length)
//     An SGI file of `image` (as ReadNativeImage gives it: 1 to 4 channels of 1- or 2-byte
//     values, 16-bit ones in host order, rows bottom-up unless options.rows says TopDown),
//     run-length encoded or verbatim, with options.name (at most 79 bytes; more are cut) in
//     its name field and the depth's full range (0 to 255 or 65535) as its values' range, as
//     other readers expect. ReadNativeImage gives the image back value for value. WriteImageFile
//     writes under a temporary name beside `path` and renames it into place once every byte is
//     written: a failure leaves no partial file, and the old one as it was; a new file gets the
//     mode 0666 less the umask, a replaced one keeps its own. WriteImageMemory returns the
//     file's bytes (malloc'ed, `length` of them). An image the format cannot hold is refused
//     with a line naming `path` (or kReadtexMemoryName); false or null, after a message. So is
//     a run-length file whose rows would reach past 4 GiB, whose 32-bit offset tables could not
//     locate them ("File too large"); a verbatim file has no such bound.
//     With options.bigEndian, 16-bit values are taken as files store them (big-endian, as in a
//     PNM) instead of in host order.
// WriteImageRows(stream, seekable, name, shape, options, fill, context)
//     The same file for an image that is never whole in memory: shape gives its sides, channels
//     and bytes per value (shape.pixels is not read), and fill(pixels, first, count, context) puts
//     `count` rows from row `first` (in options.rows order) into `pixels`, interleaved as
//     NativeImage holds them, returning false (after its own message) to stop. The file goes to
//     `stream` from where it stands, and the stream is left behind it. When `seekable` (a regular file, not opened to append), it is
//     written a band of rows at a time as they come, a run-length file's rows in the order they
//     come and its tables last; else the file is put together in memory and written once it is
//     whole. False after a message naming `name` when the image cannot be written, fill stopped
//     or a write failed; a seekable stream then holds part of a file, for the caller to discard.
// LoadRGBImage(filename, &width, &height, &format, lookup)
//     A copy of the pixels (width*height*3 bytes for kReadtexRGB, *4 for kReadtexRGBA). Images
//     of other than 3 or 4 components are refused with a message before they are decoded. The
//     out-parameters stay untouched unless the file loaded; when only the copy cannot be
//     allocated they are set and the result is null, with no message.
// LoadYUVImage(filename, &width, &height, lookup)
//     width*height 16-bit values in host order, luma << 8 | chroma (BT.601 studio range), the
//     chroma alternating Cb, Cr, Cb... from the first pixel of every row. Alpha is ignored.
//     Refusals and the out-parameters as for LoadRGBImage.
//
// Messages. By default every line goes to stderr, as said above. Beside that:
// ReadtexLastError()
//     The messages of the last call on the calling thread that wrote any (its failure), lines
//     joined by '\n' without the last newline, e.g. "rose.rgb: No such file or directory\nFile
//     not found"; "" until one failed. A call that succeeds leaves it as it was. The text stays
//     valid until the thread's next call of ReadtexLastError.
// ReadtexSetMessageHandler(handler, context)
//     From now on every line goes to handler(line, context) instead of stderr, for every caller
//     in the process and on the thread that failed; `line` has no newline and lives for the call.
//     Null goes back to stderr. ReadtexLastError keeps them either way.
#pragma once

#include <cstddef>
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

// Where a path is looked for (see above).
enum class ReadtexLookup { Exact, Search };

// The image as stored, from ReadNativeImage.
struct NativeImage {
    std::int32_t width;
    std::int32_t height;
    std::int32_t channels;
    std::int32_t bytesPerValue;  // 1, or 2: `pixels` holds std::uint16_t values in host order
    unsigned char* pixels;
};

// The order of rows in NativeImage's pixels: the file's (row 0 at the bottom first), or the
// top row first, as PNM, PNG and most screens have it.
enum class ReadtexRows { BottomUp, TopDown };

// The pixel formats LoadRGBImage reports: the values of GL_RGB and GL_RGBA.
constexpr unsigned kReadtexRGB = 0x1907;
constexpr unsigned kReadtexRGBA = 0x1908;

// How a file's channels stand for colours, as every viewer shows them: one channel is grey, two
// grey and alpha, three RGB, four or more RGBA (channels behind the fourth are no colour).
// `source[c]` is the channel behind component c of an RGBA pixel, or -1 when the file has none.
struct ReadtexColours {
    unsigned colours;  // 1 (grey) or 3 (RGB): the samples of a PNM
    bool alpha;
    int source[4];
};
constexpr ReadtexColours ReadtexColoursOf(unsigned channels) {
    const int grey = channels > 0 ? 0 : -1;
    const int alphaChannel = channels < 3 ? 1 : 3;
    const int alpha = unsigned(alphaChannel) < channels ? alphaChannel : -1;
    return channels < 3 ? ReadtexColours{1, alpha >= 0, {grey, grey, grey, alpha}}
                        : ReadtexColours{3, alpha >= 0, {0, 1, 2, alpha}};
}

// Bytes per pixel of ReadImageFile's pixels for a file of `channels` channels: 3 below four
// channels (a grey alpha is dropped there), else 4.
constexpr unsigned RawImagePixelSize(unsigned channels) {
    return channels >= 4 ? 4 : 3;
}

RawImage* RawImageOpen(const char* filename, ReadtexLookup lookup = ReadtexLookup::Search);
RawImage* RawImageOpenDescriptor(int fd, const char* name);
RawImage* RawImageOpenMemory(const void* bytes, std::size_t length, const char* name);
bool RawImageGetRow(RawImage* raw, unsigned char* row, unsigned y, unsigned z);
bool RawImageGetWordRow(RawImage* raw, unsigned char* words, unsigned y, unsigned z);
bool RawImageGetPixelRow(RawImage* raw, unsigned char* pixels, unsigned y, unsigned pixelSize);
void RawImageRelease(RawImage* raw);
LoadedImage* ReadImageFile(const char* filename, ReadtexLookup lookup = ReadtexLookup::Search);
LoadedImage* ReadImageMemory(const void* bytes, std::size_t length, const char* name);
NativeImage* ReadNativeImage(const char* filename, ReadtexRows rows = ReadtexRows::BottomUp,
                             ReadtexLookup lookup = ReadtexLookup::Exact);
NativeImage* ReadNativeImageMemory(const void* bytes, std::size_t length, const char* name,
                                   ReadtexRows rows = ReadtexRows::BottomUp);

enum class ReadtexStorage { Rle, Verbatim };
struct ReadtexWriteOptions {
    ReadtexStorage storage = ReadtexStorage::Rle;
    const char* name = nullptr;                 // the image name field, null for none
    ReadtexRows rows = ReadtexRows::BottomUp;   // the order of the image's rows
    bool bigEndian = false;                     // 16-bit values big-endian, not in host order
};
bool WriteImageFile(const char* path, const NativeImage& image,
                    const ReadtexWriteOptions& options = ReadtexWriteOptions());
unsigned char* WriteImageMemory(const NativeImage& image, const ReadtexWriteOptions& options,
                                std::size_t* length);
typedef bool (*ReadtexRowSource)(unsigned char* pixels, unsigned first, unsigned count, void* context);
bool WriteImageRows(std::FILE* stream, bool seekable, const char* name, const NativeImage& shape,
                    const ReadtexWriteOptions& options, ReadtexRowSource fill, void* context);

// What messages call an image in memory that has no name.
constexpr char kReadtexMemoryName[] = "(memory)";
const char* ReadtexLastError();
typedef void (*ReadtexMessageHandler)(const char* line, void* context);
void ReadtexSetMessageHandler(ReadtexMessageHandler handler, void* context);

constexpr std::uint64_t kReadtexDefaultPixelLimit = 178956970;
void ReadtexSetPixelLimit(std::uint64_t pixels);
std::uint64_t ReadtexPixelLimit();

// Decodes of at least this many pixels (4096 x 2048) may run on several threads: below, one
// thread fills a buffer about as fast as memory takes it.
constexpr std::uint64_t kReadtexThreadedPixels = std::uint64_t(4096) * 2048;
// The default number of threads: an image of one or two channels is mostly fresh pages, which
// one more thread fills for about the same processor time.
constexpr unsigned kReadtexMostThreads = 4;
constexpr unsigned kReadtexMostGreyThreads = 5;
// Requests above this are taken as this: the processors cap a decode long before.
constexpr unsigned kReadtexLargestThreadRequest = 1024;
void ReadtexSetThreads(unsigned threads);
unsigned ReadtexThreads();

unsigned char* LoadRGBImage(const char* filename, int* width, int* height, unsigned* format,
                            ReadtexLookup lookup = ReadtexLookup::Search);
std::uint16_t* LoadYUVImage(const char* filename, int* width, int* height,
                            ReadtexLookup lookup = ReadtexLookup::Search);
unsigned char* LoadRGBImageMemory(const void* bytes, std::size_t length, const char* name,
                                  int* width, int* height, unsigned* format);
std::uint16_t* LoadYUVImageMemory(const void* bytes, std::size_t length, const char* name,
                                  int* width, int* height);

// The ...Exact names, for callers written against them.
inline RawImage* RawImageOpenExact(const char* filename) {
    return RawImageOpen(filename, ReadtexLookup::Exact);
}
inline LoadedImage* ReadImageFileExact(const char* filename) {
    return ReadImageFile(filename, ReadtexLookup::Exact);
}
inline unsigned char* LoadRGBImageExact(const char* filename, int* width, int* height,
                                        unsigned* format) {
    return LoadRGBImage(filename, width, height, format, ReadtexLookup::Exact);
}
inline std::uint16_t* LoadYUVImageExact(const char* filename, int* width, int* height) {
    return LoadYUVImage(filename, width, height, ReadtexLookup::Exact);
}

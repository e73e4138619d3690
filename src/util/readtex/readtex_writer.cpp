// The writer: a NativeImage to the bytes of an SGI file, in memory or put in place as a file.
#include "readtex.h"
#include "readtex_internal.h"
#include "readtex_kernels.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace readtex_internal;

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kLongestPacket = 127;  // a control's low seven bits
constexpr std::size_t kNameBytes = 80;       // the image name field, its NUL included
constexpr std::size_t kLargestSide = 65535;
// Rows go to a file through a stretch of kStretchBytes; a row source fills bands of up to
// kBandBytes. Fed by a row source (a converter, as a rule a new process, whose every buffer is
// fresh pages), both are a sixteenth of the image, or kLeastBuffer: a small image's fresh pages
// cost more than a few more calls. A whole image in memory keeps the full stretch, which a
// process writing file after file gets back from its heap each time.
constexpr std::size_t kStretchBytes = std::size_t(256) << 10;
constexpr std::size_t kBandBytes = std::size_t(512) << 10;
constexpr std::size_t kLeastBuffer = std::size_t(16) << 10;

std::size_t BufferBytes(std::size_t imageBytes, std::size_t most) {
    return std::clamp(imageBytes / 16, kLeastBuffer, most);
}

void PutBe16(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
}

void PutBe32(unsigned char* p, std::uint32_t value) {
    PutBe16(p, value >> 16);
    PutBe16(p + 2, value & 0xFFFF);
}

// The 512 bytes before the rows: magic, storage, bytes per value, dimension, sizes, the value
// range (the full range of the depth: netpbm takes the largest value as its maxval), the name.
void PutHeader(unsigned char* header, const NativeImage& image, const ReadtexWriteOptions& options) {
    std::memset(header, 0, kHeaderBytes);
    PutBe16(header, 474);
    header[2] = options.storage == ReadtexStorage::Rle ? 1 : 0;
    header[3] = static_cast<unsigned char>(image.bytesPerValue);
    PutBe16(header + 4, image.channels > 1 ? 3 : image.height > 1 ? 2 : 1);
    PutBe16(header + 6, unsigned(image.width));
    PutBe16(header + 8, unsigned(image.height));
    PutBe16(header + 10, unsigned(image.channels));
    PutBe32(header + 16, image.bytesPerValue == 2 ? 65535 : 255);
    if (options.name) {
        std::memcpy(header + 24, options.name, std::min(std::strlen(options.name), kNameBytes - 1));
    }
}

// Channel z of one pixel row (interleaved values) as the file stores it, into `out`: bytes, or
// big-endian words, swapped from host order unless `bigEndian`.
template <typename Value>
void GatherStored(const unsigned char* pixels, std::size_t width, unsigned channels, unsigned z, bool bigEndian,
                  unsigned char* out) {
    if (width == 0) return;  // the pixels may then be null
    if constexpr (sizeof(Value) == 1) {
        if (channels == 1) {
            std::memcpy(out, pixels, width);
        } else {
            GatherChannel(out, pixels, channels, z, width);
        }
    } else {
        const unsigned char* in = pixels + 2 * z;
        const std::size_t step = 2 * std::size_t(channels);
        for (std::size_t x = 0; x < width; x++, in += step, out += 2) {
            std::uint16_t value;
            std::memcpy(&value, in, 2);
            if (!bigEndian) PutBe16(reinterpret_cast<unsigned char*>(&value), value);
            std::memcpy(out, &value, 2);
        }
    }
}

// A control as stored: a byte, or a big-endian word.
template <typename Value>
unsigned char* PutControl(unsigned char* out, unsigned value) {
    if constexpr (sizeof(Value) == 2) {
        PutBe16(out, value);
        return out + 2;
    } else {
        *out = static_cast<unsigned char>(value);
        return out + 1;
    }
}

// The packets of a row of values as stored (their bytes in the file's order: equal bytes are
// equal values either way): runs of three or more equal values, literals between them, at most
// 127 values a packet, and a zero control at the end. Returns the end of what it wrote, at most
// MostPackedBytes.
template <typename Value>
unsigned char* PackRow(const Value* row, std::size_t count, unsigned char* out) {
    // A row of no pixel is stored in no byte: a reader takes no more bytes than 256 a pixel.
    if (count == 0) return out;
    std::size_t at = 0;
    while (at < count) {
        const std::size_t most = std::min(count - at, kLongestPacket);
        std::size_t run = 1;
        if constexpr (sizeof(Value) == 1) {
            run = RunLength(row, at, at + most);
        } else {
            while (run < most && row[at + run] == row[at]) run++;
        }
        if (run >= 3) {
            out = PutControl<Value>(out, unsigned(run));
            std::memcpy(out, row + at, sizeof(Value));
            out += sizeof(Value);
            at += run;
            continue;
        }
        // A literal ends where three equal values begin.
        const std::size_t start = at, end = at + most;
        at += run;
        if constexpr (sizeof(Value) == 1) {
            at = FindTriple(row, at, end, count);
        } else {
            while (at < end && !(at + 2 < count && row[at] == row[at + 1] && row[at] == row[at + 2])) at++;
        }
        out = PutControl<Value>(out, unsigned(0x80 | (at - start)));
        std::memcpy(out, row + start, (at - start) * sizeof(Value));
        out += (at - start) * sizeof(Value);
    }
    return PutControl<Value>(out, 0);
}

// The most bytes PackRow writes for `count` values: all literals, a control per 127, the end.
std::size_t MostPackedBytes(std::size_t count, unsigned bytesPerValue) {
    return (count + (count + kLongestPacket - 1) / kLongestPacket + 1) * bytesPerValue;
}

std::size_t TableBytes(const NativeImage& image, const ReadtexWriteOptions& options) {
    return options.storage == ReadtexStorage::Rle ? 8 * std::size_t(image.height) * std::size_t(image.channels) : 0;
}

// Where the encoded rows go: the whole file in memory, written in place, or a descriptor, the
// bytes of neighbouring places gathered in a stretch and written at their offset.
struct Sink {
    unsigned char* file = nullptr;  // the file in memory, or null
    int fd = -1;
    std::uint64_t base = 0;         // where the file starts on `fd`
    unsigned char* stretch = nullptr;
    std::size_t capacity = 0, staged = 0;
    std::uint64_t stagedAt = 0;     // the file offset of the stretch's first byte
    int error = 0;

    bool Flush() {
        const bool written = staged == 0 || WriteFileAt(fd, stretch, staged, base + stagedAt, &error);
        staged = 0;
        return written;
    }
    // Room for up to `most` bytes at offset `at` of the file (null when a write failed);
    // Commit(count) once `count` of them are there.
    unsigned char* Room(std::uint64_t at, std::size_t most) {
        if (file) return file + at;
        if (staged && (at != stagedAt + staged || staged + most > capacity) && !Flush()) return nullptr;
        if (staged == 0) stagedAt = at;
        return stretch + staged;
    }
    void Commit(std::size_t count) {
        if (!file) staged += count;
    }
};

// Rows first..first+count-1 of `image` (in options.rows order), whose pixels `band` holds, to
// the sink: each channel's rows from the lowest, verbatim ones at their place, run-length ones
// at `*cursor` onwards, their entries in `tables` (both tables, 8 bytes a row). `row` holds one
// stored row. False when a write failed.
template <typename Value>
bool EncodeBand(const NativeImage& image, const ReadtexWriteOptions& options, const unsigned char* band,
                unsigned first, unsigned count, Value* row, unsigned char* tables, Sink* sink,
                std::uint64_t* cursor) {
    const std::size_t width = std::size_t(image.width), height = std::size_t(image.height);
    const unsigned channels = unsigned(image.channels);
    const std::size_t rows = height * channels, pixelRowBytes = width * channels * sizeof(Value);
    const std::size_t storedBytes = width * sizeof(Value);
    const bool rle = options.storage == ReadtexStorage::Rle, topDown = options.rows == ReadtexRows::TopDown;
    const bool bigEndian = options.bigEndian;
    const std::size_t most = rle ? MostPackedBytes(width, sizeof(Value)) : storedBytes;
    for (unsigned z = 0; z < channels; z++) {
        for (unsigned i = 0; i < count; i++) {
            // The band's rows from the lowest stored row up.
            const unsigned k = topDown ? count - 1 - i : i;
            const std::size_t y = topDown ? height - 1 - (first + k) : first + k;
            const unsigned char* pixels = band ? band + k * pixelRowBytes : nullptr;
            const std::size_t index = y + z * height;
            const std::uint64_t at = rle ? *cursor : kHeaderBytes + index * storedBytes;
            unsigned char* out = sink->Room(at, most);
            if (!out) return false;
            if (!rle) {
                GatherStored<Value>(pixels, width, channels, z, bigEndian, out);
                sink->Commit(storedBytes);
                continue;
            }
            GatherStored<Value>(pixels, width, channels, z, bigEndian, reinterpret_cast<unsigned char*>(row));
            const std::size_t length = std::size_t(PackRow<Value>(row, width, out) - out);
            // The tables hold 32-bit offsets: a row that would end past them is refused, not
            // written at an offset that wraps.
            if (at + length > 0xFFFFFFFFu) {
                sink->error = EFBIG;
                return false;
            }
            PutBe32(tables + 4 * index, std::uint32_t(at));
            PutBe32(tables + 4 * (rows + index), std::uint32_t(length));
            sink->Commit(length);
            *cursor += length;
        }
    }
    return true;
}

// The length of the file once every row is encoded.
std::uint64_t FileLength(const NativeImage& image, const ReadtexWriteOptions& options, std::uint64_t cursor) {
    if (options.storage == ReadtexStorage::Rle) return cursor;
    return kHeaderBytes + std::uint64_t(image.height) * unsigned(image.channels) * unsigned(image.width) *
                              unsigned(image.bytesPerValue);
}

// Room for the whole file in memory, or null after a message.
unsigned char* AllocateFile(const NativeImage& image, const ReadtexWriteOptions& options) {
    const std::size_t width = std::size_t(image.width), bytes = std::size_t(image.bytesPerValue);
    const std::size_t rows = std::size_t(image.height) * std::size_t(image.channels);
    const bool rle = options.storage == ReadtexStorage::Rle;
    const std::size_t most = kHeaderBytes + TableBytes(image, options) +
                             rows * (rle ? MostPackedBytes(width, unsigned(bytes)) : width * bytes);
    unsigned char* file = static_cast<unsigned char*>(std::malloc(most));
    if (!file) SayOutOfMemory();
    return file;
}

// The image's rows a band at a time from fill (or at once from image.pixels when fill is null),
// into the sink, the tables and the header last; `header` holds the header and the tables.
// False after a message naming `name`, or with sink->error set for the caller to report.
template <typename Value>
bool EncodeImage(const NativeImage& image, const ReadtexWriteOptions& options, ReadtexRowSource fill,
                 void* context, unsigned char* header, Sink* sink, std::uint64_t* length) {
    const std::size_t width = std::size_t(image.width), height = std::size_t(image.height);
    const std::size_t tableBytes = TableBytes(image, options);
    const std::size_t pixelRowBytes = width * std::size_t(image.channels) * sizeof(Value);
    const unsigned bandRows =
        !fill || pixelRowBytes == 0 ? unsigned(height)
                                    : unsigned(std::clamp<std::size_t>(
                                          BufferBytes(pixelRowBytes * height, kBandBytes) / pixelRowBytes, 1, height));
    Value* row = static_cast<Value*>(std::malloc(width * sizeof(Value) + 1));
    unsigned char* band = fill && pixelRowBytes ? static_cast<unsigned char*>(std::malloc(bandRows * pixelRowBytes)) : nullptr;
    bool done = row && (band || !fill || pixelRowBytes == 0);
    if (!done) SayOutOfMemory();
    std::uint64_t cursor = kHeaderBytes + tableBytes;
    for (unsigned first = 0; done && first < height; first += bandRows) {
        const unsigned count = unsigned(std::min<std::size_t>(bandRows, height - first));
        const unsigned char* pixels = image.pixels ? image.pixels + first * pixelRowBytes : nullptr;
        if (fill && band) {
            done = fill(band, first, count, context);
            pixels = band;
        }
        done = done && EncodeBand<Value>(image, options, pixels, first, count, row, header + kHeaderBytes, sink, &cursor);
    }
    std::free(row);
    std::free(band);
    if (!done) return false;
    PutHeader(header, image, options);
    *length = FileLength(image, options, cursor);
    if (sink->file) return true;
    return sink->Flush() && WriteFileAt(sink->fd, header, kHeaderBytes + tableBytes, sink->base, &sink->error);
}

// The whole file in one buffer, `*length` bytes of it; null after a message.
template <typename Value>
unsigned char* EncodeToMemory(const NativeImage& image, const ReadtexWriteOptions& options, ReadtexRowSource fill,
                              void* context, std::size_t* length, int* error) {
    Sink sink;
    if (!(sink.file = AllocateFile(image, options))) return nullptr;
    std::uint64_t bytes = 0;
    if (!EncodeImage<Value>(image, options, fill, context, sink.file, &sink, &bytes)) {
        *error = sink.error;
        std::free(sink.file);
        return nullptr;
    }
    *length = std::size_t(bytes);
    // What the packets did not take goes back.
    if (unsigned char* fitted = static_cast<unsigned char*>(std::realloc(sink.file, *length))) sink.file = fitted;
    return sink.file;
}

// The file written at offsets from `base` on `fd` through a stretch (no larger than the file),
// so that no image-sized buffer is needed, `*length` bytes of it. False after a message, or with
// *error set.
template <typename Value>
bool EncodeToDescriptor(const NativeImage& image, const ReadtexWriteOptions& options, ReadtexRowSource fill,
                        void* context, int fd, std::uint64_t base, std::uint64_t* length, int* error) {
    Sink sink;
    sink.fd = fd;
    sink.base = base;
    const std::size_t rows = std::size_t(image.height) * std::size_t(image.channels);
    const std::size_t rowMost = MostPackedBytes(std::size_t(image.width), sizeof(Value));
    const std::size_t stretch = fill ? BufferBytes(rows * rowMost, kStretchBytes) : kStretchBytes;
    sink.capacity = std::min(stretch, rows * rowMost) + rowMost;
    sink.stretch = static_cast<unsigned char*>(std::malloc(sink.capacity));
    unsigned char* header = static_cast<unsigned char*>(std::malloc(kHeaderBytes + TableBytes(image, options)));
    bool written = false;
    if (!sink.stretch || !header) {
        SayOutOfMemory();
    } else {
        written = EncodeImage<Value>(image, options, fill, context, header, &sink, length);
    }
    std::free(sink.stretch);
    std::free(header);
    *error = sink.error;
    return written;
}

// Refuses, with a message naming `name`, what an SGI file cannot hold; `pixels` when the image's
// pixels are to be there.
bool Writable(const NativeImage& image, const char* name, bool pixels) {
    const char* wrong = nullptr;
    if (image.width < 0 || image.height < 0 || std::size_t(image.width) > kLargestSide ||
        std::size_t(image.height) > kLargestSide) {
        wrong = "its sides must be 0 to 65535 pixels";
    } else if (image.channels < 1 || image.channels > 4) {
        wrong = "it must have 1 to 4 channels";
    } else if (image.bytesPerValue != 1 && image.bytesPerValue != 2) {
        wrong = "its values must be of 1 or 2 bytes";
    } else if (pixels && !image.pixels && image.width > 0 && image.height > 0) {
        wrong = "it has no pixels";
    }
    if (!wrong) return true;
    ReportFile(name, "cannot write an SGI image of %d x %d pixels, %d channels of %d bytes: %s",
               image.width, image.height, image.channels, image.bytesPerValue, wrong);
    return false;
}

// The whole file in memory; null after a message, or with *error set for the caller to report.
unsigned char* ToMemory(const NativeImage& image, const ReadtexWriteOptions& options, ReadtexRowSource fill,
                        void* context, std::size_t* length, int* error) {
    return image.bytesPerValue == 2 ? EncodeToMemory<std::uint16_t>(image, options, fill, context, length, error)
                                    : EncodeToMemory<unsigned char>(image, options, fill, context, length, error);
}

bool ToDescriptor(const NativeImage& image, const ReadtexWriteOptions& options, ReadtexRowSource fill,
                  void* context, int fd, std::uint64_t base, std::uint64_t* length, int* error) {
    return image.bytesPerValue == 2
               ? EncodeToDescriptor<std::uint16_t>(image, options, fill, context, fd, base, length, error)
               : EncodeToDescriptor<unsigned char>(image, options, fill, context, fd, base, length, error);
}

}  // namespace

unsigned char* WriteImageMemory(const NativeImage& image, const ReadtexWriteOptions& options,
                                std::size_t* length) {
    return OneReaderCall([&]() -> unsigned char* {
        if (!Writable(image, kReadtexMemoryName, true)) return nullptr;
        std::size_t bytes = 0;
        int error = 0;
        unsigned char* file = ToMemory(image, options, nullptr, nullptr, &bytes, &error);
        if (file) *length = bytes;
        else if (error) ReportSystemError(kReadtexMemoryName, error);
        return file;
    });
}

bool WriteImageFile(const char* path, const NativeImage& image, const ReadtexWriteOptions& options) {
    return OneReaderCall([&]() -> bool {
        if (!Writable(image, path, true)) return false;
        int error = 0;
        char temporary[kLongestWrittenPath];
        const int fd = OpenReplacement(path, temporary, sizeof temporary, &error);
        bool written = false;
        if (fd >= 0) {
            std::uint64_t length = 0;
            const bool complete = ToDescriptor(image, options, nullptr, nullptr, fd, 0, &length, &error);
            written = complete && FinishReplacement(fd, temporary, path, &error);
            // FinishReplacement closed the file, whatever it returned.
            if (!written) AbandonReplacement(complete ? -1 : fd, temporary);
        }
        if (!written && error) ReportSystemError(path, error);
        return written;
    });
}

bool WriteImageRows(std::FILE* stream, bool seekable, const char* name, const NativeImage& shape,
                    const ReadtexWriteOptions& options, ReadtexRowSource fill, void* context) {
    return OneReaderCall([&]() -> bool {
        if (!Writable(shape, name, false)) return false;
        int error = 0;
        bool written = false;
        if (seekable) {
            int fd = -1;
            std::uint64_t base = 0, length = 0;
            // The stream is left behind the file, as a stream written in order would be.
            written = StreamDescriptor(stream, &fd, &base, &error) &&
                      ToDescriptor(shape, options, fill, context, fd, base, &length, &error) &&
                      SeekStream(stream, base + length, &error);
        } else {
            std::size_t length = 0;
            unsigned char* file = ToMemory(shape, options, fill, context, &length, &error);
            written = file && std::fwrite(file, 1, length, stream) == length;
            if (file && !written) error = errno ? errno : EIO;
            std::free(file);
        }
        if (!written && error) ReportSystemError(name, error);
        return written;
    });
}

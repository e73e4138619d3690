// The writer: a NativeImage to the bytes of an SGI file, in memory or put in place as a file.
#include "readtex.h"
#include "readtex_internal.h"
#include "readtex_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace readtex_internal;

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kLongestPacket = 127;  // a control's low seven bits
constexpr std::size_t kNameBytes = 80;       // the image name field, its NUL included
constexpr std::size_t kLargestSide = 65535;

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

// Stored row y of channel z (y = 0 at the bottom) as values of `Value`, from the interleaved pixels.
template <typename Value>
void GatherRow(const NativeImage& image, const ReadtexWriteOptions& options, unsigned y, unsigned z,
               Value* row) {
    const std::size_t width = std::size_t(image.width), channels = std::size_t(image.channels);
    if (width == 0) return;  // the pixels may then be null
    const unsigned from = options.rows == ReadtexRows::TopDown ? unsigned(image.height) - 1 - y : y;
    const Value* in = reinterpret_cast<const Value*>(image.pixels) + from * width * channels + z;
    if (channels == 1) {
        std::memcpy(row, in, width * sizeof(Value));
    } else if constexpr (sizeof(Value) == 1) {
        GatherChannel(row, in - z, unsigned(channels), z, width);
    } else {
        for (std::size_t x = 0; x < width; x++, in += channels) row[x] = *in;
    }
}

// One value or control as stored: a byte, or a big-endian word.
template <typename Value>
unsigned char* Put(unsigned char* out, unsigned value) {
    if constexpr (sizeof(Value) == 2) {
        PutBe16(out, value);
        return out + 2;
    } else {
        *out = static_cast<unsigned char>(value);
        return out + 1;
    }
}

// The packets of a row: runs of three or more equal values, literals between them, at most 127
// values a packet, and a zero control at the end. Returns the end of what it wrote, at most
// MostPackedBytes.
template <typename Value>
unsigned char* PackRow(const Value* row, std::size_t count, unsigned char* out) {
    // A row of no pixel is stored in no byte: a reader takes no more bytes than 256 a pixel.
    if (count == 0) return out;
    std::size_t at = 0;
    while (at < count) {
        std::size_t run = 1;
        const std::size_t most = std::min(count - at, kLongestPacket);
        while (run < most && row[at + run] == row[at]) run++;
        if (run >= 3) {
            out = Put<Value>(out, unsigned(run));
            out = Put<Value>(out, row[at]);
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
        out = Put<Value>(out, unsigned(0x80 | (at - start)));
        if constexpr (sizeof(Value) == 1) {
            std::memcpy(out, row + start, at - start);
            out += at - start;
        } else {
            for (std::size_t i = start; i < at; i++) out = Put<Value>(out, row[i]);
        }
    }
    return Put<Value>(out, 0);
}

// The most bytes PackRow writes for `count` values: all literals, a control per 127, the end.
std::size_t MostPackedBytes(std::size_t count, unsigned bytesPerValue) {
    return (count + (count + kLongestPacket - 1) / kLongestPacket + 1) * bytesPerValue;
}

// The rows of `image`, channel by channel from the bottom row, packed or verbatim, into
// `buffer` (`capacity` bytes, at least one packed row's most) whose first byte lands at `offset`
// in the file; whenever the next row might not fit, what is there goes to flush(bytes, count,
// offset) first. Run-length rows' entries go to `tables` (both tables, 8 bytes a row). Returns
// the file's length, or 0 when a flush failed.
template <typename Value, typename Flush>
std::size_t EncodeRows(const NativeImage& image, const ReadtexWriteOptions& options, Value* row,
                       unsigned char* tables, unsigned char* buffer, std::size_t capacity,
                       std::size_t offset, Flush flush) {
    const std::size_t width = std::size_t(image.width), height = std::size_t(image.height);
    const std::size_t channels = std::size_t(image.channels), rows = height * channels;
    const bool rle = options.storage == ReadtexStorage::Rle;
    const std::size_t most = rle ? MostPackedBytes(width, sizeof(Value)) : width * sizeof(Value);
    unsigned char* out = buffer;
    for (std::size_t z = 0; z < channels; z++) {
        for (std::size_t y = 0; y < height; y++) {
            if (std::size_t(out - buffer) + most > capacity) {
                if (!flush(buffer, std::size_t(out - buffer), offset)) return 0;
                offset += std::size_t(out - buffer);
                out = buffer;
            }
            unsigned char* start = out;
            if (!rle && sizeof(Value) == 1) {
                // The row's bytes are the stored bytes.
                GatherRow<Value>(image, options, unsigned(y), unsigned(z), reinterpret_cast<Value*>(out));
                out += width;
                continue;
            }
            GatherRow<Value>(image, options, unsigned(y), unsigned(z), row);
            if (rle) {
                out = PackRow<Value>(row, width, out);
                const std::size_t index = y + z * height;
                PutBe32(tables + 4 * index, std::uint32_t(offset + std::size_t(start - buffer)));
                PutBe32(tables + 4 * (rows + index), std::uint32_t(out - start));
            } else {
                for (std::size_t x = 0; x < width; x++) out = Put<Value>(out, row[x]);
            }
        }
    }
    if (!flush(buffer, std::size_t(out - buffer), offset)) return 0;
    return offset + std::size_t(out - buffer);
}

std::size_t TableBytes(const NativeImage& image, const ReadtexWriteOptions& options) {
    return options.storage == ReadtexStorage::Rle ? 8 * std::size_t(image.height) * std::size_t(image.channels) : 0;
}

// The whole file in one buffer.
template <typename Value>
unsigned char* EncodeToMemory(const NativeImage& image, const ReadtexWriteOptions& options, std::size_t* length) {
    const std::size_t width = std::size_t(image.width);
    const std::size_t rows = std::size_t(image.height) * std::size_t(image.channels);
    const bool rle = options.storage == ReadtexStorage::Rle;
    const std::size_t first = kHeaderBytes + TableBytes(image, options);
    const std::size_t most = first + rows * (rle ? MostPackedBytes(width, sizeof(Value)) : width * sizeof(Value));
    unsigned char* file = static_cast<unsigned char*>(std::malloc(most));
    Value* row = static_cast<Value*>(std::malloc(width * sizeof(Value) + 1));
    if (!file || !row) {
        std::free(file);
        std::free(row);
        SayOutOfMemory();
        return nullptr;
    }
    PutHeader(file, image, options);
    *length = EncodeRows<Value>(image, options, row, file + kHeaderBytes, file + first, most - first, first,
                                [](const unsigned char*, std::size_t, std::size_t) { return true; });
    std::free(row);
    // What the packets did not take goes back.
    if (unsigned char* fitted = static_cast<unsigned char*>(std::realloc(file, *length))) file = fitted;
    return file;
}

// The file written a stretch at a time, so that no image-sized buffer is needed: the rows in
// stretches of about kStretchBytes, then the tables and the header in front of them.
constexpr std::size_t kStretchBytes = std::size_t(256) << 10;

template <typename Value>
bool EncodeToFile(const NativeImage& image, const ReadtexWriteOptions& options, const char* path) {
    const std::size_t width = std::size_t(image.width);
    const std::size_t tableBytes = TableBytes(image, options);
    const std::size_t capacity = kStretchBytes + MostPackedBytes(width, sizeof(Value));
    unsigned char* tables = static_cast<unsigned char*>(std::malloc(tableBytes + kHeaderBytes));
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    Value* row = static_cast<Value*>(std::malloc(width * sizeof(Value) + 1));
    bool written = false;
    int error = 0;
    char temporary[kLongestWrittenPath];
    const int fd = tables && buffer && row ? OpenReplacement(path, temporary, sizeof temporary, &error) : -1;
    if (!tables || !buffer || !row) {
        SayOutOfMemory();
    } else if (fd >= 0) {
        const auto flush = [&](const unsigned char* bytes, std::size_t count, std::size_t at) {
            return WriteFileAt(fd, bytes, count, at, &error);
        };
        PutHeader(tables + tableBytes, image, options);
        const bool complete =
            EncodeRows<Value>(image, options, row, tables, buffer, capacity, kHeaderBytes + tableBytes, flush) &&
            flush(tables, tableBytes, kHeaderBytes) && flush(tables + tableBytes, kHeaderBytes, 0);
        written = complete && FinishReplacement(fd, temporary, path, &error);
        // FinishReplacement closed the file, whatever it returned.
        if (!written) AbandonReplacement(complete ? -1 : fd, temporary);
    }
    if (!written && error) ReportSystemError(path, error);
    std::free(tables);
    std::free(buffer);
    std::free(row);
    return written;
}

// Refuses, with a message naming `name`, what an SGI file cannot hold.
bool Writable(const NativeImage& image, const char* name) {
    const char* wrong = nullptr;
    if (image.width < 0 || image.height < 0 || std::size_t(image.width) > kLargestSide ||
        std::size_t(image.height) > kLargestSide) {
        wrong = "its sides must be 0 to 65535 pixels";
    } else if (image.channels < 1 || image.channels > 4) {
        wrong = "it must have 1 to 4 channels";
    } else if (image.bytesPerValue != 1 && image.bytesPerValue != 2) {
        wrong = "its values must be of 1 or 2 bytes";
    } else if (!image.pixels && image.width > 0 && image.height > 0) {
        wrong = "it has no pixels";
    }
    if (!wrong) return true;
    ReportFile(name, "cannot write an SGI image of %d x %d pixels, %d channels of %d bytes: %s",
               image.width, image.height, image.channels, image.bytesPerValue, wrong);
    return false;
}



}  // namespace

unsigned char* WriteImageMemory(const NativeImage& image, const ReadtexWriteOptions& options,
                                std::size_t* length) {
    return OneReaderCall([&]() -> unsigned char* {
        if (!Writable(image, kReadtexMemoryName)) return nullptr;
        std::size_t bytes = 0;
        unsigned char* file = image.bytesPerValue == 2 ? EncodeToMemory<std::uint16_t>(image, options, &bytes)
                                                       : EncodeToMemory<unsigned char>(image, options, &bytes);
        if (file) *length = bytes;
        return file;
    });
}

bool WriteImageFile(const char* path, const NativeImage& image, const ReadtexWriteOptions& options) {
    return OneReaderCall([&]() -> bool {
        if (!Writable(image, path)) return false;
        return image.bytesPerValue == 2 ? EncodeToFile<std::uint16_t>(image, options, path)
                                        : EncodeToFile<unsigned char>(image, options, path);
    });
}

// The SGI reader and the loaders to memory. No GL calls here: this part runs without a context
// (the fuzz target links it alone).
#include "readtex.h"
#include "readtex_internal.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kHeaderBytes = 512;  // rows or the offset table start here
constexpr unsigned kStorageRle = 1;
constexpr std::size_t kRowCapacityPerPixel = 256;

std::uint16_t Be16(const unsigned char* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t Be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reports a failed check and passes on its outcome, so that every check reads as a condition.
bool Checked(bool ok, const char* file, const char* function, const char* condition) {
    if (!ok) std::fprintf(stderr, "%s: %s: check failed: %s\n", file, function, condition);
    return ok;
}

bool CheckedRow(bool ok, const char* file, const char* function, const char* condition, unsigned y,
                unsigned z) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s: check failed: %s (row %u of channel %u)\n", file, function,
                     condition, y, z);
    }
    return ok;
}

#define READTEX_CHECK(cond) Checked((cond), __FILE__, __func__, #cond)
#define READTEX_CHECK_ROW(cond) CheckedRow((cond), __FILE__, __func__, #cond, y, z)

bool IsRle(const RawImage* raw) {
    return (raw->storage >> 8) == kStorageRle;
}

std::size_t RowCapacity(const RawImage* raw) {
    return raw->sizeX * kRowCapacityPerPixel;
}

// malloc(0) may return null, which would read as a failure for an empty image.
void* AllocateZeroed(std::size_t bytes) {
    return std::calloc(bytes ? bytes : 1, 1);
}

bool SeekTo(std::FILE* stream, std::uint64_t offset) {
    return offset <= std::uint64_t(INT64_MAX) && fseeko(stream, off_t(offset), SEEK_SET) == 0;
}

// Reads up to `count` bytes at `offset` without moving the stream: one system call per row,
// where a seek and a buffered read would make two or three. Returns the bytes delivered.
std::size_t ReadAt(std::FILE* stream, void* into, std::size_t count, std::uint64_t offset) {
    if (offset > std::uint64_t(INT64_MAX)) return 0;
    const int fd = fileno(stream);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fd, static_cast<char*>(into) + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

// What a read of `wanted` bytes at `offset` would deliver, found without allocating for it.
// Streams of unknown length (not a regular file) are taken at their word.
std::size_t BytesInFile(std::FILE* stream, std::uint64_t offset, std::size_t wanted) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return wanted;
    const std::uint64_t length = std::uint64_t(info.st_size);
    if (offset >= length) return 0;
    return std::size_t(std::min<std::uint64_t>(wanted, length - offset));
}

// Reads `x` bytes of big-endian 32-bit entries at `offset` into `table`, in host order.
bool ReadTable(RawImage* raw, std::uint32_t* table, std::uint64_t offset, std::size_t x) {
    std::size_t result = 0;
    if (SeekTo(raw->stream, offset)) result = std::fread(table, 1, x, raw->stream);
    if (!Checked(result == x, __FILE__, "RawImageOpen", "result == x")) return false;
    for (std::size_t i = 0; i < x / 4; i++) {
        table[i] = Be32(reinterpret_cast<const unsigned char*>(&table[i]));
    }
    return true;
}

// A hint for large buffers that are filled once from start to end: with transparent huge pages
// a 64 MB image takes 32 page faults instead of 16 000, a quarter of the decoding time.
void AdviseHugePages(void* buffer, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t Large = std::size_t(8) << 20;
    if (bytes < Large) return;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (std::uintptr_t(buffer) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(buffer) + bytes) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

// BT.601 studio range. The coefficients have three decimals and act on components / 255, so
// scaled by 255000 they become integers and truncation gives the formula's exact value;
// single-precision floats miss it at some inputs (white's Cr comes out as 127.99998).
constexpr std::int32_t kYuvScale = 255000;

unsigned ScaledToByte(std::int32_t scaled) {
    return unsigned(std::clamp(scaled, 0, 254 * kYuvScale) / kYuvScale);
}

std::uint16_t LumaChroma(unsigned r, unsigned g, unsigned b, bool cr) {
    const std::int32_t R = std::int32_t(r), G = std::int32_t(g), B = std::int32_t(b);
    const std::int32_t luma = 16 * kYuvScale + 65481 * R + 128553 * G + 24966 * B;
    const std::int32_t chroma = cr ? 128 * kYuvScale + 112000 * R - 93786 * G - 18214 * B
                                   : 128 * kYuvScale - 37797 * R - 74203 * G + 112000 * B;
    return std::uint16_t(ScaledToByte(luma) << 8 | ScaledToByte(chroma));
}

}  // namespace

void FreeImage(LoadedImage* image) {
    std::free(image->pixels);
    std::free(image);
}

RawImage* RawImageOpen(const char* filename) {
    RawImage* raw = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
    if (!raw) {
        std::fputs("Out of memory!\n", stderr);
        return nullptr;
    }

    // A file installed elsewhere may also sit beside the program, e.g. in a build tree.
    raw->stream = std::fopen(filename, "rb");
    if (!raw->stream) {
        if (const char* slash = std::strrchr(filename, '/'))
            raw->stream = std::fopen(slash + 1, "rb");
    }
    if (!raw->stream) {
        std::perror(filename);
        std::free(raw);
        return nullptr;
    }

    unsigned char header[12];
    const std::size_t result = std::fread(header, 1, sizeof header, raw->stream);
    if (!READTEX_CHECK(result == 12)) {
        RawImageRelease(raw);
        return nullptr;
    }
    raw->magic = Be16(header + 0);
    raw->storage = Be16(header + 2);
    raw->dimension = Be16(header + 4);
    raw->sizeX = Be16(header + 6);
    raw->sizeY = Be16(header + 8);
    raw->channels = Be16(header + 10);

    const std::size_t capacity = RowCapacity(raw);
    raw->packedRow = static_cast<unsigned char*>(AllocateZeroed(capacity));
    raw->redRow = static_cast<unsigned char*>(AllocateZeroed(capacity));
    raw->greenRow = static_cast<unsigned char*>(AllocateZeroed(capacity));
    raw->blueRow = static_cast<unsigned char*>(AllocateZeroed(capacity));
    if (raw->channels >= 4) raw->alphaRow = static_cast<unsigned char*>(AllocateZeroed(capacity));
    if (!raw->packedRow || !raw->redRow || !raw->greenRow || !raw->blueRow ||
        (raw->channels >= 4 && !raw->alphaRow)) {
        std::fputs("Out of memory!\n", stderr);
        RawImageRelease(raw);
        return nullptr;
    }

    if (IsRle(raw)) {
        const std::size_t n = std::size_t(raw->sizeY) * raw->channels;
        const std::size_t x = n * 4;
        // The header alone can claim 32 GiB of tables: ask the file before allocating them.
        for (std::uint64_t offset : {kHeaderBytes, kHeaderBytes + x}) {
            const std::size_t result = BytesInFile(raw->stream, offset, x);
            if (!READTEX_CHECK(result == x)) {
                RawImageRelease(raw);
                return nullptr;
            }
        }
        raw->rowOffset = static_cast<std::uint32_t*>(AllocateZeroed(x));
        raw->rowSize = static_cast<std::uint32_t*>(AllocateZeroed(x));
        if (!raw->rowOffset || !raw->rowSize) {
            std::fputs("Out of memory!\n", stderr);
            RawImageRelease(raw);
            return nullptr;
        }
        if (!ReadTable(raw, raw->rowOffset, kHeaderBytes, x) ||
            !ReadTable(raw, raw->rowSize, kHeaderBytes + x, x)) {
            RawImageRelease(raw);
            return nullptr;
        }
    }
    return raw;
}

bool RawImageGetRow(RawImage* raw, unsigned char* row, unsigned y, unsigned z) {
    assert(raw && row && y < raw->sizeY && z < raw->channels);

    if (!IsRle(raw)) {
        const std::uint64_t offset =
            kHeaderBytes + (std::uint64_t(y) + std::uint64_t(z) * raw->sizeY) * raw->sizeX;
        const std::size_t result = ReadAt(raw->stream, row, raw->sizeX, offset);
        return READTEX_CHECK_ROW(result == raw->sizeX);
    }

    // Every count below comes from the file: nothing is read behind the stored bytes or written
    // behind the row buffer.
    const std::size_t capacity = RowCapacity(raw);
    const std::size_t length = raw->rowSize[y + z * raw->sizeY];
    if (!READTEX_CHECK_ROW(length <= capacity)) return false;
    const std::size_t result =
        ReadAt(raw->stream, raw->packedRow, length, raw->rowOffset[y + z * raw->sizeY]);
    // clang-format off
    if (!READTEX_CHECK_ROW(result == (unsigned int)raw->rowSize[y+z*raw->sizeY])) return false;
    // clang-format on

    const unsigned char* in = raw->packedRow;
    std::size_t read = 0, written = 0;
    // The end of the stored bytes ends the row as a zero count does.
    while (read < length) {
        const unsigned control = in[read++];
        const std::size_t count = control & 0x7F;
        if (count == 0) break;
        if (!READTEX_CHECK_ROW(count <= capacity - written)) return false;
        if (control & 0x80) {
            if (!READTEX_CHECK_ROW(count <= length - read)) return false;
            std::memcpy(row + written, in + read, count);
            read += count;
        } else {
            if (!READTEX_CHECK_ROW(read < length)) return false;
            std::memset(row + written, in[read++], count);
        }
        written += count;
    }
    return true;
}

void RawImageRelease(RawImage* raw) {
    if (!raw) return;
    if (raw->stream) std::fclose(raw->stream);
    std::free(raw->packedRow);
    std::free(raw->redRow);
    std::free(raw->greenRow);
    std::free(raw->blueRow);
    std::free(raw->alphaRow);
    std::free(raw->rowOffset);
    std::free(raw->rowSize);
    std::free(raw);
}

LoadedImage* ReadImageFile(const char* filename) {
    RawImage* raw = RawImageOpen(filename);
    if (!raw) {
        std::fputs("File not found\n", stderr);
        return nullptr;
    }

    // Without a channel, the header's sizes are backed by no byte of the file at all.
    if (!READTEX_CHECK(raw->channels > 0)) {
        RawImageRelease(raw);
        return nullptr;
    }
    unsigned char* rows[4] = {raw->redRow, raw->greenRow, raw->blueRow, raw->alphaRow};
    const unsigned planes = std::min<unsigned>(raw->channels, 4);
    // Verbatim rows lie in file order, so the last one proves the rest are there: a truncated
    // file is refused before the pixel buffer its header claims is allocated.
    if (!IsRle(raw) && raw->sizeY > 0 &&
        !RawImageGetRow(raw, rows[0], raw->sizeY - 1, planes - 1)) {
        RawImageRelease(raw);
        return nullptr;
    }

    LoadedImage* image = static_cast<LoadedImage*>(std::calloc(1, sizeof(LoadedImage)));
    if (!image) {
        std::fputs("Out of memory!\n", stderr);
        RawImageRelease(raw);
        return nullptr;
    }
    image->width = raw->sizeX;
    image->height = raw->sizeY;
    image->components = raw->channels;
    const std::size_t pixelBytes = (std::size_t(raw->sizeX) + 1) * (std::size_t(raw->sizeY) + 1) * 4;
    image->pixels = static_cast<unsigned char*>(std::malloc(pixelBytes));
    if (!image->pixels) {
        std::fputs("Out of memory!\n", stderr);
        RawImageRelease(raw);
        std::free(image);
        return nullptr;
    }
    AdviseHugePages(image->pixels, pixelBytes);

    // Channels the file lacks keep the zeros of their fresh buffers.
    const unsigned pixelSize = raw->channels >= 4 ? 4 : 3;
    unsigned char* out = image->pixels;
    for (unsigned y = 0; y < raw->sizeY; y++) {
        for (unsigned z = 0; z < planes; z++) {
            // A packed row may stop short of sizeX; its missing pixels read as 0.
            if (IsRle(raw)) std::memset(rows[z], 0, raw->sizeX);
            if (!RawImageGetRow(raw, rows[z], y, z)) {
                FreeImage(image);
                RawImageRelease(raw);
                return nullptr;
            }
        }
        // One loop per pixel size, with the width and the channel pointers in locals: stores
        // through `out` may alias anything, so fields would be read again for every byte.
        const unsigned char *r = rows[0], *g = rows[1], *b = rows[2], *a = rows[3];
        const unsigned width = raw->sizeX;
        if (pixelSize == 3) {
            for (unsigned x = 0; x < width; x++, out += 3) {
                out[0] = r[x];
                out[1] = g[x];
                out[2] = b[x];
            }
        } else {
            for (unsigned x = 0; x < width; x++, out += 4) {
                // One 32-bit store per pixel, its bytes in memory order red, green, blue, alpha.
                const std::uint32_t pixel =
                    std::endian::native == std::endian::little
                        ? std::uint32_t(r[x]) | std::uint32_t(g[x]) << 8 | std::uint32_t(b[x]) << 16 |
                              std::uint32_t(a[x]) << 24
                        : std::uint32_t(r[x]) << 24 | std::uint32_t(g[x]) << 16 |
                              std::uint32_t(b[x]) << 8 | std::uint32_t(a[x]);
                std::memcpy(out, &pixel, 4);
            }
        }
    }
    RawImageRelease(raw);
    return image;
}

LoadedImage* ReadRGBOrRGBAImage(const char* filename, const char* loader) {
    LoadedImage* image = ReadImageFile(filename);
    if (image && image->components != 3 && image->components != 4) {
        std::fprintf(stderr, "Error in %s %d-component images not implemented\n", loader,
                     image->components);
        FreeImage(image);
        return nullptr;
    }
    return image;
}

GLubyte* LoadRGBImage(const char* filename, GLint* width, GLint* height, GLenum* format) {
    LoadedImage* image = ReadRGBOrRGBAImage(filename, "LoadRGBImage");
    if (!image) return nullptr;
    *format = image->components == 4 ? GL_RGBA : GL_RGB;
    *width = image->width;
    *height = image->height;

    const std::size_t bytes =
        std::size_t(image->width) * std::size_t(image->height) * std::size_t(image->components);
    GLubyte* copy = static_cast<GLubyte*>(std::malloc(bytes ? bytes : 1));
    if (copy) std::memcpy(copy, image->pixels, bytes);
    FreeImage(image);
    return copy;
}

GLushort* LoadYUVImage(const char* filename, GLint* width, GLint* height) {
    LoadedImage* image = ReadRGBOrRGBAImage(filename, "LoadYUVImage");
    if (!image) return nullptr;
    *width = image->width;
    *height = image->height;

    const std::size_t count = std::size_t(image->width) * std::size_t(image->height);
    GLushort* yuv = static_cast<GLushort*>(std::malloc(count ? count * sizeof(GLushort) : 1));
    if (!yuv) {
        FreeImage(image);
        return nullptr;
    }
    const unsigned char* in = image->pixels;
    GLushort* out = yuv;
    for (std::int32_t i = 0; i < image->height; i++) {
        // Cb on even columns, Cr on odd ones, starting afresh on every row.
        for (std::int32_t j = 0; j < image->width; j++) {
            *out++ = LumaChroma(in[0], in[1], in[2], j % 2 == 1);
            in += image->components;
        }
    }
    FreeImage(image);
    return yuv;
}

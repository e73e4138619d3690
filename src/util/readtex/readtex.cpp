// The SGI reader: opening a file, its rows and its interleaved pixel rows. No GL calls here: this
// part runs without a context (the fuzz target links it alone).
//
// [SECTION] Byte order and sizes
// [SECTION] Reading stretches of the file
// [SECTION] Opening and releasing
// [SECTION] Rows
#include "readtex.h"
#include "readtex_internal.h"
#include "readtex_kernels.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace readtex_internal;

namespace {

// =============================================================================================
// [SECTION] Byte order and sizes

constexpr std::uint64_t kHeaderBytes = 512;  // rows or the offset table start here
constexpr std::size_t kRowCapacityPerPixel = 256;
// Rows are read a stretch at a time: tens of rows of a channel per system call where rows
// follow one another, about one row per call where they are scattered. Each window's buffer is
// allocated once, at its largest, and that is kept small: at most a quarter of a byte per
// pixel of the image, and 64 KB. Scratch memory near the image's size makes glibc give the top
// of its heap back at the end of every decode, so that the next one faults all its pages in
// again (four windows of 256 KB did that to a 512 x 512 decode); and a program that loads one
// texture pays for every page it touches.
constexpr std::size_t kLargestWindow = std::size_t(64) << 10;
constexpr std::size_t kSmallestWindow = std::size_t(4) << 10;
std::uint16_t Be16(const unsigned char* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t Be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

unsigned BytesPerValue(const RawImage* raw) {
    return raw->storage & 0xFF;
}

std::size_t RowCapacity(const RawImage* raw) {
    return raw->sizeX * kRowCapacityPerPixel;
}

// A row buffer of sizeX * 256 bytes for RawImageGetRow's callers, or of sizeX + kBlock bytes
// for pixel rows. Only the start is ever read, so only that is zeroed: a buffer from the heap
// would otherwise be cleared in full at every open.
unsigned char* AllocateRow(const RawImage* raw, bool pixelRowsOnly) {
    const std::size_t start = raw->sizeX + kBlock;
    const std::size_t capacity = pixelRowsOnly ? start : RowCapacity(raw);
    unsigned char* row = static_cast<unsigned char*>(std::malloc(capacity ? capacity : 1));
    if (row) std::memset(row, 0, std::min(capacity, start));
    return row;
}

// =============================================================================================
// [SECTION] Reading stretches of the file

enum class ReadResult { Ok, PastTheEnd, OutOfMemory };

// Up to `count` bytes of the image at `offset`, from its file or its memory.
std::size_t ReadAt(const RawImageCache* cache, void* into, std::size_t count, std::uint64_t offset) {
    if (!cache->memory) return ReadFileAt(cache->fd, into, count, offset);
    if (offset >= cache->fileSize) return 0;
    const std::size_t available = std::size_t(std::min<std::uint64_t>(count, cache->fileSize - offset));
    std::memcpy(into, cache->memory + offset, available);
    return available;
}

// `length` bytes of the file at `offset`, through the window of channel plane `plane`: a
// stretch already read serves any plane; otherwise that plane's window is read again, forward
// from the bytes asked for, or backward when the rows are being read downwards. A window that
// served well reads twice as much next time, one that did not half as much. Memory stays within
// four windows whatever the file's size. Windows in the mask `keep` hold bytes still in use and
// are not read again; `served` tells which window the bytes are in. An image in memory is
// served in place wherever kBlock bytes follow the stretch, as the decoders need.
ReadResult FileBytes(RawImage* raw, unsigned plane, std::uint64_t offset, std::size_t length,
                     const unsigned char** bytes, unsigned keep = 0, unsigned* served = nullptr) {
    static const unsigned char nothing = 0;
    if (length == 0) {
        *bytes = &nothing;
        return ReadResult::Ok;
    }
    RawImageCache* cache = raw->cache;
    if (offset > cache->fileSize || length > cache->fileSize - offset) return ReadResult::PastTheEnd;
    if (cache->memory && cache->fileSize - offset - length >= kBlock) {
        *bytes = cache->memory + offset;
        if (served) *served = 4;
        return ReadResult::Ok;
    }
    const auto holds = [&](const RawImageCache::Window& w) {
        return offset >= w.start && offset - w.start <= w.length &&
               length <= w.length - (offset - w.start);
    };
    for (unsigned i = 0; i < 4; i++) {
        RawImageCache::Window& w = cache->windows[i];
        if (holds(w)) {
            w.hits++;
            *bytes = w.bytes + (offset - w.start);
            if (served) *served = i;
            return ReadResult::Ok;
        }
    }

    const std::size_t largest = std::clamp<std::size_t>(
        std::size_t(raw->sizeX) * raw->sizeY / 4, kSmallestWindow, kLargestWindow);
    unsigned chosen = plane % 4;
    while (keep & (1u << chosen)) chosen = (chosen + 1) % 4;
    if (served) *served = chosen;
    RawImageCache::Window& w = cache->windows[chosen];
    if (w.span == 0) {
        w.span = largest;  // a first read takes the rows to follow one another
    } else {
        w.span = w.hits >= 2 ? std::min(2 * w.span, largest) : std::max(w.span / 2, kSmallestWindow);
    }
    const std::size_t span =
        std::size_t(std::min<std::uint64_t>(std::max(length, w.span), cache->fileSize));
    const std::size_t capacity =
        std::size_t(std::min<std::uint64_t>(std::max(length, largest), cache->fileSize));
    const bool downwards = w.length > 0 && offset < w.start;
    if (w.capacity < span) {
        unsigned char* grown = static_cast<unsigned char*>(std::malloc(capacity + kBlock));
        if (!grown) return ReadResult::OutOfMemory;
        std::free(w.bytes);
        w.bytes = grown;
        w.capacity = capacity;
    }
    w.start = downwards ? (offset + length > span ? offset + length - span : 0)
                        : std::min<std::uint64_t>(offset, cache->fileSize - span);
    w.length = ReadAt(cache, w.bytes, span, w.start);
    std::memset(w.bytes + w.length, 0, kBlock);
    w.hits = 0;
    // A file that shrank since it was opened reads as one that ends early.
    if (!holds(w)) return ReadResult::PastTheEnd;
    *bytes = w.bytes + (offset - w.start);
    return ReadResult::Ok;
}

// =============================================================================================
// [SECTION] Opening and releasing

enum class OpenFailure { None, NotOpened, OutOfMemory, Refused };

// The longest path the reader builds itself.
constexpr std::size_t kLongestPath = 4096;

RawImage* SetUpReader(RawImage* raw, int fd, const ImageSource& source, const char* opened,
                      bool pixelRowsOnly, OpenFailure* failure);

// A reader for pixel rows only (the loaders') has row buffers of sizeX + kBlock bytes and no
// packedRow: row buffers of sizeX * 256 bytes are only for RawImageGetRow's callers.
RawImage* OpenRawImage(const ImageSource& source, OpenFailure* failure, bool pixelRowsOnly = false) {
    *failure = OpenFailure::OutOfMemory;
    RawImage* raw = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
    if (!raw) {
        SayOutOfMemory();
        return nullptr;
    }
    if (source.memory) return SetUpReader(raw, -1, source, source.path, pixelRowsOnly, failure);

    // A file installed elsewhere may also sit in the working directory or beside the program,
    // e.g. in a build tree. The other places are named only when the file is there but cannot
    // be read, so that it is not hidden behind the first path.
    const char* filename = source.path;
    const char* opened = filename;
    int fd = OpenFileForReading(filename);
    char besideProgram[kLongestPath];
    if (fd < 0) {
        const int firstError = errno;
        const char* slash =
            source.lookup == ReadtexLookup::Search ? std::strrchr(filename, '/') : nullptr;
        const bool beside = slash && BesideProgram(slash + 1, besideProgram, sizeof besideProgram);
        const char* const others[] = {slash ? slash + 1 : nullptr, beside ? besideProgram : nullptr};
        int errors[2] = {ENOENT, ENOENT};
        for (unsigned i = 0; i < 2 && fd < 0; i++) {
            if (!others[i]) continue;
            fd = OpenFileForReading(others[i]);
            if (fd >= 0) opened = others[i];
            errors[i] = errno;
        }
        if (fd < 0) {
            ReportSystemError(filename, firstError);
            for (unsigned i = 0; i < 2; i++) {
                if (others[i] && errors[i] != ENOENT) ReportSystemError(others[i], errors[i]);
            }
            std::free(raw);
            *failure = OpenFailure::NotOpened;
            return nullptr;
        }
    }

    return SetUpReader(raw, fd, source, opened, pixelRowsOnly, failure);
}

// The rest of an open: the file `opened`, open on `fd`, which the reader takes over, or the
// image in memory of `source`.
RawImage* SetUpReader(RawImage* raw, int fd, const ImageSource& source, const char* opened,
                      bool pixelRowsOnly, OpenFailure* failure) {
    std::uint64_t size = source.length;
    if (fd >= 0) {
        const char* kind = nullptr;
        if (!RegularFileSize(fd, &size, &kind)) {
            if (kind) {
                ReportFile(opened, "not a regular file (%s)", kind);
            } else {
                ReportSystemError(opened, errno);
            }
            CloseFile(fd);
            std::free(raw);
            *failure = kind ? OpenFailure::Refused : OpenFailure::NotOpened;
            return nullptr;
        }
        raw->stream = StreamOfFile(fd);
    }
    raw->cache = static_cast<RawImageCache*>(std::calloc(1, sizeof(RawImageCache)));
    if ((fd >= 0 && !raw->stream) || !raw->cache || !(raw->cache->path = strdup(opened))) {
        SayOutOfMemory();
        if (fd >= 0 && !raw->stream) CloseFile(fd);
        RawImageRelease(raw);
        return nullptr;
    }
    raw->cache->fd = fd;
    raw->cache->memory = source.memory;
    raw->cache->fileSize = size;

    *failure = OpenFailure::Refused;
    unsigned char header[12];
    const std::size_t result = ReadAt(raw->cache, header, sizeof header, 0);
    if (result != 12) {
        ReportFile(opened, "truncated SGI file: it ends inside the header, after %zu of its 12 bytes",
                   result);
        RawImageRelease(raw);
        return nullptr;
    }
    raw->magic = Be16(header + 0);
    raw->storage = Be16(header + 2);
    raw->dimension = Be16(header + 4);
    raw->sizeX = Be16(header + 6);
    raw->sizeY = Be16(header + 8);
    raw->channels = Be16(header + 10);
    if (BytesPerValue(raw) != 1 && BytesPerValue(raw) != 2) {
        ReportFile(opened, "not a valid SGI file: %u bytes per channel value, where only 1 and 2 exist",
                   BytesPerValue(raw));
        RawImageRelease(raw);
        return nullptr;
    }

    *failure = OpenFailure::OutOfMemory;
    if (!AllocateRowBuffers(raw, pixelRowsOnly)) {
        SayOutOfMemory();
        RawImageRelease(raw);
        return nullptr;
    }

    if (IsRle(raw)) {
        const std::size_t n = std::size_t(raw->sizeY) * raw->channels;
        const std::size_t x = n * 4;
        // The header alone can claim 32 GiB of tables: ask the file before allocating them.
        const auto truncated = [&] {
            ReportFile(opened, "truncated SGI file: the row tables end past the end of the file");
            RawImageRelease(raw);
            *failure = OpenFailure::Refused;
            return nullptr;
        };
        if (raw->cache->fileSize < kHeaderBytes + 2 * std::uint64_t(x)) return truncated();
        raw->rowOffset = static_cast<std::uint32_t*>(AllocateZeroed(x));
        raw->rowSize = static_cast<std::uint32_t*>(AllocateZeroed(x));
        if (!raw->rowOffset || !raw->rowSize) {
            SayOutOfMemory();
            RawImageRelease(raw);
            return nullptr;
        }
        for (std::uint32_t* table : {raw->rowOffset, raw->rowSize}) {
            const std::uint64_t at = kHeaderBytes + (table == raw->rowSize ? x : 0);
            if (ReadAt(raw->cache, table, x, at) != x) return truncated();
            for (std::size_t i = 0; i < n; i++) {
                table[i] = Be32(reinterpret_cast<const unsigned char*>(&table[i]));
            }
        }
    }
    *failure = OpenFailure::None;
    return raw;
}

}  // namespace

bool readtex_internal::AllocateRowBuffers(RawImage* raw, bool pixelRowsOnly) {
    if (!pixelRowsOnly && !(raw->packedRow = AllocateRow(raw, false))) return false;
    unsigned char** const rows[4] = {&raw->redRow, &raw->greenRow, &raw->blueRow, &raw->alphaRow};
    const unsigned count = raw->channels >= 4 ? 4 : 3;
    for (unsigned i = 0; i < count; i++) {
        if (!(*rows[i] = AllocateRow(raw, pixelRowsOnly))) return false;
    }
    return true;
}

ImageSource readtex_internal::FileSource(const char* filename, ReadtexLookup lookup) {
    return {filename, lookup, nullptr, 0};
}

ImageSource readtex_internal::MemorySource(const void* bytes, std::size_t length, const char* name) {
    // Never null, even for an empty image: null means a file.
    static const unsigned char kEmpty = 0;
    return {name ? name : kReadtexMemoryName, ReadtexLookup::Exact,
            bytes ? static_cast<const unsigned char*>(bytes) : &kEmpty, bytes ? length : 0};
}

RawImage* RawImageOpen(const char* filename, ReadtexLookup lookup) {
    return OneReaderCall([&]() -> RawImage* {
        OpenFailure failure;
        return OpenRawImage(FileSource(filename, lookup), &failure);
    });
}

RawImage* RawImageOpenMemory(const void* bytes, std::size_t length, const char* name) {
    return OneReaderCall([&]() -> RawImage* {
        OpenFailure failure;
        return OpenRawImage(MemorySource(bytes, length, name), &failure);
    });
}

RawImage* RawImageOpenDescriptor(int fd, const char* name) {
    return OneReaderCall([&]() -> RawImage* {
        RawImage* raw = static_cast<RawImage*>(std::calloc(1, sizeof(RawImage)));
        if (!raw) {
            SayOutOfMemory();
            CloseFile(fd);
            return nullptr;
        }
        OpenFailure failure;
        return SetUpReader(raw, fd, {name, ReadtexLookup::Exact, nullptr, 0}, name, false, &failure);
    });
}

RawImage* readtex_internal::OpenImage(const ImageSource& source) {
    OpenFailure failure;
    RawImage* raw = OpenRawImage(source, &failure, true);
    if (failure == OpenFailure::NotOpened || failure == OpenFailure::OutOfMemory) {
        SayReaderMessage("File not found\n");
    }
    return raw;
}

const char* readtex_internal::RawImagePath(const RawImage* raw) {
    return raw->cache->path;
}

void RawImageRelease(RawImage* raw) {
    if (!raw) return;
    if (raw->stream) std::fclose(raw->stream);  // and with it the descriptor
    std::free(raw->packedRow);
    std::free(raw->redRow);
    std::free(raw->greenRow);
    std::free(raw->blueRow);
    std::free(raw->alphaRow);
    std::free(raw->rowOffset);
    std::free(raw->rowSize);
    if (raw->cache) {
        for (RawImageCache::Window& w : raw->cache->windows) std::free(w.bytes);
        std::free(raw->cache->zeroRow);
        std::free(raw->cache->wordRow);
        std::free(raw->cache->path);
        std::free(raw->cache);
    }
    std::free(raw);
}

// =============================================================================================
// [SECTION] Rows

namespace {

// Row y of channel z as one byte per value: a pointer straight into the file's bytes where
// they are stored that way (verbatim, one byte per value), else decoded into `scratch`, with
// `produced` values written. Only `exact` decoding leaves every byte of `scratch` behind them
// untouched. A pointer into the file's bytes stays valid while its window, which `keep` gains,
// is in `keep` for later rows. `words` gives two-byte values whole instead. Null after a message.
const unsigned char* RowValues(RawImage* raw, unsigned y, unsigned z, unsigned char* scratch,
                               bool exact, std::size_t* produced, unsigned* keep = nullptr,
                               bool words = false) {
    unsigned none = 0;
    if (!keep) keep = &none;
    const char* path = RawImagePath(raw);
    const unsigned bytesPerValue = BytesPerValue(raw);
    const std::size_t index = std::size_t(y) + std::size_t(z) * raw->sizeY;
    const unsigned char* bytes = nullptr;
    ReadResult read;
    if (IsRle(raw)) {
        const std::size_t length = raw->rowSize[index];
        if (length > RowCapacity(raw)) {
            ReportFile(path, "corrupt SGI file: row %u of channel %u is stored in %zu bytes, more than a row of %u pixels takes",
                   y, z, length, unsigned(raw->sizeX));
            return nullptr;
        }
        read = FileBytes(raw, z, raw->rowOffset[index], length, &bytes, *keep);
        if (read == ReadResult::Ok) {
            const RowFault fault =
                bytesPerValue == 2 && words ? DecodePackets<2, true>(bytes, length, scratch, raw->sizeX, produced)
                : bytesPerValue == 2 ? DecodePackets<2>(bytes, length, scratch, raw->sizeX, produced)
                : exact            ? DecodePackets<1>(bytes, length, scratch, raw->sizeX, produced)
                                   : DecodePacketsInBlocks(bytes, length, scratch, raw->sizeX, produced);
            switch (fault) {
            case RowFault::None: return scratch;
            case RowFault::PastTheWidth:
                ReportFile(path, "corrupt SGI file: row %u of channel %u runs past the image width", y, z);
                return nullptr;
            case RowFault::InsideAPacket:
                ReportFile(path, "corrupt SGI file: row %u of channel %u ends inside a packet", y, z);
                return nullptr;
            case RowFault::WideControl:
                ReportFile(path, "corrupt SGI file: row %u of channel %u has a control word above 255", y, z);
                return nullptr;
            }
        }
    } else {
        const std::size_t rowBytes = std::size_t(raw->sizeX) * bytesPerValue;
        unsigned served = 0;
        read = FileBytes(raw, z, kHeaderBytes + index * rowBytes, rowBytes, &bytes, *keep, &served);
        if (read == ReadResult::Ok) {
            *produced = raw->sizeX;
            if (bytesPerValue == 1 || words) {
                *keep |= 1u << served;
                return bytes;
            }
            WordsToBytes(scratch, bytes, raw->sizeX);
            return scratch;
        }
    }
    if (read == ReadResult::OutOfMemory) {
        SayOutOfMemory();
    } else {
        ReportFile(path, "truncated SGI file: row %u of channel %u ends past the end of the file", y, z);
    }
    return nullptr;
}

}  // namespace

bool RawImageGetRow(RawImage* raw, unsigned char* row, unsigned y, unsigned z) {
    assert(raw && row && y < raw->sizeY && z < raw->channels);
    return OneReaderCall([&]() -> bool {
        std::size_t produced = 0;
        const unsigned char* values = RowValues(raw, y, z, row, true, &produced);
        if (values && values != row) std::memcpy(row, values, produced);
        return values != nullptr;
    });
}

bool RawImageGetWordRow(RawImage* raw, unsigned char* words, unsigned y, unsigned z) {
    assert(raw && words && y < raw->sizeY && z < raw->channels);
    return OneReaderCall([&]() -> bool {
        const bool wide = BytesPerValue(raw) == 2;
        std::size_t produced = 0;
        const unsigned char* values =
            RowValues(raw, y, z, wide ? words : raw->packedRow, true, &produced, nullptr, wide);
        if (!values) return false;
        if (wide) {
            if (values != words) std::memcpy(words, values, 2 * produced);
        } else {
            for (std::size_t x = 0; x < produced; x++) words[2 * x] = words[2 * x + 1] = values[x];
        }
        std::memset(words + 2 * produced, 0, 2 * (raw->sizeX - produced));
        return true;
    });
}

bool RawImageGetPixelRow(RawImage* raw, unsigned char* pixels, unsigned y, unsigned pixelSize) {
    assert(raw && pixels && y < raw->sizeY);
    assert(pixelSize == 1 || pixelSize == 3 || pixelSize == 4);
    return OneReaderCall([&]() -> bool {
        const std::size_t width = raw->sizeX;
        unsigned char* const buffers[4] = {raw->redRow, raw->greenRow, raw->blueRow, raw->alphaRow};
        const unsigned char* planes[4] = {};
        unsigned keep = 0;  // windows that hold rows of this pixel row
        // Every channel the pixel could hold is read, used or not, so that a faulty row of it is
        // always found.
        const unsigned read = std::min<unsigned>(pixelSize, raw->channels);
        for (unsigned z = 0; z < read; z++) {
            std::size_t produced = 0;
            // The reader's own row buffers have room for whole blocks behind sizeX.
            planes[z] = RowValues(raw, y, z, buffers[z], false, &produced, &keep);
            if (!planes[z]) return false;
            // A packed row may stop short of sizeX; its missing pixels read as 0.
            if (produced < width) std::memset(buffers[z] + produced, 0, width - produced);
        }
        // The channel behind each component; a channel the file lacks reads as 0.
        const ReadtexColours colours = ReadtexColoursOf(raw->channels);
        const bool grey = colours.colours == 1;
        const unsigned char* components[4] = {};
        for (unsigned c = 0; c < pixelSize; c++) {
            if (colours.source[c] >= 0) {
                components[c] = planes[colours.source[c]];
                continue;
            }
            if (!raw->cache->zeroRow &&
                !(raw->cache->zeroRow = static_cast<unsigned char*>(AllocateZeroed(width)))) {
                SayOutOfMemory();
                return false;
            }
            components[c] = raw->cache->zeroRow;
        }
        switch (pixelSize) {
        case 1: std::memcpy(pixels, components[0], width); break;
        case 3:
            if (grey) {
                SpreadGrey(pixels, components[0], width);
            } else {
                InterleaveRgb(pixels, components[0], components[1], components[2], width);
            }
            break;
        default:
            InterleaveRgba(pixels, components[0], components[1], components[2], components[3], width);
            break;
        }
        return true;
    });
}

bool readtex_internal::GetNativeRow(RawImage* raw, unsigned char* out, unsigned y) {
    const std::size_t width = raw->sizeX;
    const unsigned channels = raw->channels;
    unsigned char* const buffers[4] = {raw->redRow, raw->greenRow, raw->blueRow, raw->alphaRow};
    if (BytesPerValue(raw) == 1 && (channels == 1 || channels == 3 || channels == 4)) {
        const unsigned char* planes[4] = {};
        unsigned keep = 0;
        for (unsigned z = 0; z < channels; z++) {
            std::size_t produced = 0;
            planes[z] = RowValues(raw, y, z, buffers[z], false, &produced, &keep);
            if (!planes[z]) return false;
            if (produced < width) {
                if (planes[z] != buffers[z]) std::memcpy(buffers[z], planes[z], produced);
                std::memset(buffers[z] + produced, 0, width - produced);
                planes[z] = buffers[z];
            }
        }
        if (channels == 1) {
            std::memcpy(out, planes[0], width);
        } else if (channels == 3) {
            InterleaveRgb(out, planes[0], planes[1], planes[2], width);
        } else {
            InterleaveRgba(out, planes[0], planes[1], planes[2], planes[3], width);
        }
        return true;
    }
    // Any other count, and two-byte values, a channel at a time.
    const bool wide = BytesPerValue(raw) == 2;
    if (wide && !raw->cache->wordRow &&
        !(raw->cache->wordRow = static_cast<unsigned char*>(AllocateZeroed(2 * width + kBlock)))) {
        SayOutOfMemory();
        return false;
    }
    unsigned char* const scratch = wide ? raw->cache->wordRow : raw->redRow;
    for (unsigned z = 0; z < channels; z++) {
        std::size_t produced = 0;
        const unsigned char* values = RowValues(raw, y, z, scratch, wide, &produced, nullptr, wide);
        if (!values) return false;
        if (wide) {
            std::uint16_t* to = reinterpret_cast<std::uint16_t*>(out) + z;
            for (std::size_t x = 0; x < produced; x++, to += channels) *to = Be16(values + 2 * x);
            for (std::size_t x = produced; x < width; x++, to += channels) *to = 0;
        } else {
            unsigned char* to = out + z;
            for (std::size_t x = 0; x < produced; x++, to += channels) *to = values[x];
            for (std::size_t x = produced; x < width; x++, to += channels) *to = 0;
        }
    }
    return true;
}

/*
 * Builds SGI image files as byte vectors in memory and writes such vectors to disk. EncodeSgi
 * packs every row, may draw a shuffled storage order, and hands both to BuildRleFile, which lays
 * out header, tables and packed rows; verbatim images skip that and append their samples straight
 * after the header. The header fields a caller may override are patched in last, over the finished
 * bytes. The Put helpers overwrite bytes in place and never grow the vector, so space must exist
 * before they are called. No state is kept between calls.
 */
#include "sgi_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <numeric>

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kMaxPacket = 127;  // the control byte's low seven bits

// Several channels always give 3, even for a single row: 64x1 with 3 channels is 3, 64x32 with one
// channel is 2, 64x1 with one channel is 1.
std::uint16_t DimensionFor(const SgiImage& image) {
    if (image.channels > 1) return 3;
    return image.sizeY > 1 ? 2 : 1;
}

// Row indices in a scrambled but reproducible order (Fisher-Yates on a small LCG).
std::vector<std::size_t> ShuffledOrder(std::size_t n, std::uint32_t seed) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::uint32_t state = seed;
    for (std::size_t i = n; i > 1; i--) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the modulo. Slot i - 1 is final after its swap, and i stops at 2 because
        // a single remaining slot has nothing to swap with.
        std::swap(order[i - 1], order[(state >> 8) % i]);
    }
    return order;
}

// Length of the run of equal values starting at `at`, capped at kMaxPacket so that it fits one
// control. Needs at < count, since it reads row[at] and returns at least 1.
template <typename Value>
std::size_t RunAt(const Value* row, std::size_t at, std::size_t count) {
    std::size_t run = 1;
    while (at + run < count && run < kMaxPacket && row[at + run] == row[at]) run++;
    return run;
}

// One value, or one control, as the file stores it: a byte, or a big-endian word.
template <typename Value>
void PutValue(std::vector<std::uint8_t>& packed, unsigned value) {
    // A wide control gets a zero high byte, so the count and the literal flag sit in the low byte
    // for both value sizes.
    if constexpr (sizeof(Value) == 2) packed.push_back(std::uint8_t(value >> 8));
    packed.push_back(std::uint8_t(value));
}

// Packs greedily from left to right. The row 1 2 2 2 becomes 81 01 03 02 00 in hex: a literal of
// one value, a run of three, the end mark. An empty row is the end mark alone.
template <typename Value>
std::vector<std::uint8_t> EncodeRow(const Value* row, std::size_t count) {
    std::vector<std::uint8_t> packed;
    std::size_t at = 0;
    while (at < count) {
        const std::size_t run = RunAt(row, at, count);
        // A run of two stays in the literal stretch, as its own packet would cost two values and
        // could split the literal around it. Of 128 equal values, 127 form a run and the last
        // becomes a literal of one.
        if (run >= 3) {
            PutValue<Value>(packed, unsigned(run));
            PutValue<Value>(packed, row[at]);
            at += run;
            continue;
        }
        // A literal stretch ends where a run worth its own packet begins.
        const std::size_t start = at;
        // The first value is taken without a test because its run is already known to be shorter
        // than three. This guarantees progress, and so a count of at least 1; a count of 0 would
        // read as the end of the row.
        while (at < count && at - start < kMaxPacket &&
               (at == start || RunAt(row, at, count) < 3)) {
            at++;
        }
        PutValue<Value>(packed, unsigned(0x80 | (at - start)));
        for (std::size_t i = start; i < at; i++) PutValue<Value>(packed, row[i]);
    }
    PutValue<Value>(packed, 0);
    return packed;
}

}  // namespace

SgiImage MakeSgiImage(unsigned sizeX, unsigned sizeY, unsigned channels, unsigned bytesPerValue) {
    assert(bytesPerValue == 1 || bytesPerValue == 2);
    SgiImage image;
    image.sizeX = sizeX;
    image.sizeY = sizeY;
    image.channels = channels;
    image.bytesPerValue = bytesPerValue;
    // The cast comes first so that the whole product is computed in std::size_t and not in
    // unsigned.
    image.planes.assign(std::size_t(sizeX) * sizeY * channels, 0);
    return image;
}

std::vector<std::uint8_t> SgiHeader(std::uint16_t magic, std::uint8_t storageByte,
                                    std::uint8_t bytesPerChannel, std::uint16_t dimension,
                                    std::uint16_t sizeX, std::uint16_t sizeY,
                                    std::uint16_t channels) {
    // Zero filling covers the bytes no field below sets.
    std::vector<std::uint8_t> header(kHeaderBytes, 0);
    PutBe16(header, 0, magic);
    header[2] = storageByte;
    header[3] = bytesPerChannel;
    PutBe16(header, 4, dimension);
    PutBe16(header, 6, sizeX);
    PutBe16(header, 8, sizeY);
    PutBe16(header, 10, channels);
    PutBe32(header, 12, 0);    // smallest channel value
    PutBe32(header, 16, bytesPerChannel == 2 ? 65535 : 255);  // largest channel value
    return header;
}

std::vector<std::uint8_t> EncodeRleRow(const std::uint8_t* row, std::size_t count) {
    return EncodeRow(row, count);
}

std::vector<std::uint8_t> EncodeRleRow16(const std::uint16_t* row, std::size_t count) {
    return EncodeRow(row, count);
}

std::vector<std::uint8_t> BuildRleFile(unsigned sizeX, unsigned sizeY, unsigned channels,
                                       const std::vector<std::vector<std::uint8_t>>& packedRows,
                                       const std::vector<std::size_t>& storageOrder,
                                       unsigned bytesPerValue) {
    // The header stores these as 16-bit fields, so a larger value would be cut by the casts below.
    assert(sizeX <= 0xFFFF && sizeY <= 0xFFFF && channels <= 0xFFFF);
    const std::size_t n = std::size_t(sizeY) * channels;
    assert(packedRows.size() == n);
    SgiImage shape;
    shape.sizeX = sizeX;
    shape.sizeY = sizeY;
    shape.channels = channels;
    std::vector<std::uint8_t> bytes =
        SgiHeader(474, 1, std::uint8_t(bytesPerValue), DimensionFor(shape), std::uint16_t(sizeX), std::uint16_t(sizeY),
                  std::uint16_t(channels));
    // Both tables get their space before any row is appended, so the first row's offset is already
    // right. A 5x3 image with 3 channels has 9 rows, and its packed data starts at 512 + 72 = 584.
    bytes.resize(kHeaderBytes + 8 * n, 0);

    std::vector<std::size_t> order = storageOrder;
    if (order.empty()) {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
    }
    assert(order.size() == n);
    // The order must name each row index once; a row left out would keep zeros in both tables. The
    // offset is the size before the append, so it has to be stored before the insert.
    for (std::size_t i : order) {
        PutBe32(bytes, SgiOffsetEntryAt(n, i), std::uint32_t(bytes.size()));
        PutBe32(bytes, SgiLengthEntryAt(n, i), std::uint32_t(packedRows[i].size()));
        bytes.insert(bytes.end(), packedRows[i].begin(), packedRows[i].end());
    }
    return bytes;
}

std::vector<std::uint8_t> BuildSharedRowRleFile(unsigned sizeX, unsigned sizeY, unsigned channels,
                                                std::uint8_t value) {
    assert(sizeX <= 0xFFFF && sizeY <= 0xFFFF && channels <= 0xFFFF);
    std::vector<std::uint8_t> packed;
    // A width of 300 gives runs of 127, 127 and 46, seven bytes with the end mark. A width of 0
    // leaves just the end mark.
    for (unsigned left = sizeX; left > 0;) {
        const unsigned run = std::min(left, unsigned(kMaxPacket));
        packed.insert(packed.end(), {std::uint8_t(run), value});
        left -= run;
    }
    packed.push_back(0);
    const std::size_t n = std::size_t(sizeY) * channels;
    std::vector<std::uint8_t> bytes = SgiHeader(474, 1, 1, 3, std::uint16_t(sizeX),
                                                std::uint16_t(sizeY), std::uint16_t(channels));
    bytes.resize(kHeaderBytes + 8 * n);
    for (std::size_t i = 0; i < n; i++) {
        // Nothing is appended inside this loop, so bytes.size() stays the same and every row gets
        // the offset where the single packed row goes afterwards.
        PutBe32(bytes, SgiOffsetEntryAt(n, i), std::uint32_t(bytes.size()));
        PutBe32(bytes, SgiLengthEntryAt(n, i), std::uint32_t(packed.size()));
    }
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    return bytes;
}

std::vector<std::uint8_t> EncodeSgi(const SgiImage& image, const SgiWriteOptions& options) {
    assert(image.sizeX <= 0xFFFF && image.sizeY <= 0xFFFF && image.channels <= 0xFFFF);
    assert(image.planes.size() == std::size_t(image.sizeX) * image.sizeY * image.channels);
    const bool wide = image.bytesPerValue == 2;
    // One-byte storage keeps only the low byte of a sample, so each must fit in it.
    assert(wide || std::all_of(image.planes.begin(), image.planes.end(),
                               [](std::uint16_t v) { return v <= 0xFF; }));
    const bool rle = options.storage == SgiStorage::Rle;
    // The override changes only the header byte; options.storage alone decides how the data is
    // laid out. Header and data can thus disagree on purpose.
    const std::uint8_t storageByte =
        options.storageByte >= 0 ? std::uint8_t(options.storageByte) : (rle ? 1 : 0);
    const std::uint16_t dimension =
        options.dimension >= 0 ? std::uint16_t(options.dimension) : DimensionFor(image);

    std::vector<std::uint8_t> bytes;
    if (rle) {
        const std::size_t n = std::size_t(image.sizeY) * image.channels;
        std::vector<std::vector<std::uint8_t>> packedRows(n);
        std::vector<std::uint8_t> narrow(image.sizeX);
        for (std::size_t i = 0; i < n; i++) {
            // Planes are stored one after another, so index i = y + z * sizeY finds the row here
            // and its table entries in BuildRleFile alike.
            const std::uint16_t* row = image.planes.data() + i * image.sizeX;
            if (wide) {
                packedRows[i] = EncodeRleRow16(row, image.sizeX);
            } else {
                // Samples are held as 16-bit words, so each row is narrowed into one reused buffer
                // before it is packed as bytes.
                std::copy(row, row + image.sizeX, narrow.begin());
                packedRows[i] = EncodeRleRow(narrow.data(), image.sizeX);
            }
        }
        bytes = BuildRleFile(image.sizeX, image.sizeY, image.channels, packedRows,
                             options.shuffleSeed ? ShuffledOrder(n, options.shuffleSeed)
                                                 : std::vector<std::size_t>{},
                             image.bytesPerValue);
    } else {
        // Magic, storage byte and dimension are placeholders here, as both branches get their
        // final values below.
        bytes = SgiHeader(0, 0, std::uint8_t(image.bytesPerValue), 0, std::uint16_t(image.sizeX),
                          std::uint16_t(image.sizeY), std::uint16_t(image.channels));
        bytes.reserve(bytes.size() + image.planes.size() * image.bytesPerValue);
        for (std::uint16_t v : image.planes) {
            if (wide) bytes.push_back(std::uint8_t(v >> 8));
            bytes.push_back(std::uint8_t(v));
        }
    }
    PutBe16(bytes, 0, options.magic);
    bytes[2] = storageByte;
    // Only header byte 3 changes. The largest channel value and the sample width still follow the
    // image's own bytesPerValue.
    bytes[3] = options.bytesPerChannel >= 0 ? std::uint8_t(options.bytesPerChannel)
                                            : std::uint8_t(image.bytesPerValue);
    PutBe16(bytes, 4, dimension);
    return bytes;
}

void PutBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    assert(at + 2 <= bytes.size());
    bytes[at] = std::uint8_t(value >> 8);
    bytes[at + 1] = std::uint8_t(value);
}

void PutBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    assert(at + 4 <= bytes.size());
    // Shifts run 24, 16, 8, 0, so the highest byte comes first.
    for (int i = 0; i < 4; i++) bytes[at + i] = std::uint8_t(value >> (24 - 8 * i));
}

std::uint32_t GetBe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    assert(at + 4 <= bytes.size());
    // Without the cast a byte would be promoted to int, and shifting one of 0x80 or more by 24
    // would not fit.
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool WriteSgiFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // An empty vector may have a null data pointer, so fwrite is skipped for it.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes
    // buffered bytes, so its result can be the first sign of a full disk.
    return std::fclose(file) == 0 && written;
}

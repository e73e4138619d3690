// sgi_writer.h: writes SGI image files, sound ones and deliberately broken ones.
//
// The build's texture tool writes its reflection map with it, and the reader's tests make every
// fixture with it: verbatim or run-length encoded, one or two bytes per value, 1 to 5 channels
// (or any count), packed rows stored in a scrambled order, arbitrary magic and storage bytes.
// Files no sound encoder makes (overlong packets, bad table entries, truncation) are built from
// explicit packed rows or by patching the encoded bytes with the helpers at the end.
//
//     SgiImage image = MakeSgiImage(64, 32, 3);
//     SgiAt(image, 10, 0, 2) = 255;                        // bottom row, blue
//     WriteSgiFile("out.rgb", EncodeSgi(image, {.storage = SgiStorage::Rle}));
//
// Layout of the bytes: a 512-byte header; verbatim files then hold the planes one after the
// other (channel 0 first, each bottom row first); run-length encoded files hold at 512 the
// offset table and behind it the length table, channels*sizeY big-endian 32-bit entries each
// (entry y + z*sizeY), followed by the packed rows. With two bytes per value, every value is a
// big-endian 16-bit word, and so is every control of a packed row (the count in the low seven
// bits, the literal flag 0x80); the tables still count bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Channel planes: the value of column x, row y (0 = bottom), channel z is
// planes[(z * sizeY + y) * sizeX + x], below 256 when bytesPerValue is 1.
struct SgiImage {
    unsigned sizeX = 0;
    unsigned sizeY = 0;
    unsigned channels = 0;
    unsigned bytesPerValue = 1;  // 1 or 2
    std::vector<std::uint16_t> planes;
};

enum class SgiStorage { Verbatim, Rle };

struct SgiWriteOptions {
    SgiStorage storage = SgiStorage::Rle;
    int storageByte = -1;       // header byte 2; -1: 1 for Rle, 0 for Verbatim
    std::uint16_t magic = 474;  // the format's own magic number
    int bytesPerChannel = -1;   // header byte 3; -1: the image's bytesPerValue
    int dimension = -1;             // -1: 1, 2 or 3 from the sizes, as the format has it
    std::uint32_t shuffleSeed = 0;  // Rle: non-zero stores the packed rows in a scrambled order
};

// A row of a fixture table: a named image shape and how to store it.
struct SgiFixture {
    const char* name;
    unsigned sizeX, sizeY, channels;
    SgiWriteOptions options;
    unsigned bytesPerValue = 1;
};

SgiImage MakeSgiImage(unsigned sizeX, unsigned sizeY, unsigned channels,
                      unsigned bytesPerValue = 1);
inline std::uint16_t& SgiAt(SgiImage& image, unsigned x, unsigned y, unsigned z) {
    return image.planes[(std::size_t(z) * image.sizeY + y) * image.sizeX + x];
}

// The whole file. Images wider or taller than 65535 do not fit the header and are not allowed.
std::vector<std::uint8_t> EncodeSgi(const SgiImage& image, const SgiWriteOptions& options = {});

// One row as packets (runs of three or more equal values, literals otherwise, at most 127 per
// packet), ended by a zero control: the bytes of the row as a file stores it.
std::vector<std::uint8_t> EncodeRleRow(const std::uint8_t* row, std::size_t count);
std::vector<std::uint8_t> EncodeRleRow16(const std::uint16_t* row, std::size_t count);

// A run-length encoded file whose packed rows are given verbatim, packedRows[y + z*sizeY], so
// that any packet sequence can be stored. `storageOrder` lists the row indices in the order
// their bytes follow the tables (empty: index order).
std::vector<std::uint8_t> BuildRleFile(unsigned sizeX, unsigned sizeY, unsigned channels,
                                       const std::vector<std::vector<std::uint8_t>>& packedRows,
                                       const std::vector<std::size_t>& storageOrder = {},
                                       unsigned bytesPerValue = 1);

// A small run-length encoded file of any size: every row of every channel points at the one
// stored row, `value` throughout in runs of at most 127 (a three-dimension header).
std::vector<std::uint8_t> BuildSharedRowRleFile(unsigned sizeX, unsigned sizeY, unsigned channels,
                                                std::uint8_t value);

// The 512-byte header with the given fields (minimum 0, maximum 255, or 65535 for two bytes per
// value, an empty name).
std::vector<std::uint8_t> SgiHeader(std::uint16_t magic, std::uint8_t storageByte,
                                    std::uint8_t bytesPerChannel, std::uint16_t dimension,
                                    std::uint16_t sizeX, std::uint16_t sizeY,
                                    std::uint16_t channels);

// Patching helpers. Table entries of row index i in a file with n = channels*sizeY rows.
inline std::size_t SgiOffsetEntryAt(std::size_t /*n*/, std::size_t i) {
    return 512 + 4 * i;
}
inline std::size_t SgiLengthEntryAt(std::size_t n, std::size_t i) {
    return 512 + 4 * n + 4 * i;
}
void PutBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);
void PutBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::uint32_t GetBe32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// Writes the bytes to `path`, replacing it. Returns false when the file could not be written.
bool WriteSgiFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The SGI reader without GL: good files of every kind checked pixel by pixel, packed-row
// decoding, and every way a file can be missing, truncated or malformed, with the exact lines
// the reader writes.
#include "readtex.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes null, so a failed read can be passed straight in. The pixels are a separate allocation and
// have to go first, while the pointer to them can still be read.
void FreeImage(LoadedImage* image) {
    if (!image) return;
    std::free(image->pixels);
    std::free(image);
}

// The pixel value ReadImageFile must produce from the planes the writer was given.
std::uint8_t Expected(const SgiImage& image, unsigned x, unsigned y, unsigned c) {
    // A grey file's one channel stands in red, green and blue, its second for alpha.
    if (image.channels < 3) c = c < 3 ? 0 : 1;
    // For a one-channel grey file, alpha was mapped to channel 1 just above, which does not exist,
    // so the expected alpha is 0. The fourth byte of a three-channel file is 0 in the same way.
    if (c >= image.channels) return 0;  // a channel the file lacks
    // The planes hold channel after channel, and row after row within a channel. In a 5 x 4 image,
    // x 3 of row 1 in channel 2 is at (2 x 4 + 1) x 5 + 3 = 48. ByteOf turns a 16-bit value into
    // the byte to expect.
    return std::uint8_t(ByteOf(image.planes[(std::size_t(c) * image.sizeY + y) * image.sizeX + x],
                               image.bytesPerValue));
}

// Walks the pixels with one running pointer, which also requires rows packed without padding. The
// bytes per pixel come from RawImagePixelSize and not from the channel count, because a grey file
// is widened to colour. A failed assertion returns from this helper only; the calling test goes
// on.
void ExpectPixels(const LoadedImage& loaded, const SgiImage& image) {
    const unsigned pixelSize = RawImagePixelSize(image.channels);
    const unsigned char* p = loaded.pixels;
    for (unsigned y = 0; y < image.sizeY; y++) {
        for (unsigned x = 0; x < image.sizeX; x++) {
            for (unsigned c = 0; c < pixelSize; c++, p++) {
                ASSERT_EQ(*p, Expected(image, x, y, c)) << "x " << x << " y " << y << " c " << c;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Good files

struct GoodFile {
    const char* name;
    unsigned sizeX, sizeY, channels;
    SgiWriteOptions options;
    // Handed to FillTestPattern; cases that need long packets raise it above the default.
    std::size_t stretch = 37;
    unsigned bytesPerValue = 1;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoodFile& c, std::ostream* out) {
    *out << c.name;
}

// The two values behind the options are stretch and bytesPerValue, in that order, so a 16-bit case
// has to spell out the stretch as well, and 37 there repeats the default. In the storage_kind
// cases the header byte is replaced while the rows stay verbatim: a kind other than 1 must be read
// as verbatim.
const GoodFile GoodFiles[] = {
    {"verbatim_rgb_odd_width", 5, 4, 3, {.storage = SgiStorage::Verbatim}},
    {"rle_rgb_odd_width", 7, 5, 3, {}},
    {"verbatim_rgba", 6, 3, 4, {.storage = SgiStorage::Verbatim}},
    {"rle_rgba", 9, 4, 4, {}},
    {"verbatim_5_channels", 4, 3, 5, {.storage = SgiStorage::Verbatim}},
    {"rle_5_channels", 3, 6, 5, {}},
    {"rle_rows_out_of_order", 13, 6, 3, {.shuffleSeed = 99}},
    {"rle_rgba_rows_out_of_order", 11, 5, 4, {.shuffleSeed = 5}},
    // Runs and literals longer than one packet holds.
    {"rle_long_packets", 400, 3, 3, {}, 300},
    {"verbatim_wide", 301, 2, 3, {.storage = SgiStorage::Verbatim}},
    {"rle_single_pixel", 1, 1, 3, {}},
    {"storage_kind_0", 5, 2, 3, {.storage = SgiStorage::Verbatim, .storageByte = 0}},
    {"storage_kind_2", 5, 2, 3, {.storage = SgiStorage::Verbatim, .storageByte = 2}},
    {"storage_kind_255", 5, 2, 4, {.storage = SgiStorage::Verbatim, .storageByte = 255}},
    // Fields the reader must not care about.
    {"rle_arbitrary_magic", 6, 2, 3, {.magic = 0x1234}},
    {"verbatim_magic_ffff", 6, 2, 3, {.storage = SgiStorage::Verbatim, .magic = 0xFFFF}},
    {"rle_dimension_9", 6, 2, 3, {.dimension = 9}},
    // Fewer than three channels: only the planes that exist are read.
    {"verbatim_gray", 7, 3, 1, {.storage = SgiStorage::Verbatim}},
    {"rle_gray", 7, 3, 1, {}},
    {"verbatim_gray_alpha", 5, 3, 2, {.storage = SgiStorage::Verbatim}},
    {"rle_gray_alpha", 5, 3, 2, {.shuffleSeed = 3}},
    {"rle_gray_wide", 301, 3, 1, {}},
    {"verbatim_gray_wide", 301, 2, 1, {.storage = SgiStorage::Verbatim}},
    // Two bytes per value: each value gives its high byte; run-length files hold 16-bit
    // controls and values.
    {"rle16_gray", 7, 3, 1, {}, 37, 2},
    {"verbatim16_gray", 7, 3, 1, {.storage = SgiStorage::Verbatim}, 37, 2},
    {"rle16_gray_alpha", 5, 4, 2, {.shuffleSeed = 8}, 37, 2},
    {"verbatim16_gray_alpha", 5, 4, 2, {.storage = SgiStorage::Verbatim}, 37, 2},
    {"rle16_rgb_odd_width", 9, 5, 3, {}, 37, 2},
    {"verbatim16_rgb_odd_width", 9, 5, 3, {.storage = SgiStorage::Verbatim}, 37, 2},
    {"rle16_rgba", 6, 4, 4, {}, 37, 2},
    {"verbatim16_rgba", 6, 4, 4, {.storage = SgiStorage::Verbatim}, 37, 2},
    {"rle16_single_pixel", 1, 1, 3, {}, 37, 2},
    {"verbatim16_single_pixel", 1, 1, 4, {.storage = SgiStorage::Verbatim}, 37, 2},
    // Runs and literals of 127 words, and longer ones split into packets of 127.
    {"rle16_packets_of_127_words", 381, 2, 3, {}, 127, 2},
    {"rle16_long_packets", 400, 3, 4, {}, 300, 2},
    {"verbatim16_wide", 301, 2, 3, {.storage = SgiStorage::Verbatim}, 37, 2},
};

class GoodFileTest : public testing::TestWithParam<GoodFile> {};

// Takes one picture through the whole-image reader from a file, again from memory, and then
// through the native reader, comparing each result with the planes the writer was given.
TEST_P(GoodFileTest, ReadsEveryPixelTheWriterStored) {
    const GoodFile& file = GetParam();
    SgiImage image = MakeSgiImage(file.sizeX, file.sizeY, file.channels, file.bytesPerValue);
    FillTestPattern(image, file.sizeX * 31 + file.channels, file.stretch);
    TempDir dir;
    const std::string path = dir.Write("image.rgb", EncodeSgi(image, file.options));

    LoadedImage* loaded = nullptr;
    // The files are exactly as long as their contents: a read of any channel the file lacks,
    // or of any byte behind it, would fail and be reported.
    EXPECT_EQ(StderrOf([&] { loaded = ReadImageFile(path.c_str()); }), "");
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, int(file.sizeX));
    EXPECT_EQ(loaded->height, int(file.sizeY));
    EXPECT_EQ(loaded->components, int(file.channels));
    ExpectPixels(*loaded, image);

    // The same bytes in memory, in a buffer of exactly their length, as the same image.
    const Bytes bytes = EncodeSgi(image, file.options);
    // A vector may own spare capacity behind its last element, where a read past the end could go
    // unnoticed. This allocation ends with the last byte.
    const auto held = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), held.get());
    LoadedImage* fromMemory = nullptr;
    EXPECT_EQ(StderrOf([&] { fromMemory = ReadImageMemory(held.get(), bytes.size(), "held"); }), "");
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->width, loaded->width);
    EXPECT_EQ(fromMemory->height, loaded->height);
    EXPECT_EQ(fromMemory->components, loaded->components);
    // The length is in bytes of the loaded form, so it uses the widened pixel size; the width is
    // cast first so that the product is computed in size_t.
    EXPECT_EQ(std::memcmp(fromMemory->pixels, loaded->pixels,
                          std::size_t(loaded->width) * loaded->height * RawImagePixelSize(file.channels)),
              0);
    FreeImage(fromMemory);
    FreeImage(loaded);

    // As stored: every channel, every value whole, rows either way, from the file or memory.
    for (const ReadtexRows rows : {ReadtexRows::BottomUp, ReadtexRows::TopDown}) {
        NativeImage* native = nullptr;
        EXPECT_EQ(StderrOf([&] {
                      // The two passes share out the sources: rows from the top down come from the
                      // file, rows from the bottom up from memory.
                      native = rows == ReadtexRows::TopDown
                                   ? ReadNativeImage(path.c_str(), rows)
                                   : ReadNativeImageMemory(held.get(), bytes.size(), "held", rows);
                  }),
                  "");
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->width, int(file.sizeX));
        EXPECT_EQ(native->height, int(file.sizeY));
        EXPECT_EQ(native->channels, int(file.channels));
        EXPECT_EQ(native->bytesPerValue, int(file.bytesPerValue));
        // Two-byte values are stored as host-order words, so they are compared through this view.
        // One-byte files have the pointer too, but the comparison below does not read through it
        // for them.
        const auto* words = reinterpret_cast<const std::uint16_t*>(native->pixels);
        for (unsigned y = 0; y < file.sizeY; y++) {
            // SGI files store the bottom row first. With 5 rows, output row 0 of a top-down read
            // is stored row 4, and output row 1 is stored row 3.
            const unsigned stored = rows == ReadtexRows::TopDown ? file.sizeY - 1 - y : y;
            for (unsigned x = 0; x < file.sizeX; x++) {
                for (unsigned z = 0; z < file.channels; z++) {
                    // The step from pixel to pixel is the file's own channel count: the native
                    // form neither widens grey nor drops a fifth channel.
                    const std::size_t i = (std::size_t(y) * file.sizeX + x) * file.channels + z;
                    ASSERT_EQ(file.bytesPerValue == 2 ? words[i] : native->pixels[i], SgiAt(image, x, stored, z))
                        << "x " << x << " y " << y << " z " << z;
                }
            }
        }
        std::free(native->pixels);
        std::free(native);
    }
}

// The names become part of the test names, so a new entry needs a unique one made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, GoodFileTest, testing::ValuesIn(GoodFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawImage, ReadsTheHeaderFieldsInHostOrder) {
    SgiImage image = MakeSgiImage(300, 2, 4, 2);
    TempDir dir;
    const std::string path =
        dir.Write("image.rgb", EncodeSgi(image, {.magic = 0xABCD, .dimension = 0x0203}));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    // The two bytes of these values differ, so a field left in file order would not match: 0xABCD
    // would come out as 0xCDAB on a little-endian machine.
    EXPECT_EQ(raw->magic, 0xABCD);
    // Two header bytes read as one word: the storage kind 1, run-length, is the high byte and the
    // 2 bytes per value are the low one.
    EXPECT_EQ(raw->storage, 0x0102);
    EXPECT_EQ(raw->dimension, 0x0203);
    EXPECT_EQ(raw->sizeX, 300);
    EXPECT_EQ(raw->sizeY, 2);
    EXPECT_EQ(raw->channels, 4);
    EXPECT_NE(raw->alphaRow, nullptr);
    // Both tables have 2 rows x 4 channels = 8 entries, with 4 bytes for an offset and 4 for a
    // length. The first packed row is therefore expected at 512 + 64 = 576, a value that a table
    // left in big-endian order would not show.
    ASSERT_NE(raw->rowOffset, nullptr);
    ASSERT_NE(raw->rowSize, nullptr);
    // Tables in host order: the first packed row starts right behind them.
    EXPECT_EQ(raw->rowOffset[0], 512u + 8u * 8u);
    RawImageRelease(raw);
}

TEST(RawImage, VerbatimFilesHaveNoTablesAndThreeChannelsNoAlphaRow) {
    SgiImage image = MakeSgiImage(4, 2, 3);
    TempDir dir;
    const std::string path =
        dir.Write("image.rgb", EncodeSgi(image, {.storage = SgiStorage::Verbatim}));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    // The place of a verbatim row follows from the header's sizes alone, so there is nothing to
    // look up and both pointers stay null.
    EXPECT_EQ(raw->rowOffset, nullptr);
    EXPECT_EQ(raw->rowSize, nullptr);
    EXPECT_EQ(raw->alphaRow, nullptr);
    RawImageRelease(raw);
}

TEST(RawImage, RowsReadInAnyOrderAndAgain) {
    TempDir dir;
    for (unsigned bytesPerValue : {1u, 2u}) {
        SgiImage image = MakeSgiImage(10, 4, 3, bytesPerValue);
        FillTestPattern(image, 17, 4);
        for (SgiStorage storage : {SgiStorage::Rle, SgiStorage::Verbatim}) {
            const std::string path =
                dir.Write("image.rgb", EncodeSgi(image, {.storage = storage, .shuffleSeed = 11}));
            RawImage* raw = RawImageOpen(path.c_str());
            ASSERT_NE(raw, nullptr);
            // The second pass shows that reading rows changes nothing that later reads depend on,
            // such as the tables or an assumed file position.
            for (int pass = 0; pass < 2; pass++) {
                // Channels and rows are taken from the last to the first, against the usual order.
                // The test z-- > 0 compares before it decrements, so the body sees 2, 1 and 0 and
                // the unsigned counter does not wrap inside it.
                for (unsigned z = 3; z-- > 0;) {
                    for (unsigned y = 4; y-- > 0;) {
                        // The red buffer serves for all three channels here; a row can go into any
                        // buffer that is large enough, and the next read overwrites it.
                        ASSERT_TRUE(RawImageGetRow(raw, raw->redRow, y, z));
                        for (unsigned x = 0; x < 10; x++)
                            ASSERT_EQ(raw->redRow[x], ByteOf(SgiAt(image, x, y, z), bytesPerValue));
                    }
                }
            }
            RawImageRelease(raw);
        }
    }
}

// Pixel rows in every size the converter and the loaders ask for, read top row first as the
// converter reads them, from files larger than one stretch the reader reads at a time.
TEST(RawImage, PixelRowsOfOneThreeAndFourChannels) {
    TempDir dir;
    // One and two channels exercise the widening of grey, three the plain copy or an added alpha
    // of 0, four an exact fit and five the dropping of a channel.
    for (unsigned channels : {1u, 2u, 3u, 4u, 5u}) {
        for (SgiStorage storage : {SgiStorage::Rle, SgiStorage::Verbatim}) {
            SgiImage image = MakeSgiImage(1037, 300, channels);
            FillTestPattern(image, channels, 41);
            const std::string path = dir.Write("image.rgb", EncodeSgi(image, {.storage = storage}));
            RawImage* raw = RawImageOpen(path.c_str());
            ASSERT_NE(raw, nullptr);
            // Sized for the largest pixel asked for, 4 bytes, and reused for the smaller ones.
            std::vector<unsigned char> pixels(4 * 1037);
            for (unsigned pixelSize : {1u, 3u, 4u}) {
                for (unsigned y = 300; y-- > 0;) {
                    ASSERT_TRUE(RawImageGetPixelRow(raw, pixels.data(), y, pixelSize));
                    for (unsigned x = 0; x < 1037; x++) {
                        for (unsigned c = 0; c < pixelSize; c++) {
                            // Pixel size 1 yields channel 0. Size 4 from a file with one or three
                            // channels yields 0 in the last byte, as Expected works out.
                            ASSERT_EQ(pixels[x * pixelSize + c], Expected(image, x, y, c))
                                << channels << " channels, pixel size " << pixelSize << ", x " << x
                                << " y " << y << " c " << c;
                        }
                    }
                }
            }
            RawImageRelease(raw);
        }
    }
}

// 64-bit offsets: in a 65535 x 65535 two-channel verbatim file the last row of channel 1
// starts 8.6 GB into the file (a sparse file here).
TEST(RawImage, VerbatimRowsBeyondFourGigabytes) {
    TempDir dir;
    const std::string path = dir.Write("huge.rgb", SgiHeader(474, 0, 1, 3, 65535, 65535, 2));
    // Ahead of this row lie all 65535 rows of channel 0 and 65534 rows of channel 1. That is
    // 131069 rows of 65535 bytes, and with the 512 header bytes the offset is 8589607427. The ull
    // suffixes keep the product from wrapping in 32 bits.
    const std::uint64_t rowAt = 512 + (65534ull + 65535ull) * 65535ull;
    ASSERT_GT(rowAt, 1ull << 32);
    std::error_code error;
    // Extends the file to end exactly with this row. The overload with an error code does not
    // throw, so a file system that cannot hold such a size leads to a skip and not to a failure.
    std::filesystem::resize_file(path, rowAt + 65535, error);
    if (error) GTEST_SKIP() << "no sparse 8.6 GB file here: " << error.message();
    {
        // The mode has to be r+b: w would cut the file back to nothing, and a would write at its
        // end whatever the seek says.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // fseek takes a long, which has 32 bits on some platforms and could not express this
        // offset; fseeko takes off_t.
        ASSERT_EQ(fseeko(file, off_t(rowAt), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("marker", 1, 6, file), 6u);
        // Closing writes the buffered marker out before the reader opens the file.
        std::fclose(file);
    }
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    // One row is read and not the image, which would take more than 8 GB of memory. An offset
    // truncated to 32 bits would land in the empty part and give zeros in place of the marker.
    ASSERT_TRUE(RawImageGetRow(raw, raw->greenRow, 65534, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw->greenRow), 6), "marker");
    RawImageRelease(raw);
}

// ---------------------------------------------------------------------------------------------
// Packed rows

struct PackedRow {
    const char* name;
    Bytes packed;
    Bytes decoded;  // what the packets produce; the rest of the row keeps its contents
    unsigned bytesPerValue = 1;
};

void PrintTo(const PackedRow& c, std::ostream* out) {
    *out << c.name;
}

// The low seven bits of a control are a count. With the high bit clear the next value is repeated,
// so 0x03 0x07 gives 7, 7, 7; with it set that many values follow as they are, so 0x82 0x01 0x02
// gives 1, 2. A count of 0 ends the row, which is why 0x80 works as well as 0x00 and what follows
// is ignored.
const PackedRow PackedRows[] = {
    {"runs_and_literals", {0x03, 0x07, 0x82, 0x01, 0x02, 0x00}, {7, 7, 7, 1, 2}},
    {"control_0x80_ends_the_row", {0x02, 0x09, 0x80, 0x03, 0x05}, {9, 9}},
    {"control_0x00_ends_the_row", {0x02, 0x09, 0x00, 0x03, 0x05}, {9, 9}},
    {"end_of_stored_bytes_ends_the_row", {0x02, 0x09, 0x81, 0x04}, {9, 9, 4}},
    {"empty_row", {}, {}},
    {"one_byte_literals", {0x81, 0x0A, 0x81, 0x0B, 0x00}, {0x0A, 0x0B}},
    {"exactly_the_width", {0x05, 0x33, 0x83, 1, 2, 3}, {0x33, 0x33, 0x33, 0x33, 0x33, 1, 2, 3}},
    // 16-bit files: big-endian words for controls and values, each value scaled to the nearest
    // byte (0x09FF rounds up to 10).
    {"words_runs_and_literals",
     {0x00, 0x03, 0x12, 0x34, 0x00, 0x82, 0xAB, 0xCD, 0x01, 0x02, 0x00, 0x00},
     {0x12, 0x12, 0x12, 0xAB, 0x01}, 2},
    {"words_control_0x0080_ends_the_row", {0x00, 0x02, 0x09, 0xFF, 0x00, 0x80, 0x00, 0x03}, {10, 10}, 2},
    {"words_end_of_stored_bytes_ends_the_row", {0x00, 0x81, 0x44, 0x55}, {0x44}, 2},
    {"words_literal_of_eight", [] {
         // Shows that 16-bit values are rounded and not cut. The nearest byte is the value divided
         // by 257: 0x10EE is 4334, which gives 16.86 and so 17, while 0x70EE is 28910, which gives
         // 112.49 and so 112. Taking the high byte would give 16 and 112.
         Bytes row = {0x00, 0x88};
         for (std::uint8_t v = 1; v <= 8; v++) row.insert(row.end(), {std::uint8_t(v * 16), 0xEE});
         return row;
     }(), {17, 33, 49, 65, 81, 97, 112, 128}, 2},
};

class PackedRowTest : public testing::TestWithParam<PackedRow> {};

TEST_P(PackedRowTest, DecodesExactlyWhatThePacketsProduce) {
    const PackedRow& row = GetParam();
    constexpr unsigned kSizeX = 8;
    TempDir dir;
    const std::string path =
        dir.Write("row.rgb", BuildRleFile(kSizeX, 1, 1, {row.packed}, {}, row.bytesPerValue));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    // The filler makes unwritten bytes visible, and the room for 256 rows lets an overrun land
    // inside the buffer, where the comparison finds it.
    std::vector<unsigned char> buffer(kSizeX * 256, 0xEE);
    EXPECT_EQ(StderrOf([&] { EXPECT_TRUE(RawImageGetRow(raw, buffer.data(), 0, 0)); }), "");
    Bytes expected = row.decoded;
    // Behind the decoded values the filler must be intact, within the width too: RawImageGetRow
    // leaves the rest of a short row alone, and clearing it is up to the caller.
    expected.resize(buffer.size(), 0xEE);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
    RawImageRelease(raw);
}

INSTANTIATE_TEST_SUITE_P(Rows, PackedRowTest, testing::ValuesIn(PackedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A row that runs past the width is refused at the packet that passes it: nothing is written
// behind the width, however far the row's packets would go (a buffer holds 256 rows' worth).
TEST(PackedRow, PastTheWidthIsRefusedBeforeWritingBehindIt) {
    constexpr unsigned kSizeX = 8;
    // A literal of 5 fits the width of 8; then come 16 runs of 127. Written out in full they would
    // reach 5 + 16 x 127 = 2037 values, still inside the 2048 bytes of the buffer below, so a
    // reader that failed to stop would be caught by the count of filler bytes.
    Bytes packed = {0x85, 1, 2, 3, 4, 5};
    for (int i = 0; i < 16; i++) packed.insert(packed.end(), {0x7F, 0x66});
    packed.push_back(0);
    TempDir dir;
    const std::string path = dir.Write("long.rgb", BuildRleFile(kSizeX, 1, 1, {packed}));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    std::vector<unsigned char> buffer(kSizeX * 256, 0xEE);
    EXPECT_EQ(StderrOf([&] { EXPECT_FALSE(RawImageGetRow(raw, buffer.data(), 0, 0)); }),
              path + ": corrupt SGI file: row 0 of channel 0 runs past the image width\n");
    // A packet that fits is written before the next control is looked at, so a refused row can
    // leave its beginning in the buffer.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
    // The refused run leaves no trace, not even in the 3 pixels of the width that were still free.
    EXPECT_EQ(std::count(buffer.begin() + 5, buffer.end(), 0xEE), long(buffer.size() - 5));
    RawImageRelease(raw);
}

// The reader's own choice: pixels a short packed row leaves unwritten are 0, not what the
// previous row left in the buffer.
TEST(ReadImageFile, PixelsAShortPackedRowLeavesOutAreZero) {
    // A literal of four values fills the width of 4, while the other row is a run of two and
    // leaves two pixels open. The file takes the rows channel by channel, so the list below is red
    // rows 0 and 1, then green, then blue.
    const Bytes full = {0x84, 1, 2, 3, 4, 0};
    const Bytes shortRow = {0x02, 9, 0};
    TempDir dir;
    const std::string path =
        dir.Write("short.rgb", BuildRleFile(4, 2, 3, {full, shortRow, full, full, full, shortRow}));
    LoadedImage* image = ReadImageFile(path.c_str());
    ASSERT_NE(image, nullptr);
    // Row 1 has red and blue as 9, 9, 0, 0 and green as 1, 2, 3, 4. Without clearing, the zeros
    // would be the 3 and 4 that row 0 left in the buffers.
    const Bytes expected = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4,   // row 0
                            9, 1, 9, 9, 2, 9, 0, 3, 0, 0, 4, 0};  // row 1: red and blue short
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 24), expected);
    FreeImage(image);
}

// ---------------------------------------------------------------------------------------------
// Missing files

TEST(MissingFile, PathWithASlashNamesThePathAsPassed) {
    TempDir dir, cwd;
    WorkingDirectory inside(cwd.Path());
    const std::string path = dir.Path() + "/no/such/texture.rgb";
    // A marker that is not null and is not dereferenced; finding null afterwards shows that the
    // call itself returned it. Later tests use the same start value.
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }),
              path + ": No such file or directory\nFile not found\n");
    EXPECT_EQ(image, nullptr);
}

TEST(MissingFile, PathWithoutASlash) {
    TempDir cwd;
    WorkingDirectory inside(cwd.Path());
    // The name is already its own last component, so the fallback has nothing new to offer and the
    // output has the same two lines.
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile("texture.rgb"); }),
              "texture.rgb: No such file or directory\nFile not found\n");
    EXPECT_EQ(image, nullptr);
}

TEST(MissingFile, LastComponentInTheWorkingDirectoryIsUsed) {
    SgiImage picture = MakeSgiImage(3, 2, 3);
    FillTestPattern(picture, 5, 2);
    TempDir cwd, elsewhere;
    cwd.Write("reflect.rgb", EncodeSgi(picture));
    WorkingDirectory inside(cwd.Path());
    std::vector<std::string> paths = {elsewhere.Path() + "/missing/reflect.rgb"};
    // The program's own path, as long as no texture is installed on this machine.
    if (!std::filesystem::exists("/usr/local/share/quillworks/reflect.rgb")) {
        paths.push_back("/usr/local/share/quillworks/reflect.rgb");
    }
    for (const std::string& path : paths) {
        LoadedImage* image = nullptr;
        // A file found by the fallback counts as a plain success: the failed first path must not
        // be mentioned.
        EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }), "") << path;
        ASSERT_NE(image, nullptr) << path;
        ExpectPixels(*image, picture);
        FreeImage(image);
    }
}

// ---------------------------------------------------------------------------------------------
// Files that are not regular files, and the working-directory fallback

#ifndef _WIN32  // Windows gives no link loop: making a symbolic link takes a privilege there
TEST(MissingFile, FallbackThatCannotBeOpenedIsNamedOnItsOwnLine) {
    TempDir cwd, elsewhere;
    // A link to itself: nobody, not even root, can open it.
    std::filesystem::create_symlink("reflect.rgb", cwd.Path() + "/reflect.rgb");
    WorkingDirectory inside(cwd.Path());
    const std::string path = elsewhere.Path() + "/missing/reflect.rgb";
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    // A fallback that is absent is passed over in silence, as the tests above show, but one that
    // exists and fails to open gets its own line between that of the given path and the closing
    // one.
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }),
              path + ": No such file or directory\nreflect.rgb: Too many levels of symbolic links\nFile not found\n");
    EXPECT_EQ(image, nullptr);
}
#endif

TEST(MissingFile, ExactOpenDoesNotLookInTheWorkingDirectory) {
    TempDir cwd, elsewhere;
    cwd.Write("photo.rgb", EncodeSgi(MakeSgiImage(2, 2, 3)));
    WorkingDirectory inside(cwd.Path());
    const std::string path = elsewhere.Path() + "/no/such/dir/photo.rgb";
    RawImage* raw = reinterpret_cast<RawImage*>(1);
    // The open function reports the system's error alone. The line "File not found" is added by
    // the whole-image loaders, as the exact ones below show.
    EXPECT_EQ(StderrOf([&] { raw = RawImageOpenExact(path.c_str()); }),
              path + ": No such file or directory\n");
    EXPECT_EQ(raw, nullptr);
    // A relative name is still resolved against the working directory; what the exact form leaves
    // out is the search for a last component.
    raw = RawImageOpenExact("photo.rgb");
    ASSERT_NE(raw, nullptr);
    RawImageRelease(raw);
}

// Whether each whole-image loader gave an image for `path`.
struct Loader {
    const char* name;
    // The loaders differ in results and outputs, so each is wrapped in a lambda without captures
    // that frees what it got and answers yes or no. That lets one loop try them all.
    bool (*load)(const char* path);
};

template <typename F>
bool Freed(F* result) {
    // free accepts null, so a failed load needs no branch here. An image's pixels are a second
    // allocation, which the lambdas for images release first.
    std::free(result);
    return result != nullptr;
}

const Loader kPlainLoaders[] = {
    {"ReadImageFile", [](const char* path) {
         LoadedImage* image = ReadImageFile(path);
         if (image) std::free(image->pixels);
         return Freed(image);
     }},
    {"LoadRGBImage", [](const char* path) {
         int w, h;
         unsigned f;
         return Freed(LoadRGBImage(path, &w, &h, &f));
     }},
    {"LoadYUVImage", [](const char* path) {
         int w, h;
         return Freed(LoadYUVImage(path, &w, &h));
     }},
};

// Mirrors the table of plain loaders; a new loader with an exact form needs an entry in both for
// the test below to compare the two behaviours.
const Loader kExactLoaders[] = {
    {"ReadImageFileExact", [](const char* path) {
         LoadedImage* image = ReadImageFileExact(path);
         if (image) std::free(image->pixels);
         return Freed(image);
     }},
    {"LoadRGBImageExact", [](const char* path) {
         int w, h;
         unsigned f;
         return Freed(LoadRGBImageExact(path, &w, &h, &f));
     }},
    {"LoadYUVImageExact", [](const char* path) {
         int w, h;
         return Freed(LoadYUVImageExact(path, &w, &h));
     }},
};

// A caller's missing file is not stood in for by another of the same name; the plain loaders
// keep the demo's search.
TEST(MissingFile, ExactLoadersOpenOnlyThePathGiven) {
    TempDir cwd, elsewhere;
    cwd.Write("rose.rgb", EncodeSgi(MakeSgiImage(2, 2, 3)));
    WorkingDirectory inside(cwd.Path());
    const std::string missing = elsewhere.Path() + "/no/such/dir/rose.rgb";
    for (const Loader& loader : kExactLoaders) {
        SCOPED_TRACE(loader.name);
        // Starts as true, the opposite of what is expected, so the check depends on the loader
        // having run inside the capture.
        bool loaded = true;
        EXPECT_EQ(StderrOf([&] { loaded = loader.load(missing.c_str()); }),
                  missing + ": No such file or directory\nFile not found\n");
        EXPECT_FALSE(loaded);
        // The same loader must take the file by its relative and by its full name, so the refusal
        // above is due to the path and not to the file.
        EXPECT_TRUE(loader.load("rose.rgb"));
        EXPECT_TRUE(loader.load((cwd.Path() + "/rose.rgb").c_str()));
    }
    // Given the identical missing path, these succeed through the copy in the working directory.
    for (const Loader& loader : kPlainLoaders) {
        SCOPED_TRACE(loader.name);
        EXPECT_TRUE(loader.load(missing.c_str()));
    }
}

// The demo's texture is found beside the program too, as build/engine finds build/reflect.rgb,
// but the working directory comes first.
TEST(MissingFile, BesideTheProgramAfterTheWorkingDirectory) {
    // The process id keeps test processes that run at the same time from using each other's file
    // in the shared program directory.
    const std::string name = "readtex-test-beside-" + std::to_string(getpid()) + ".rgb";
    const std::filesystem::path beside = std::filesystem::path(ProgramPath()).parent_path() / name;
    SgiImage there = MakeSgiImage(3, 2, 3), here = MakeSgiImage(3, 2, 3);
    // Different patterns in pictures of equal size let the pixels tell which of the two files was
    // read.
    FillTestPattern(there, 1, 2);
    FillTestPattern(here, 2, 2);
    const Bytes thereBytes = EncodeSgi(there);
    {
        // The stream lives in its own block so that it is flushed and closed before the reader
        // opens the file. If the open fails, the write fails too, so the single test covers both
        // and leads to a skip.
        std::ofstream file(beside, std::ios::binary);
        if (!file.write(reinterpret_cast<const char*>(thereBytes.data()), long(thereBytes.size())))
            GTEST_SKIP() << "cannot write beside the test program";
    }
    // Removes the file however the test is left, including by a fatal assertion. The pointer owns
    // no memory: its deleter deletes the file on disk. It refers to beside, which is declared
    // earlier and so outlives it.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> remove(
        &beside, [](const std::filesystem::path* p) { std::filesystem::remove(*p); });
    TempDir cwd, elsewhere;
    WorkingDirectory inside(cwd.Path());
    const std::string missing = elsewhere.Path() + "/missing/" + name;

    LoadedImage* image = nullptr;
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile(missing.c_str()); }), "");
    ASSERT_NE(image, nullptr);
    ExpectPixels(*image, there);
    FreeImage(image);
    // The exact form ignores the program's directory as well; the check is that it says something,
    // whatever the wording.
    EXPECT_FALSE(StderrOf([&] { EXPECT_EQ(ReadImageFileExact(missing.c_str()), nullptr); }).empty());

    // Now both places hold the name, so the pixels of the second picture prove the order of the
    // search.
    cwd.Write(name, EncodeSgi(here));
    image = ReadImageFile(missing.c_str());
    ASSERT_NE(image, nullptr);
    ExpectPixels(*image, here);
    FreeImage(image);
}

// Opening never waits: a FIFO without a writer would block an ordinary open for ever.
TEST(NotARegularFile, IsRefusedWithWhatItIs) {
    TempDir dir;
    const std::string folder = dir.Path() + "/textures";
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path, kind;
    };
#ifdef _WIN32  // no FIFO in the file system there; NUL is its /dev/null
    const Case cases[] = {{folder, "a directory"}, {"NUL", "a character device"}};
#else
    const std::string fifo = dir.Path() + "/reflect.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {{fifo, "a FIFO"}, {folder, "a directory"}, {"/dev/null", "a character device"}};
#endif
    for (const auto& c : cases) {
        LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
        // The line stands alone: a path that exists but is of the wrong kind is not followed by
        // "File not found".
        EXPECT_EQ(StderrOf([&] { image = ReadImageFile(c.path.c_str()); }),
                  c.path + ": not a regular file (" + c.kind + ")\n");
        EXPECT_EQ(image, nullptr);
        RawImage* raw = reinterpret_cast<RawImage*>(1);
        // The text was checked just above, so the capture only keeps this second refusal out of
        // the test output.
        StderrOf([&] { raw = RawImageOpenExact(c.path.c_str()); });
        EXPECT_EQ(raw, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Truncated and malformed files: one line naming the file and what is wrong, and no image.

struct BadFile {
    const char* name;
    // A function rather than ready bytes, so a file is built when its test runs and not for the
    // whole table at program start.
    std::function<Bytes()> make;
    std::string message;  // behind "<path>: "
};

void PrintTo(const BadFile& c, std::ostream* out) {
    *out << c.name;
}

SgiImage Picture(unsigned sizeX, unsigned sizeY, unsigned channels, unsigned bytesPerValue = 1) {
    SgiImage image = MakeSgiImage(sizeX, sizeY, channels, bytesPerValue);
    FillTestPattern(image, 3, 5);
    return image;
}

// Takes its bytes by value, so the caller's stay whole. A length beyond the end would not cut but
// append zeros.
Bytes Prefix(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// The cut must not exceed the size, since the unsigned subtraction would wrap to a huge length.
Bytes Truncated(Bytes bytes, std::size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// Overwrites four bytes in place with a big-endian number, the order of the file's tables, so the
// size and all other entries stay valid and one entry alone is wrong.
Bytes WithEntry(Bytes bytes, std::size_t at, std::uint32_t value) {
    PutBe32(bytes, at, value);
    return bytes;
}

// A 2 x 2 picture of 3 channels has 6 table entries, so offsets fill bytes 512 to 535 and lengths
// 536 to 559; 512 + 23 drops the last byte of the first table and 512 + 24 + 23 that of the
// second. In a 6 x 3 picture with 9 entries, entry 4 is 1 x 3 + 1, row 1 of channel 1, and entry 3
// is row 0 of that channel.
const BadFile BadFiles[] = {
    {"empty_file", [] { return Bytes{}; },
     "truncated SGI file: it ends inside the header, after 0 of its 12 bytes"},
    {"header_of_11_bytes", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 11); },
     "truncated SGI file: it ends inside the header, after 11 of its 12 bytes"},
    {"bytes_per_value_0", [] { return EncodeSgi(Picture(2, 2, 3), {.bytesPerChannel = 0}); },
     "not a valid SGI file: 0 bytes per channel value, where only 1 and 2 exist"},
    {"bytes_per_value_3", [] { return EncodeSgi(Picture(2, 2, 3), {.bytesPerChannel = 3}); },
     "not a valid SGI file: 3 bytes per channel value, where only 1 and 2 exist"},
    {"bytes_per_value_255_verbatim",
     [] { return EncodeSgi(Picture(2, 2, 3), {.storage = SgiStorage::Verbatim, .bytesPerChannel = 255}); },
     "not a valid SGI file: 255 bytes per channel value, where only 1 and 2 exist"},
    {"offset_table_cut", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 512 + 23); },
     "truncated SGI file: the row tables end past the end of the file"},
    {"length_table_cut", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 512 + 24 + 23); },
     "truncated SGI file: the row tables end past the end of the file"},
    // A header claiming 65535 x 65535 x 65535: 17 GB of tables in a 12-byte file.
    {"tables_larger_than_the_file",
     [] { return Prefix(SgiHeader(474, 1, 1, 3, 65535, 65535, 65535), 12); },
     "truncated SGI file: the row tables end past the end of the file"},
    {"packed_row_cut", [] { return Truncated(EncodeSgi(Picture(6, 3, 3)), 1); },
     "truncated SGI file: row 2 of channel 2 ends past the end of the file"},
    {"packed_row_behind_the_end",
     [] { return WithEntry(EncodeSgi(Picture(6, 3, 3)), SgiOffsetEntryAt(9, 4), 0xFFFFFF00u); },
     "truncated SGI file: row 1 of channel 1 ends past the end of the file"},
    {"stored_length_above_the_row_buffer",
     [] { return WithEntry(EncodeSgi(Picture(6, 3, 3)), SgiLengthEntryAt(9, 3), 6 * 256 + 1); },
     "corrupt SGI file: row 0 of channel 1 is stored in 1537 bytes, more than a row of 6 pixels takes"},
    {"literal_past_the_stored_bytes",
     [] {
         // The first control promises four values and three are stored. The other two rows are
         // good, so the message can mean this one alone.
         return BuildRleFile(4, 1, 3, {{0x84, 1, 2, 3}, {0x84, 1, 2, 3, 4}, {0x84, 1, 2, 3, 4}});
     },
     "corrupt SGI file: row 0 of channel 0 ends inside a packet"},
    {"run_without_its_value",
     [] {
         // 0x04 announces a run of four, but the row's stored length ends before the value to
         // repeat.
         return BuildRleFile(4, 1, 3, {{0x84, 1, 2, 3, 4}, {0x04}, {0x84, 1, 2, 3, 4}});
     },
     "corrupt SGI file: row 0 of channel 1 ends inside a packet"},
    // Rows that decode past the width are refused at the first packet that passes it.
    {"run_past_the_width",
     [] { return BuildRleFile(4, 1, 3, {{0x84, 1, 2, 3, 4}, {0x84, 1, 2, 3, 4}, {0x03, 1, 0x02, 2, 0}}); },
     "corrupt SGI file: row 0 of channel 2 runs past the image width"},
    {"literal_past_the_width",
     [] { return BuildRleFile(4, 2, 3, {{0x84, 1, 2, 3, 4}, {0x84, 1, 2, 3, 4}, {0x84, 1, 2, 3, 4},
                                        {0x85, 1, 2, 3, 4, 5}, {0x04, 1}, {0x04, 1}}); },
     "corrupt SGI file: row 1 of channel 1 runs past the image width"},
    {"many_runs_past_the_width",
     [] { return BuildRleFile(1, 1, 3, {{0x01, 1, 0}, {0x01, 1, 0}, {0x7F, 1, 0x7F, 2, 0x7F, 3, 0}}); },
     "corrupt SGI file: row 0 of channel 2 runs past the image width"},
    {"words_run_past_the_width",
     [] { return BuildRleFile(2, 1, 3, {{0, 2, 1, 1, 0, 0}, {0, 2, 1, 1, 0, 0}, {0, 3, 1, 1, 0, 0}}, {}, 2); },
     "corrupt SGI file: row 0 of channel 2 runs past the image width"},
    {"words_control_with_a_high_byte",
     [] { return BuildRleFile(2, 1, 3, {{0, 2, 1, 1, 0, 0}, {1, 2, 1, 1, 0, 0}, {0, 2, 1, 1, 0, 0}}, {}, 2); },
     "corrupt SGI file: row 0 of channel 1 has a control word above 255"},
    {"words_value_cut_in_half",
     [] { return BuildRleFile(2, 1, 3, {{0, 2, 1, 1, 0, 0}, {0, 2, 1, 1, 0, 0}, {0, 0x82, 1, 1, 2}}, {}, 2); },
     "corrupt SGI file: row 0 of channel 2 ends inside a packet"},
    {"words_row_of_odd_length",
     [] { return BuildRleFile(2, 1, 3, {{0, 2, 1, 1, 0, 0}, {0, 2, 1, 1, 0}, {0, 2, 1, 1, 0, 0}}, {}, 2); },
     "corrupt SGI file: row 0 of channel 1 ends inside a packet"},
    // Verbatim rows lie in file order: the last row is read first and shows the cut.
    {"verbatim_rows_cut",
     [] { return Truncated(EncodeSgi(Picture(5, 4, 3), {.storage = SgiStorage::Verbatim}), 1); },
     "truncated SGI file: row 3 of channel 2 ends past the end of the file"},
    {"verbatim16_rows_cut",
     [] { return Truncated(EncodeSgi(Picture(5, 4, 4, 2), {.storage = SgiStorage::Verbatim}), 1); },
     "truncated SGI file: row 3 of channel 3 ends past the end of the file"},
    {"verbatim_header_only", [] { return SgiHeader(474, 0, 1, 3, 5, 4, 4); },
     "truncated SGI file: row 3 of channel 3 ends past the end of the file"},
    {"verbatim_gray_cut",
     [] { return Truncated(EncodeSgi(Picture(5, 4, 1), {.storage = SgiStorage::Verbatim}), 3); },
     "truncated SGI file: row 3 of channel 0 ends past the end of the file"},
    {"verbatim_header_claims_65535_squared",
     [] { return SgiHeader(474, 0, 1, 3, 65535, 65535, 3); },
     "truncated SGI file: row 65534 of channel 2 ends past the end of the file"},
};

class BadFileTest : public testing::TestWithParam<BadFile> {};

// The loaders of a file, or of the same bytes in memory.
struct Input {
    const char* path;  // null: from memory
    const std::uint8_t* data;
    std::size_t size;
    const char* name;  // what the messages call it

    // A null path selects the memory form in all five wrappers, so the test body is written once
    // for both sources. In a file's entry data and size are unused, and name repeats the path
    // because messages begin with the path there.
    RawImage* Open() const {
        return path ? RawImageOpen(path) : RawImageOpenMemory(data, size, name);
    }
    LoadedImage* Read() const {
        return path ? ReadImageFile(path) : ReadImageMemory(data, size, name);
    }
    unsigned char* LoadRGB(int* w, int* h, unsigned* f) const {
        return path ? LoadRGBImage(path, w, h, f)
                    : LoadRGBImageMemory(data, size, name, w, h, f);
    }
    NativeImage* ReadNative() const {
        return path ? ReadNativeImage(path) : ReadNativeImageMemory(data, size, name);
    }
    std::uint16_t* LoadYUV(int* w, int* h) const {
        return path ? LoadYUVImage(path, w, h)
                    : LoadYUVImageMemory(data, size, name, w, h);
    }
};

TEST_P(BadFileTest, WritesOneLineNamingTheFileAndReturnsNothing) {
    const BadFile& file = GetParam();
    TempDir dir;
    // Built once and used for both sources, so the file and the buffer hold the same bytes.
    const Bytes bytes = file.make();
    const std::string path = dir.Write("bad.rgb", bytes);
    // In memory, in a buffer of exactly their length, so that a read behind them is caught.
    const auto held = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), held.get());
    for (const Input& input : {Input{path.c_str(), nullptr, 0, path.c_str()},
                               Input{nullptr, held.get(), bytes.size(), "bad in memory"}}) {
        SCOPED_TRACE(input.name);
        const std::string line = std::string(input.name) + ": " + file.message + "\n";
        // The loaders refuse a count of components they do not take once the file is open,
        // before they decode it.
        unsigned channels = 3;
        // Opens the input once just to learn its channel count; what that prints is dropped. When
        // the open itself fails, the count stays at 3 and the loaders are expected to give the
        // ordinary line, because they cannot reach their check of the count.
        StderrOf([&] {
            if (RawImage* raw = input.Open()) {
                channels = raw->channels;
                RawImageRelease(raw);
            }
        });
        // Works out the line a loader must write. For verbatim_gray_cut the reader reports the
        // truncated row, but the loaders stop at the single channel and name that count. With 3 or
        // 4 channels both give the same line.
        const auto loaderLine = [&](const std::string& loader) {
            return channels == 3 || channels == 4
                       ? line
                       : "Error in " + loader + " " + std::to_string(channels) +
                             "-component images not implemented\n";
        };
        // Counted after the probing open was released, so a difference at the end of the pass
        // comes from the four calls in between.
        const std::size_t openFiles = OpenFileCount();
        LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
        EXPECT_EQ(StderrOf([&] { image = input.Read(); }), line);
        EXPECT_EQ(image, nullptr);
        // The last error is kept without the path being asked for again and without the newline
        // that stderr gets.
        EXPECT_EQ(ReadtexLastError() + std::string("\n"), line);
        NativeImage* native = reinterpret_cast<NativeImage*>(1);
        EXPECT_EQ(StderrOf([&] { native = input.ReadNative(); }), line);
        EXPECT_EQ(native, nullptr);

        // The loaders end the same way and leave their outputs alone.
        int width = -7, height = -7;
        unsigned format = 0x7777;
        unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
        // The two loaders share the size variables, so the checks behind them cover both: a failed
        // load must leave width, height and format at their odd starting values.
        EXPECT_EQ(StderrOf([&] { rgb = input.LoadRGB(&width, &height, &format); }),
                  loaderLine("LoadRGBImage"));
        EXPECT_EQ(rgb, nullptr);
        std::uint16_t* yuv = reinterpret_cast<std::uint16_t*>(1);
        EXPECT_EQ(StderrOf([&] { yuv = input.LoadYUV(&width, &height); }), loaderLine("LoadYUVImage"));
        EXPECT_EQ(yuv, nullptr);
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        EXPECT_EQ(format, 0x7777u);
        EXPECT_EQ(OpenFileCount(), openFiles) << "the file was left open";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, testing::ValuesIn(BadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A header without channels is backed by no byte of the file, whatever sizes it claims: the
// reader refuses it, and the loaders name the count as for any other they do not take.
TEST(NoChannel, ReaderRefusesAndLoadersNameTheCountZero) {
    TempDir dir;
    // Both kinds are tried because they fail differently without this refusal: with no channel a
    // run-length file has tables of no entries and a verbatim file no rows, so no read would ever
    // meet the end of the file.
    for (std::uint8_t storage : {0, 1}) {
        const std::string path = dir.Write("none.rgb", SgiHeader(474, storage, 1, 2, 65535, 65535, 0));
        LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
        // The reader has its own message for this, whereas the loaders below treat 0 like any
        // other count outside 3 and 4.
        EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }),
                  path + ": empty SGI image: it has no channel\n");
        EXPECT_EQ(image, nullptr);
        int width = -7, height = -7;
        unsigned format = 0;
        unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(StderrOf([&] { rgb = LoadRGBImage(path.c_str(), &width, &height, &format); }),
                  "Error in LoadRGBImage 0-component images not implemented\n");
        EXPECT_EQ(rgb, nullptr);
        std::uint16_t* yuv = reinterpret_cast<std::uint16_t*>(1);
        EXPECT_EQ(StderrOf([&] { yuv = LoadYUVImage(path.c_str(), &width, &height); }),
                  "Error in LoadYUVImage 0-component images not implemented\n");
        EXPECT_EQ(yuv, nullptr);
        // Still the starting value after both loaders, so the claimed 65535 did not leak into the
        // output.
        EXPECT_EQ(width, -7);
    }
}

}  // namespace

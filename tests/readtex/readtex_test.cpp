// The SGI reader without GL: good files of every kind checked pixel by pixel, packed-row
// decoding, and every way a file can be missing, truncated or malformed, with the exact lines
// the reader writes.
#include "readtex.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

void FreeImage(LoadedImage* image) {
    if (!image) return;
    std::free(image->pixels);
    std::free(image);
}

// The pixel value ReadImageFile must produce from the planes the writer was given.
std::uint8_t Expected(const SgiImage& image, unsigned x, unsigned y, unsigned c) {
    if (c >= image.channels) return 0;  // a channel the file lacks
    return image.planes[(std::size_t(c) * image.sizeY + y) * image.sizeX + x];
}

void ExpectPixels(const LoadedImage& loaded, const SgiImage& image) {
    const unsigned pixelSize = image.channels >= 4 ? 4 : 3;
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
    std::size_t stretch = 37;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoodFile& c, std::ostream* out) {
    *out << c.name;
}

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
    {"rle_two_bytes_per_channel_dimension_9", 6, 2, 3, {.bytesPerChannel = 2, .dimension = 9}},
    // Fewer than three channels: only the planes that exist are read.
    {"verbatim_gray", 7, 3, 1, {.storage = SgiStorage::Verbatim}},
    {"rle_gray", 7, 3, 1, {}},
    {"verbatim_gray_alpha", 5, 3, 2, {.storage = SgiStorage::Verbatim}},
    {"rle_gray_alpha", 5, 3, 2, {.shuffleSeed = 3}},
};

class GoodFileTest : public testing::TestWithParam<GoodFile> {};

TEST_P(GoodFileTest, ReadsEveryPixelTheWriterStored) {
    const GoodFile& file = GetParam();
    SgiImage image = MakeSgiImage(file.sizeX, file.sizeY, file.channels);
    FillTestPattern(image, file.sizeX * 31 + file.channels, file.stretch);
    TempDir dir;
    const std::string path = dir.Write("image.rgb", EncodeSgi(image, file.options));

    LoadedImage* loaded = nullptr;
    // The files are exactly as long as their contents: a read of any channel the file lacks,
    // or of any byte behind it, would fail and be reported.
    EXPECT_EQ(StderrOf([&] { loaded = ReadImageFile(path.c_str()); }), "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, int(file.sizeX));
    EXPECT_EQ(loaded->height, int(file.sizeY));
    EXPECT_EQ(loaded->components, int(file.channels));
    ExpectPixels(*loaded, image);
    FreeImage(loaded);
}

INSTANTIATE_TEST_SUITE_P(Files, GoodFileTest, testing::ValuesIn(GoodFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawImage, ReadsTheHeaderFieldsInHostOrder) {
    SgiImage image = MakeSgiImage(300, 2, 4);
    TempDir dir;
    const std::string path =
        dir.Write("image.rgb",
                  EncodeSgi(image, {.magic = 0xABCD, .bytesPerChannel = 7, .dimension = 0x0203}));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->magic, 0xABCD);
    EXPECT_EQ(raw->storage, 0x0107);
    EXPECT_EQ(raw->dimension, 0x0203);
    EXPECT_EQ(raw->sizeX, 300);
    EXPECT_EQ(raw->sizeY, 2);
    EXPECT_EQ(raw->channels, 4);
    EXPECT_NE(raw->alphaRow, nullptr);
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
    EXPECT_EQ(raw->rowOffset, nullptr);
    EXPECT_EQ(raw->rowSize, nullptr);
    EXPECT_EQ(raw->alphaRow, nullptr);
    RawImageRelease(raw);
}

TEST(RawImage, RowsReadInAnyOrderAndAgain) {
    SgiImage image = MakeSgiImage(10, 4, 3);
    FillTestPattern(image, 17, 4);
    TempDir dir;
    for (SgiStorage storage : {SgiStorage::Rle, SgiStorage::Verbatim}) {
        const std::string path =
            dir.Write("image.rgb", EncodeSgi(image, {.storage = storage, .shuffleSeed = 11}));
        RawImage* raw = RawImageOpen(path.c_str());
        ASSERT_NE(raw, nullptr);
        for (int pass = 0; pass < 2; pass++) {
            for (unsigned z = 3; z-- > 0;) {
                for (unsigned y = 4; y-- > 0;) {
                    ASSERT_TRUE(RawImageGetRow(raw, raw->redRow, y, z));
                    for (unsigned x = 0; x < 10; x++)
                        ASSERT_EQ(raw->redRow[x], SgiAt(image, x, y, z));
                }
            }
        }
        RawImageRelease(raw);
    }
}

// 64-bit offsets: in a 65535 x 65535 two-channel verbatim file the last row of channel 1
// starts 8.6 GB into the file (a sparse file here).
TEST(RawImage, VerbatimRowsBeyondFourGigabytes) {
    TempDir dir;
    const std::string path = dir.Write("huge.rgb", SgiHeader(474, 0, 1, 3, 65535, 65535, 2));
    const std::uint64_t rowAt = 512 + (65534ull + 65535ull) * 65535ull;
    ASSERT_GT(rowAt, 1ull << 32);
    std::error_code error;
    std::filesystem::resize_file(path, rowAt + 65535, error);
    if (error) GTEST_SKIP() << "no sparse 8.6 GB file here: " << error.message();
    {
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseeko(file, off_t(rowAt), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("marker", 1, 6, file), 6u);
        std::fclose(file);
    }
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    ASSERT_TRUE(RawImageGetRow(raw, raw->greenRow, 65534, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw->greenRow), 6), "marker");
    RawImageRelease(raw);
}

// ---------------------------------------------------------------------------------------------
// Packed rows

// n bytes of value a, then m of value b.
Bytes TwoRuns(std::size_t n, std::uint8_t a, std::size_t m, std::uint8_t b) {
    Bytes bytes(n + m, b);
    std::fill_n(bytes.begin(), n, a);
    return bytes;
}

struct PackedRow {
    const char* name;
    Bytes packed;
    Bytes decoded;  // what the packets produce; the rest of the row keeps its contents
};

void PrintTo(const PackedRow& c, std::ostream* out) {
    *out << c.name;
}

const PackedRow PackedRows[] = {
    {"runs_and_literals", {0x03, 0x07, 0x82, 0x01, 0x02, 0x00}, {7, 7, 7, 1, 2}},
    {"control_0x80_ends_the_row", {0x02, 0x09, 0x80, 0x03, 0x05}, {9, 9}},
    {"control_0x00_ends_the_row", {0x02, 0x09, 0x00, 0x03, 0x05}, {9, 9}},
    {"end_of_stored_bytes_ends_the_row", {0x02, 0x09, 0x81, 0x04}, {9, 9, 4}},
    {"empty_row", {}, {}},
    {"one_byte_literals", {0x81, 0x0A, 0x81, 0x0B, 0x00}, {0x0A, 0x0B}},
    // Within the row buffer (sizeX * 256) a row may produce more than sizeX bytes.
    {"longer_than_the_row", {0x7F, 0x33, 0x7F, 0x34, 0x00}, TwoRuns(127, 0x33, 127, 0x34)},
};

class PackedRowTest : public testing::TestWithParam<PackedRow> {};

TEST_P(PackedRowTest, DecodesExactlyWhatThePacketsProduce) {
    const PackedRow& row = GetParam();
    constexpr unsigned kSizeX = 8;
    TempDir dir;
    const std::string path = dir.Write("row.rgb", BuildRleFile(kSizeX, 1, 1, {row.packed}));
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    std::vector<unsigned char> buffer(kSizeX * 256, 0xEE);
    EXPECT_EQ(StderrOf([&] { EXPECT_TRUE(RawImageGetRow(raw, buffer.data(), 0, 0)); }), "");
    Bytes expected = row.decoded;
    expected.resize(buffer.size(), 0xEE);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
    RawImageRelease(raw);
}

INSTANTIATE_TEST_SUITE_P(Rows, PackedRowTest, testing::ValuesIn(PackedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader's own choice: pixels a short packed row leaves unwritten are 0, not what the
// previous row left in the buffer.
TEST(ReadImageFile, PixelsAShortPackedRowLeavesOutAreZero) {
    const Bytes full = {0x84, 1, 2, 3, 4, 0};
    const Bytes shortRow = {0x02, 9, 0};
    TempDir dir;
    const std::string path =
        dir.Write("short.rgb", BuildRleFile(4, 2, 3, {full, shortRow, full, full, full, shortRow}));
    LoadedImage* image = ReadImageFile(path.c_str());
    ASSERT_NE(image, nullptr);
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
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }),
              path + ": No such file or directory\nFile not found\n");
    EXPECT_EQ(image, nullptr);
}

TEST(MissingFile, PathWithoutASlash) {
    TempDir cwd;
    WorkingDirectory inside(cwd.Path());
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
        EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }), "") << path;
        ASSERT_NE(image, nullptr) << path;
        ExpectPixels(*image, picture);
        FreeImage(image);
    }
}

// ---------------------------------------------------------------------------------------------
// Truncated and malformed files: one line naming the failed check, and no image.

struct BadFile {
    const char* name;
    std::function<Bytes()> make;
    std::string message;  // behind the reader's source path
};

void PrintTo(const BadFile& c, std::ostream* out) {
    *out << c.name;
}

SgiImage Picture(unsigned sizeX, unsigned sizeY, unsigned channels) {
    SgiImage image = MakeSgiImage(sizeX, sizeY, channels);
    FillTestPattern(image, 3, 5);
    return image;
}

Bytes Prefix(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes Truncated(Bytes bytes, std::size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

Bytes WithEntry(Bytes bytes, std::size_t at, std::uint32_t value) {
    PutBe32(bytes, at, value);
    return bytes;
}

const std::string kPackedRowCheck = "result == (unsigned int)raw->rowSize[y+z*raw->sizeY]";

const BadFile BadFiles[] = {
    {"empty_file", [] { return Bytes{}; },
     ": RawImageOpen: check failed: result == 12\nFile not found\n"},
    {"header_of_11_bytes", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 11); },
     ": RawImageOpen: check failed: result == 12\nFile not found\n"},
    {"offset_table_cut", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 512 + 23); },
     ": RawImageOpen: check failed: result == x\nFile not found\n"},
    {"length_table_cut", [] { return Prefix(EncodeSgi(Picture(2, 2, 3)), 512 + 24 + 23); },
     ": RawImageOpen: check failed: result == x\nFile not found\n"},
    // A header claiming 65535 x 65535 x 65535: 17 GB of tables in a 12-byte file.
    {"tables_larger_than_the_file",
     [] { return Prefix(SgiHeader(474, 1, 1, 3, 65535, 65535, 65535), 12); },
     ": RawImageOpen: check failed: result == x\nFile not found\n"},
    {"packed_row_cut", [] { return Truncated(EncodeSgi(Picture(6, 3, 3)), 1); },
     ": RawImageGetRow: check failed: " + kPackedRowCheck + " (row 2 of channel 2)\n"},
    {"packed_row_behind_the_end",
     [] { return WithEntry(EncodeSgi(Picture(6, 3, 3)), SgiOffsetEntryAt(9, 4), 0xFFFFFF00u); },
     ": RawImageGetRow: check failed: " + kPackedRowCheck + " (row 1 of channel 1)\n"},
    {"stored_length_above_the_row_buffer",
     [] { return WithEntry(EncodeSgi(Picture(6, 3, 3)), SgiLengthEntryAt(9, 3), 6 * 256 + 1); },
     ": RawImageGetRow: check failed: length <= capacity (row 0 of channel 1)\n"},
    {"literal_past_the_stored_bytes",
     [] {
         return BuildRleFile(4, 1, 3, {{0x84, 1, 2, 3}, {0x84, 1, 2, 3, 4}, {0x84, 1, 2, 3, 4}});
     },
     ": RawImageGetRow: check failed: count <= length - read (row 0 of channel 0)\n"},
    {"run_without_its_value",
     [] {
         return BuildRleFile(4, 1, 3, {{0x84, 1, 2, 3, 4}, {0x04}, {0x84, 1, 2, 3, 4}});
     },
     ": RawImageGetRow: check failed: read < length (row 0 of channel 1)\n"},
    // One pixel per row: the row buffer holds 256 bytes, three runs of 127 do not fit.
    {"runs_past_the_row_buffer",
     [] {
         return BuildRleFile(1, 1, 3, {{0x01, 1, 0}, {0x01, 1, 0}, {0x7F, 1, 0x7F, 2, 0x7F, 3, 0}});
     },
     ": RawImageGetRow: check failed: count <= capacity - written (row 0 of channel 2)\n"},
    {"literal_past_the_row_buffer",
     [] {
         Bytes literal = {0xFF};
         literal.insert(literal.end(), 127, 7);
         Bytes row = {0x7F, 1, 0x7F, 2};
         row.insert(row.end(), literal.begin(), literal.end());
         return BuildRleFile(1, 1, 3, {{0x01, 1}, row, {0x01, 1}});
     },
     ": RawImageGetRow: check failed: count <= capacity - written (row 0 of channel 1)\n"},
    // Verbatim rows lie in file order: the last row is read first and shows the cut.
    {"verbatim_rows_cut",
     [] { return Truncated(EncodeSgi(Picture(5, 4, 3), {.storage = SgiStorage::Verbatim}), 1); },
     ": RawImageGetRow: check failed: result == raw->sizeX (row 3 of channel 2)\n"},
    {"verbatim_header_only", [] { return SgiHeader(474, 0, 1, 3, 5, 4, 4); },
     ": RawImageGetRow: check failed: result == raw->sizeX (row 3 of channel 3)\n"},
    {"verbatim_gray_cut",
     [] { return Truncated(EncodeSgi(Picture(5, 4, 1), {.storage = SgiStorage::Verbatim}), 3); },
     ": RawImageGetRow: check failed: result == raw->sizeX (row 3 of channel 0)\n"},
    {"verbatim_header_claims_65535_squared",
     [] { return SgiHeader(474, 0, 1, 3, 65535, 65535, 3); },
     ": RawImageGetRow: check failed: result == raw->sizeX (row 65534 of channel 2)\n"},
    // A header without channels is backed by no byte of the file, whatever sizes it claims.
    {"no_channels", [] { return SgiHeader(474, 1, 1, 2, 65535, 65535, 0); },
     ": ReadImageFile: check failed: raw->channels > 0\n"},
    {"verbatim_no_channels", [] { return SgiHeader(474, 0, 1, 2, 65535, 65535, 0); },
     ": ReadImageFile: check failed: raw->channels > 0\n"},
};

class BadFileTest : public testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, WritesOneCheckLineAndReturnsNothing) {
    const BadFile& file = GetParam();
    TempDir dir;
    const std::string path = dir.Write("bad.rgb", file.make());
    const std::size_t openFiles = OpenFileCount();
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    EXPECT_EQ(StderrOf([&] { image = ReadImageFile(path.c_str()); }), ReaderSource + file.message);
    EXPECT_EQ(image, nullptr);

    // The loaders end the same way and leave their outputs alone.
    GLint width = -7, height = -7;
    GLenum format = 0x7777;
    GLubyte* rgb = reinterpret_cast<GLubyte*>(1);
    EXPECT_EQ(StderrOf([&] { rgb = LoadRGBImage(path.c_str(), &width, &height, &format); }),
              ReaderSource + file.message);
    EXPECT_EQ(rgb, nullptr);
    GLushort* yuv = reinterpret_cast<GLushort*>(1);
    EXPECT_EQ(StderrOf([&] { yuv = LoadYUVImage(path.c_str(), &width, &height); }),
              ReaderSource + file.message);
    EXPECT_EQ(yuv, nullptr);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    EXPECT_EQ(format, 0x7777u);
    EXPECT_EQ(OpenFileCount(), openFiles) << "the file was left open";
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, testing::ValuesIn(BadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

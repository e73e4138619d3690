// The loaders to memory: pixel formats, component messages, luma/chroma values, allocation
// failures; and the reflection texture the build draws.
#include "readtex.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The second pattern argument mixes width and channel count, 5 + 7 * 3 = 26 for a 5 wide RGB
// picture, so the same shape gets the same arguments on each call.
SgiImage Picture(unsigned sizeX, unsigned sizeY, unsigned channels) {
    SgiImage image = MakeSgiImage(sizeX, sizeY, channels);
    FillTestPattern(image, sizeX + 7 * channels, 3);
    return image;
}

// ---------------------------------------------------------------------------------------------
// LoadRGBImage

struct RgbCase {
    const char* name;
    unsigned sizeX, sizeY, channels;
    SgiStorage storage;
    unsigned format;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RgbCase& c, std::ostream* out) {
    *out << c.name;
}

// Rows 5 and 7 pixels wide take 15 and 21 bytes as RGB, neither a multiple of four, so a loader
// that aligned its rows to four bytes would put the second row in the wrong place.
const RgbCase RgbCases[] = {
    {"rgb_rle_odd_width", 5, 3, 3, SgiStorage::Rle, kReadtexRGB},
    {"rgb_verbatim_odd_width", 7, 2, 3, SgiStorage::Verbatim, kReadtexRGB},
    {"rgba_rle", 6, 4, 4, SgiStorage::Rle, kReadtexRGBA},
    {"rgba_verbatim", 3, 3, 4, SgiStorage::Verbatim, kReadtexRGBA},
};

class RgbLoaderTest : public testing::TestWithParam<RgbCase> {};

TEST_P(RgbLoaderTest, CopiesThePackedPixelsWithTheirFormat) {
    const RgbCase& c = GetParam();
    const SgiImage image = Picture(c.sizeX, c.sizeY, c.channels);
    TempDir dir;
    const std::string path = dir.Write("image.rgb", EncodeSgi(image, {.storage = c.storage}));
    int width = 0, height = 0;
    unsigned format = 0;
    unsigned char* pixels = LoadRGBImage(path.c_str(), &width, &height, &format);
    // The fatal form ends the test here on null, before the loop reads through the pointer.
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, int(c.sizeX));
    EXPECT_EQ(height, int(c.sizeY));
    EXPECT_EQ(format, c.format);
    // Pixel by pixel, rows back to back with no padding.
    const unsigned char* p = pixels;
    for (unsigned y = 0; y < c.sizeY; y++) {
        for (unsigned x = 0; x < c.sizeX; x++) {
            for (unsigned z = 0; z < c.channels; z++) {
                // The source holds whole planes and the result interleaves channels. In a 5 x 3
                // RGB picture, channel 2 of the pixel at (2, 1) is planes[(2 * 3 + 1) * 5 + 2] =
                // planes[37] and byte (1 * 5 + 2) * 3 + 2 = 23 of the result.
                ASSERT_EQ(*p++, image.planes[(z * c.sizeY + y) * c.sizeX + x]) << x << "," << y;
            }
        }
    }
    // The caller owns the returned pixels and gives them back with free, not delete.
    std::free(pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, RgbLoaderTest, testing::ValuesIn(RgbCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Component counts the loaders refuse

struct ComponentCase {
    unsigned channels;
    SgiStorage storage;
};

void PrintTo(const ComponentCase& c, std::ostream* out) {
    *out << c.channels << (c.storage == SgiStorage::Rle ? " channels, rle" : " channels, verbatim");
}

class ComponentTest : public testing::TestWithParam<ComponentCase> {};

// A refusal has to happen before anything is stored: both loaders return null, name the count in
// one line and leave width, height and format as they were.
TEST_P(ComponentTest, BothLoadersNameTheCountAndLeaveTheirOutputs) {
    const ComponentCase& c = GetParam();
    TempDir dir;
    const std::string path =
        dir.Write("image.rgb", EncodeSgi(Picture(4, 3, c.channels), {.storage = c.storage}));
    const std::string count = std::to_string(c.channels);
    // Starting values that no 4 x 3 image would produce, so a stray write by either loader shows
    // in the checks at the end.
    int width = -5, height = -5;
    unsigned format = 0x5555;

    // A non-null start value that is never dereferenced. It makes the null check below prove that
    // the loader returned null, not that the variable was left alone.
    unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(StderrOf([&] { rgb = LoadRGBImage(path.c_str(), &width, &height, &format); }),
              "Error in LoadRGBImage " + count + "-component images not implemented\n");
    EXPECT_EQ(rgb, nullptr);
    std::uint16_t* yuv = reinterpret_cast<std::uint16_t*>(1);
    EXPECT_EQ(StderrOf([&] { yuv = LoadYUVImage(path.c_str(), &width, &height); }),
              "Error in LoadYUVImage " + count + "-component images not implemented\n");
    EXPECT_EQ(yuv, nullptr);
    EXPECT_EQ(width, -5);
    EXPECT_EQ(height, -5);
    EXPECT_EQ(format, 0x5555u);
}

// One and two lie below the accepted counts of three and four, five lies above them. Each is tried
// in both storage kinds.
INSTANTIATE_TEST_SUITE_P(
    Counts, ComponentTest,
    testing::Values(ComponentCase{1, SgiStorage::Rle}, ComponentCase{1, SgiStorage::Verbatim},
                    ComponentCase{2, SgiStorage::Rle}, ComponentCase{2, SgiStorage::Verbatim},
                    ComponentCase{5, SgiStorage::Rle}, ComponentCase{5, SgiStorage::Verbatim}),
    [](const auto& info) {
        return std::to_string(info.param.channels) +
               (info.param.storage == SgiStorage::Rle ? "_rle" : "_verbatim");
    });

// ---------------------------------------------------------------------------------------------
// LoadYUVImage

struct Colour {
    std::uint8_t r, g, b;
};

// A one-row image of the given colours, as a file; `alpha` adds a fourth channel.
std::string WriteRow(const TempDir& dir, const std::vector<Colour>& colours, unsigned rows = 1,
                     bool alpha = false) {
    SgiImage image = MakeSgiImage(unsigned(colours.size()), rows, alpha ? 4 : 3);
    // Every row repeats the same colours, so a test with several rows can tell a change caused by
    // row position from one caused by colour.
    for (unsigned y = 0; y < rows; y++) {
        for (unsigned x = 0; x < colours.size(); x++) {
            SgiAt(image, x, y, 0) = colours[x].r;
            SgiAt(image, x, y, 1) = colours[x].g;
            SgiAt(image, x, y, 2) = colours[x].b;
            // Alpha differs from column to column, wrapping at 256: 13, 110, 207, 48, 145 for the
            // first five. If alpha were taken for a colour, the expected values would no longer
            // match.
            if (alpha) SgiAt(image, x, y, 3) = std::uint8_t(x * 97 + 13);
        }
    }
    return dir.Write("row.rgb", EncodeSgi(image));
}

// Copies the loader's buffer into a vector and frees it, so tests need no cleanup of their own. A
// failed load gives an empty vector, which callers must rule out before indexing.
std::vector<unsigned> LoadYuv(const std::string& path, int expectedWidth, int expectedHeight) {
    int width = 0, height = 0;
    std::uint16_t* yuv = LoadYUVImage(path.c_str(), &width, &height);
    // A fatal assertion can't be used in a function that returns a value, hence the non-fatal
    // check followed by an explicit return.
    EXPECT_NE(yuv, nullptr);
    if (!yuv) return {};
    EXPECT_EQ(width, expectedWidth);
    EXPECT_EQ(height, expectedHeight);
    // The length comes from the size the loader reported, not the expected one. The cast makes the
    // multiplication happen in size_t.
    std::vector<unsigned> values(yuv, yuv + std::size_t(width) * height);
    std::free(yuv);
    return values;
}

// Luma fills the high byte and chroma the low one: luma 81 with chroma 90 is 81 * 256 + 90 =
// 20826. Chroma must stay below 256 or it would carry into luma.
constexpr unsigned Yuv(unsigned luma, unsigned chroma) {
    return luma * 256 + chroma;
}

struct YuvCase {
    const char* name;
    Colour colour;
    unsigned column;  // even: Cb, odd: Cr
    unsigned luma, chroma;
};

void PrintTo(const YuvCase& c, std::ostream* out) {
    *out << c.name;
}

// The values agree with BT.601 studio range with the fraction dropped, not rounded: the luma of
// blue is 16 + 24.97 = 40.97 and is expected as 40. Columns 2 and 3 check that the Cb, Cr order
// repeats after the first pair.
const YuvCase YuvCases[] = {
    {"white_cb", {255, 255, 255}, 0, 235, 128}, {"white_cr", {255, 255, 255}, 1, 235, 128},
    {"black_cb", {0, 0, 0}, 2, 16, 128},        {"black_cr", {0, 0, 0}, 3, 16, 128},
    {"red_cb", {255, 0, 0}, 0, 81, 90},         {"red_cr", {255, 0, 0}, 1, 81, 240},
    {"blue_cb", {0, 0, 255}, 2, 40, 240},       {"blue_cr", {0, 0, 255}, 3, 40, 109},
    {"green_cb", {0, 255, 0}, 0, 144, 53},      {"green_cr", {0, 255, 0}, 1, 144, 34},
    {"grey_cb", {128, 128, 128}, 0, 125, 128},  {"grey_cr", {128, 128, 128}, 1, 125, 128},
};

class YuvValueTest : public testing::TestWithParam<YuvCase> {};

TEST_P(YuvValueTest, StudioRangeLumaAndAlternatingChroma) {
    const YuvCase& c = GetParam();
    // The other three pixels hold a different colour, so chroma averaged over a pair of neighbours
    // would not give the expected value.
    std::vector<Colour> row(4, Colour{10, 20, 30});
    row[c.column] = c.colour;
    TempDir dir;
    const std::vector<unsigned> values = LoadYuv(WriteRow(dir, row), 4, 1);
    // Guards the indexing below, since a failed load leaves the vector empty.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[c.column], Yuv(c.luma, c.chroma))
        << "luma " << (values[c.column] >> 8) << " chroma " << (values[c.column] & 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Colours, YuvValueTest, testing::ValuesIn(YuvCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The choice of Cb or Cr follows the column, not a running pixel count. With three columns a
// running count would start the second row with Cr; here each row has to read Cb, Cr, Cb.
TEST(LoadYUVImage, CbStartsAgainOnEveryRowOfAnOddWidth) {
    TempDir dir;
    const std::vector<unsigned> values =
        LoadYuv(WriteRow(dir, std::vector<Colour>(3, {255, 0, 0}), 3), 3, 3);
    const unsigned cb = Yuv(81, 90), cr = Yuv(81, 240);
    EXPECT_EQ(values, (std::vector<unsigned>{cb, cr, cb, cb, cr, cb, cb, cr, cb}));
}

// The reader has to step four components per pixel while using three. Two rows of five also check
// that the step holds across a row end and that Cb starts again there.
TEST(LoadYUVImage, SkipsTheAlphaOfFourComponents) {
    TempDir dir;
    const std::vector<unsigned> values =
        LoadYuv(WriteRow(dir, {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}, {255, 255, 255}},
                         2, true),
                5, 2);
    const std::vector<unsigned> row = {Yuv(81, 90), Yuv(81, 240), Yuv(40, 240), Yuv(40, 109),
                                       Yuv(235, 128)};
    EXPECT_EQ(values, (std::vector<unsigned>{row[0], row[1], row[2], row[3], row[4], row[0], row[1],
                                             row[2], row[3], row[4]}));
}

// ---------------------------------------------------------------------------------------------
// Allocation failures, provoked by capping the address space just above what the process has.

// Runs `action` with `headroom` bytes of address space to spare; returns what it wrote to stderr.
std::string StderrWithHeadroom(std::size_t headroom, const std::function<void()>& action) {
    // Capturing starts before the address space is measured, so what it takes is not charged to
    // the headroom. The cap is lifted before the captured text is fetched, because building that
    // string may need memory too.
    testing::internal::CaptureStderr();
    CapAddressSpace(AddressSpaceInUse() + headroom);
    action();
    UncapAddressSpace();
    return testing::internal::GetCapturedStderr();
}

// Each test is checked for leaked file handles as well as for its message: the failure paths must
// close the file they had opened.
class OutOfMemory : public testing::Test {
protected:
    void SetUp() override {
        // Counted before the possible skip, because TearDown also runs for a skipped test and
        // compares against this number.
        openFiles = OpenFileCount();
        if (!CanCapAddressSpace()) GTEST_SKIP() << "no address space to cap under ASan or valgrind";
    }
    void TearDown() override { EXPECT_EQ(OpenFileCount(), openFiles) << "a file was left open"; }
    // A run-length encoded file whose rows are all empty: big claims in a small file.
    static Bytes EmptyRows(unsigned sizeX, unsigned sizeY, unsigned channels) {
        // A row consisting of the single byte 0 is just the end marker of its run-length data.
        // 4096 x 4000 x 3 thus needs only 12000 bytes of row data, whatever width the header
        // claims.
        return BuildRleFile(sizeX, sizeY, channels,
                            std::vector<Bytes>(std::size_t(sizeY) * channels, Bytes{0}));
    }
    TempDir dir;
    std::size_t openFiles = 0;
};

constexpr std::size_t kMiB = 1 << 20;

TEST_F(OutOfMemory, RowBuffersFreeWhatTheyGotAndCloseTheFile) {
    const std::string path =
        dir.Write("wide.rgb", EmptyRows(65535, 1, 4));  // 16 MiB per row buffer
    RawImage* raw = reinterpret_cast<RawImage*>(1);
    // Two buffers of 16 MiB fit into 40 MiB and a third does not, so the failure arrives while
    // earlier buffers and the file are still held.
    EXPECT_EQ(StderrWithHeadroom(40 * kMiB, [&] { raw = RawImageOpen(path.c_str()); }),
              "Out of memory!\n");
    EXPECT_EQ(raw, nullptr);
}

TEST_F(OutOfMemory, OpeningForAWholeImageSaysFileNotFoundAfterwards) {
    // ReadImageFile's own row buffers are small; the two 4 MiB tables are what cannot be had.
    const std::string path = dir.Write("tall.rgb", SgiHeader(474, 1, 1, 3, 1, 65535, 16));
    // The file must be long enough for both tables, or it would be refused as truncated before any
    // table is allocated. That takes 512 + 2 * 4194240 = 8388992 bytes.
    std::filesystem::resize_file(path, 512 + 2 * 65535u * 16u * 4u);
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    // The second line is added by ReadImageFile whenever opening fails, whatever the cause;
    // RawImageOpen alone writes only the first.
    EXPECT_EQ(StderrWithHeadroom(2 * kMiB, [&] { image = ReadImageFile(path.c_str()); }),
              "Out of memory!\nFile not found\n");
    EXPECT_EQ(image, nullptr);
}

TEST_F(OutOfMemory, Tables) {
    // 65535 rows of 16 channels: two 4 MiB tables in a sparse file that holds them.
    const std::string path = dir.Write("tall.rgb", SgiHeader(474, 1, 1, 3, 1, 65535, 16));
    const std::size_t x = 65535u * 16u * 4u;
    std::filesystem::resize_file(path, 512 + 2 * x);
    RawImage* raw = reinterpret_cast<RawImage*>(1);
    EXPECT_EQ(StderrWithHeadroom(2 * kMiB, [&] { raw = RawImageOpen(path.c_str()); }),
              "Out of memory!\n");
    EXPECT_EQ(raw, nullptr);
}

TEST_F(OutOfMemory, PixelBufferAloneSaysSo) {
    // Pixels 65536 x 201 x 4 bytes = 50 MiB; the reader's row buffers take 64 KiB each.
    const std::string path = dir.Write("big.rgb", EmptyRows(65535, 200, 3));
    LoadedImage* image = reinterpret_cast<LoadedImage*>(1);
    // Opening succeeds within 24 MiB and only the pixel buffer fails, so no "File not found" line
    // follows here.
    EXPECT_EQ(StderrWithHeadroom(24 * kMiB, [&] { image = ReadImageFile(path.c_str()); }),
              "Out of memory!\n");
    EXPECT_EQ(image, nullptr);
}

TEST_F(OutOfMemory, LoaderResultsFailSilentlyWithTheSizesStored) {
    // Reading needs 64 MiB of pixels; the copies need 48 and 32 MiB more.
    const std::string path = dir.Write("tall.rgb", EmptyRows(4096, 4000, 3));
    int width = 0, height = 0;
    unsigned format = 0;
    unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
    // The 80 MiB let the read succeed but leave under 20 MiB beside its pixels, too little for
    // either copy. The failure therefore falls in the loader's own allocation, which writes
    // nothing.
    EXPECT_EQ(StderrWithHeadroom(
                  80 * kMiB, [&] { rgb = LoadRGBImage(path.c_str(), &width, &height, &format); }),
              "");
    EXPECT_EQ(rgb, nullptr);
    // Width, height and format are already stored when the copy fails, unlike with a refused
    // component count. Only the null pointer tells a caller of the failure.
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 4000);
    EXPECT_EQ(format, unsigned(kReadtexRGB));

    // Cleared so that the sizes checked below can only come from the second loader.
    width = height = 0;
    std::uint16_t* yuv = reinterpret_cast<std::uint16_t*>(1);
    EXPECT_EQ(
        StderrWithHeadroom(80 * kMiB, [&] { yuv = LoadYUVImage(path.c_str(), &width, &height); }),
        "");
    EXPECT_EQ(yuv, nullptr);
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 4000);
}

// ---------------------------------------------------------------------------------------------
// The pixel limit of whole-image loads

// Each whole-image loader on `path`: whether it gave an image, and what it wrote.
struct WholeLoad {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    bool (*load)(const char* path);
};

const WholeLoad kWholeLoads[] = {
    {"ReadImageFile", [](const char* path) {
         LoadedImage* image = ReadImageFile(path);
         // The pixels are a separate allocation and go first, while the struct that points to them
         // still exists. The test is needed for the member access; free itself accepts null.
         if (image) std::free(image->pixels);
         std::free(image);
         return image != nullptr;
     }},
    {"LoadRGBImage", [](const char* path) {
         int width, height;
         unsigned format;
         unsigned char* rgb = LoadRGBImage(path, &width, &height, &format);
         std::free(rgb);
         return rgb != nullptr;
     }},
    {"LoadYUVImage", [](const char* path) {
         int width, height;
         std::uint16_t* yuv = LoadYUVImage(path, &width, &height);
         std::free(yuv);
         return yuv != nullptr;
     }},
};

// ReadtexSetPixelLimit back at its default at the end of the scope.
struct PixelLimitReset {
    // The limit outlives a single test, so it is restored even when a fatal assertion leaves the
    // scope early. Zero selects the default.
    ~PixelLimitReset() { ReadtexSetPixelLimit(0); }
};

TEST(PixelLimit, TheCallerSetsItAndEveryWholeImageLoaderKeepsIt) {
    EXPECT_EQ(ReadtexPixelLimit(), 178956970u);
    TempDir dir;
    const std::string path = dir.Write("small.rgb", EncodeSgi(Picture(4, 3, 3)));
    PixelLimitReset reset;
    // The picture has 4 * 3 = 12 pixels: a limit of 11 refuses it and 12 admits it, so the limit
    // is inclusive. Zero means the default, not "no pixels", and the largest 64-bit value must not
    // wrap into a small one.
    const struct {
        std::uint64_t limit;
        bool loads;
    } cases[] = {{11, false}, {12, true}, {1, false}, {0, true}, {UINT64_MAX, true}};
    for (const auto& c : cases) {
        ReadtexSetPixelLimit(c.limit);
        for (const WholeLoad& loader : kWholeLoads) {
            SCOPED_TRACE(std::string(loader.name) + " at " + std::to_string(c.limit));
            // Starts as the opposite of what is expected, so the check passes only if the loader
            // ran and set it.
            bool loaded = !c.loads;
            const std::string said = StderrOf([&] { loaded = loader.load(path.c_str()); });
            EXPECT_EQ(loaded, c.loads);
            EXPECT_EQ(said, c.loads ? "" : path + ": image of 4 x 3 pixels, more than the " +
                                               std::to_string(c.limit) + " pixels an image may have here\n");
        }
    }
    ReadtexSetPixelLimit(0);
    EXPECT_EQ(ReadtexPixelLimit(), kReadtexDefaultPixelLimit);
}

// 440 KB of header and tables declare 16384 x 16384 pixels, 805 MB as RGB: refused at once, in
// a few MiB of memory, while the rows stay readable one by one.
TEST(PixelLimit, DecompressionBombIsRefusedBeforeItsPixels) {
    TempDir dir;
    // 16384 * 3 = 49152 rows of one byte each. The declared 268435456 pixels exceed the default
    // limit of 178956970, which this test relies on being in force.
    const std::string path = dir.Write(
        "bomb.rgb", BuildRleFile(16384, 16384, 3, std::vector<Bytes>(std::size_t(16384) * 3, Bytes{0})));
    const std::string says =
        path + ": image of 16384 x 16384 pixels, more than the 178956970 pixels an image may have here\n";
    for (const WholeLoad& loader : kWholeLoads) {
        SCOPED_TRACE(loader.name);
        bool loaded = true;
        // Shared by the capped and uncapped runs. Where the address space can't be capped, only
        // the refusal and its text are checked, not the memory used.
        const auto load = [&] { loaded = loader.load(path.c_str()); };
        // The row buffers (4 x 4 MiB) and the tables fit; the pixels would not.
        EXPECT_EQ(CanCapAddressSpace() ? StderrWithHeadroom(std::size_t(64) << 20, load) : StderrOf(load), says);
        EXPECT_FALSE(loaded);
    }
    RawImage* raw = RawImageOpen(path.c_str());
    ASSERT_NE(raw, nullptr);
    // Opening for single rows is not subject to the pixel limit. This reads the last row of the
    // last channel, with the image's own red row buffer as the destination.
    EXPECT_TRUE(RawImageGetRow(raw, raw->redRow, 16383, 2));
    RawImageRelease(raw);
}

// ---------------------------------------------------------------------------------------------
// The build's reflection texture

TEST(ReflectTexture, IsA256SquareRunLengthEncodedRgbPicture) {
    std::ifstream file(READTEX_REFLECT_TEXTURE, std::ios::binary);
    ASSERT_TRUE(file) << READTEX_REFLECT_TEXTURE;
    char header[12];
    ASSERT_TRUE(file.read(header, sizeof header));
    // The third byte of an SGI header is the storage kind, 1 for run-length encoding. It is read
    // from the file directly because LoadRGBImage doesn't report it.
    EXPECT_EQ(header[2], 1) << "run-length encoded";

    int width = 0, height = 0;
    unsigned format = 0;
    unsigned char* pixels = LoadRGBImage(READTEX_REFLECT_TEXTURE, &width, &height, &format);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    EXPECT_EQ(format, unsigned(kReadtexRGB));
    // A picture, not a flat fill: dark and bright texels both, and a bright sun.
    unsigned darkest = 765, brightest = 0;
    for (std::size_t i = 0; i < 256 * 256; i++) {
        // The bytes are promoted to int before adding, so a sum can reach 3 * 255 = 765 without
        // wrapping.
        const unsigned sum = pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2];
        darkest = std::min(darkest, sum);
        brightest = std::max(brightest, sum);
    }
    EXPECT_LT(darkest, 150u);
    // A sum of at least 741 forces every channel to 231 or more, since the other two add at most
    // 510. The texel is close to white, not just strong in one colour.
    EXPECT_GT(brightest, 740u);
    std::free(pixels);
}

}  // namespace

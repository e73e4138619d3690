// The writer: round trips value for value, the header's fields, refusals, no partial file, and
// the files it writes as Pillow, ImageMagick, netpbm and OpenImageIO read them.
#include "readtex.h"

#include "sgi_writer.h"
#include "support/process.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An image to write: its values as planes (the tests' own writer's layout) and as interleaved
// pixels, rows bottom-up, the writer's input.
struct Source {
    SgiImage planes;
    std::vector<std::uint8_t> bytes;  // interleaved; 16-bit values in host order
    NativeImage Native() { return {int(planes.sizeX), int(planes.sizeY), int(planes.channels),
                                   int(planes.bytesPerValue), bytes.data()}; }
};

Source MakeSource(unsigned width, unsigned height, unsigned channels, unsigned bytesPerValue,
                  std::size_t stretch, std::uint32_t seed) {
    Source source;
    source.planes = MakeSgiImage(width, height, channels, bytesPerValue);
    FillTestPattern(source.planes, seed, stretch);
    source.bytes.resize(std::size_t(width) * height * channels * bytesPerValue);
    auto* words = reinterpret_cast<std::uint16_t*>(source.bytes.data());
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            for (unsigned z = 0; z < channels; z++) {
                const std::size_t i = (std::size_t(y) * width + x) * channels + z;
                const std::uint16_t value = SgiAt(source.planes, x, y, z);
                if (bytesPerValue == 2) words[i] = value; else source.bytes[i] = std::uint8_t(value);
            }
        }
    }
    return source;
}

// WriteImageMemory's bytes, empty when it failed.
Bytes Written(const NativeImage& image, const ReadtexWriteOptions& options) {
    std::size_t length = 0;
    unsigned char* file = WriteImageMemory(image, options, &length);
    if (!file) return {};
    Bytes bytes(file, file + length);
    std::free(file);
    return bytes;
}

// The image's pixels with the top row first.
std::vector<std::uint8_t> TopDown(const Source& source) {
    const std::size_t rowBytes = std::size_t(source.planes.sizeX) * source.planes.channels * source.planes.bytesPerValue;
    std::vector<std::uint8_t> flipped;
    for (std::size_t y = source.planes.sizeY; y-- > 0;) {
        flipped.insert(flipped.end(), source.bytes.begin() + long(y * rowBytes), source.bytes.begin() + long((y + 1) * rowBytes));
    }
    return flipped;
}

// WriteImageRows fed from interleaved pixels (rows in the order the options give), every band
// asked for noted; `failAt` makes the band holding that row fail.
struct RowFeed {
    RowFeed(const std::uint8_t* pixels, std::size_t rowBytes, bool swap = false)
        : pixels(pixels), rowBytes(rowBytes), swap(swap) {}
    const std::uint8_t* pixels;
    std::size_t rowBytes;
    bool swap;  // hand 16-bit values out big-endian
    unsigned failAt = ~0u;
    std::vector<std::pair<unsigned, unsigned>> asked;

    static bool Fill(unsigned char* out, unsigned first, unsigned count, void* context) {
        RowFeed& feed = *static_cast<RowFeed*>(context);
        feed.asked.emplace_back(first, count);
        if (feed.failAt >= first && feed.failAt < first + count) {
            std::fputs("feed: no more rows\n", stderr);
            return false;
        }
        std::memcpy(out, feed.pixels + first * feed.rowBytes, count * feed.rowBytes);
        if (feed.swap) {
            for (std::size_t i = 0; i + 1 < count * feed.rowBytes; i += 2) std::swap(out[i], out[i + 1]);
        }
        return true;
    }
};

// WriteImageRows' file, through a stream that stands past "abc" (the file starts there) and is
// left behind the file (where "xyz" then goes), or empty when it failed.
Bytes WrittenRows(const NativeImage& image, const ReadtexWriteOptions& options, bool seekable, RowFeed* feed) {
    std::FILE* stream = std::tmpfile();
    if (!stream) return {};
    std::fputs("abc", stream);
    const bool written = WriteImageRows(stream, seekable, "rows.rgb", image, options, RowFeed::Fill, feed);
    if (written) std::fputs("xyz", stream);
    Bytes bytes;
    std::fflush(stream);
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    std::rewind(stream);
    bytes.resize(std::size_t(size));
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) bytes.clear();
    std::fclose(stream);
    if (!written || bytes.size() < 6 || std::string(bytes.begin(), bytes.begin() + 3) != "abc" ||
        std::string(bytes.end() - 3, bytes.end()) != "xyz")
        return {};
    return Bytes(bytes.begin() + 3, bytes.end() - 3);
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct Shape {
    const char* name;
    unsigned width, height, channels, bytesPerValue;
    std::size_t stretch;  // FillTestPattern's: flat stretches make runs, noise literals
};

void PrintTo(const Shape& c, std::ostream* out) {
    *out << c.name;
}

const Shape kShapes[] = {
    {"grey8", 33, 7, 1, 1, 5},
    {"grey_alpha8", 17, 5, 2, 1, 3},
    {"rgb8_odd_width", 13, 6, 3, 1, 4},
    {"rgba8", 9, 4, 4, 1, 9},
    {"grey16", 21, 3, 1, 2, 6},
    {"grey_alpha16", 8, 5, 2, 2, 3},
    {"rgb16", 11, 4, 3, 2, 2},
    {"rgba16", 7, 6, 4, 2, 5},
    // Runs and literals longer than a packet takes, and of every length around 127.
    {"long_packets8", 1000, 3, 3, 1, 130},
    {"long_packets16", 700, 2, 1, 2, 126},
    {"one_pixel", 1, 1, 3, 1, 1},
    {"one_row", 300, 1, 1, 1, 2},
    {"two_equal_then_change", 2, 2, 1, 1, 2},
    {"no_width", 0, 3, 2, 1, 1},
    {"no_height", 5, 0, 3, 2, 1},
};

class RoundTrip : public testing::TestWithParam<Shape> {};

TEST_P(RoundTrip, TheReaderGivesBackEveryValueEitherWayAndEitherOrder) {
    const Shape& c = GetParam();
    Source source = MakeSource(c.width, c.height, c.channels, c.bytesPerValue, c.stretch, c.width + c.channels);
    const std::vector<std::uint8_t> flipped = TopDown(source);
    for (ReadtexStorage storage : {ReadtexStorage::Rle, ReadtexStorage::Verbatim}) {
        for (ReadtexRows rows : {ReadtexRows::BottomUp, ReadtexRows::TopDown}) {
            SCOPED_TRACE(std::string(storage == ReadtexStorage::Rle ? "rle" : "verbatim") +
                         (rows == ReadtexRows::TopDown ? ", top down" : ", bottom up"));
            NativeImage image = source.Native();
            if (rows == ReadtexRows::TopDown) image.pixels = const_cast<std::uint8_t*>(flipped.data());
            const Bytes file = Written(image, {.storage = storage, .name = "round trip", .rows = rows});
            ASSERT_GE(file.size(), 512u);
            EXPECT_EQ(file[2], storage == ReadtexStorage::Rle ? 1 : 0);
            EXPECT_EQ(file[3], c.bytesPerValue);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[24])), "round trip");
            if (storage == ReadtexStorage::Verbatim) {
                EXPECT_EQ(file.size(), 512 + source.bytes.size()) << "verbatim is the header and the planes";
            }
            // Fed a row at a time, seekable or not, and with big-endian values: the same file
            // (these images fit in one band).
            const std::size_t rowBytes = std::size_t(c.width) * c.channels * c.bytesPerValue;
            for (bool seekable : {true, false}) {
                for (bool bigEndian : {false, true}) {
                    SCOPED_TRACE(std::string(seekable ? "seekable" : "not seekable") + (bigEndian ? ", big-endian" : ""));
                    RowFeed feed(image.pixels, rowBytes, bigEndian && c.bytesPerValue == 2);
                    ReadtexWriteOptions options = {.storage = storage, .name = "round trip", .rows = rows};
                    options.bigEndian = bigEndian;
                    EXPECT_EQ(WrittenRows({image.width, image.height, image.channels, image.bytesPerValue, nullptr},
                                          options, seekable, &feed),
                              file);
                }
            }
            NativeImage* back = ReadNativeImageMemory(file.data(), file.size(), "written");
            ASSERT_NE(back, nullptr) << ReadtexLastError();
            EXPECT_EQ(back->width, int(c.width));
            EXPECT_EQ(back->height, int(c.height));
            EXPECT_EQ(back->channels, int(c.channels));
            EXPECT_EQ(back->bytesPerValue, int(c.bytesPerValue));
            EXPECT_TRUE(source.bytes.empty() || std::memcmp(back->pixels, source.bytes.data(), source.bytes.size()) == 0);
            std::free(back->pixels);
            std::free(back);
            // The tests' own reading of the planes agrees: ReadImageFile's 8-bit pixels.
            LoadedImage* loaded = ReadImageMemory(file.data(), file.size(), "written");
            ASSERT_NE(loaded, nullptr);
            if (c.width > 0 && c.height > 0) {
                EXPECT_EQ(loaded->pixels[0], ByteOf(SgiAt(source.planes, 0, 0, 0), c.bytesPerValue));
            }
            std::free(loaded->pixels);
            std::free(loaded);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, RunsArePackedAndTheHeaderSaysWhatOthersExpect) {
    // A flat image of 254 pixels a row: two runs of 127 and the end, 3 bytes a row.
    std::vector<std::uint8_t> flat(254 * 2, 7);
    const NativeImage image = {254, 2, 1, 1, flat.data()};
    const Bytes file = Written(image, {});
    ASSERT_EQ(file.size(), 512 + 2 * 8 + 2 * 5u);
    EXPECT_EQ(GetBe32(file, 512), 528u);      // row 0 right behind the tables
    EXPECT_EQ(GetBe32(file, 512 + 8), 5u);    // its length
    EXPECT_EQ(Bytes(file.begin() + 528, file.begin() + 533), (Bytes{127, 7, 127, 7, 0}));
    EXPECT_EQ(file[0] << 8 | file[1], 474);               // magic
    EXPECT_EQ(file[4] << 8 | file[5], 2);                 // dimension: one channel, several rows
    EXPECT_EQ(GetBe32(file, 12), 0u);                     // the values' range: 0 ...
    EXPECT_EQ(GetBe32(file, 16), 255u);                   // ... to the depth's largest
    EXPECT_EQ(file[24], 0) << "no name";
    // A long name is cut to the 79 bytes the field holds with its NUL.
    const std::string name(100, 'n');
    const Bytes named = Written(image, {.name = name.c_str()});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&named[24])), name.substr(0, 79));
    EXPECT_EQ(named[103], 0);
}

TEST(Writer, RefusesWhatTheFormatCannotHoldWithALineAndNoFile) {
    TempDir dir;
    std::vector<std::uint8_t> pixels(70000 * 5 * 2);
    const struct {
        NativeImage image;
        std::string why;
    } cases[] = {
        {{4, 4, 5, 1, pixels.data()}, "4 x 4 pixels, 5 channels of 1 bytes: it must have 1 to 4 channels"},
        {{4, 4, 0, 1, pixels.data()}, "4 x 4 pixels, 0 channels of 1 bytes: it must have 1 to 4 channels"},
        {{70000, 1, 1, 1, pixels.data()}, "70000 x 1 pixels, 1 channels of 1 bytes: its sides must be 0 to 65535 pixels"},
        {{4, 4, 3, 3, pixels.data()}, "4 x 4 pixels, 3 channels of 3 bytes: its values must be of 1 or 2 bytes"},
        {{4, 4, 3, 1, nullptr}, "4 x 4 pixels, 3 channels of 1 bytes: it has no pixels"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("refused.rgb");
        bool written = true;
        EXPECT_EQ(StderrOf([&] { written = WriteImageFile(path.c_str(), c.image); }),
                  path + ": cannot write an SGI image of " + c.why + "\n");
        EXPECT_FALSE(written);
        EXPECT_FALSE(std::filesystem::exists(path));
        std::size_t length = 99;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
        StderrOf([&] { bytes = WriteImageMemory(c.image, {}, &length); });
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(length, 99u);
        EXPECT_EQ(std::string(ReadtexLastError()), std::string(kReadtexMemoryName) + ": cannot write an SGI image of " + c.why);
    }
}

// An image of many bands: each row asked for once, in order; read back value for value; the
// same file whether the stream seeks or not. A band that fails ends it with the feed's message
// alone, and nothing reaches a stream that cannot seek.
TEST(Writer, RowsComeABandAtATimeAndAFailedBandWritesNothingThatCannotSeek) {
    for (unsigned bytesPerValue : {1u, 2u}) {
        Source source = MakeSource(300, 2000, 3, bytesPerValue, 40, 5 + bytesPerValue);
        const std::vector<std::uint8_t> flipped = TopDown(source);
        const std::size_t rowBytes = 300 * 3 * bytesPerValue;
        const NativeImage shape = {300, 2000, 3, int(bytesPerValue), nullptr};
        for (ReadtexStorage storage : {ReadtexStorage::Rle, ReadtexStorage::Verbatim}) {
            for (ReadtexRows rows : {ReadtexRows::BottomUp, ReadtexRows::TopDown}) {
                SCOPED_TRACE(std::to_string(bytesPerValue) + (storage == ReadtexStorage::Rle ? " rle" : " verbatim") +
                             (rows == ReadtexRows::TopDown ? ", top down" : ", bottom up"));
                const ReadtexWriteOptions options = {.storage = storage, .rows = rows};
                const std::uint8_t* pixels = rows == ReadtexRows::TopDown ? flipped.data() : source.bytes.data();
                RowFeed feed(pixels, rowBytes);
                const Bytes file = WrittenRows(shape, options, true, &feed);
                ASSERT_FALSE(file.empty()) << ReadtexLastError();
                ASSERT_GT(feed.asked.size(), 2u) << "one band";
                unsigned next = 0;
                for (const auto& [first, count] : feed.asked) {
                    EXPECT_EQ(first, next);
                    next = first + count;
                }
                EXPECT_EQ(next, 2000u);
                NativeImage* back = ReadNativeImageMemory(file.data(), file.size(), "rows.rgb");
                ASSERT_NE(back, nullptr) << ReadtexLastError();
                EXPECT_EQ(std::memcmp(back->pixels, source.bytes.data(), source.bytes.size()), 0);
                std::free(back->pixels);
                std::free(back);
                RowFeed again(pixels, rowBytes);
                EXPECT_EQ(WrittenRows(shape, options, false, &again), file);

                RowFeed failing(pixels, rowBytes);
                failing.failAt = 1500;
                std::FILE* stream = std::tmpfile();
                ASSERT_NE(stream, nullptr);
                bool written = true;
                EXPECT_EQ(StderrOf([&] {
                              written = WriteImageRows(stream, false, "rows.rgb", shape, options, RowFeed::Fill, &failing);
                          }),
                          "feed: no more rows\n");
                EXPECT_FALSE(written);
                std::fflush(stream);
                EXPECT_EQ(std::ftell(stream), 0L);
                std::fclose(stream);
            }
        }
    }
}

// A run-length file whose rows would reach past 4 GiB cannot say where they are (the tables
// hold 32-bit offsets): refused, not written with offsets that wrap. The largest image of one
// byte a pixel, with no two neighbours alike, grows by 1/127 as literal packets, past 4 GiB;
// /dev/null takes the writes at their offsets and keeps nothing.
TEST(Writer, ARunLengthFileBeyond4GiBIsRefused) {
    if (!RunsAtFullSpeed()) GTEST_SKIP() << "4 GiB of encoding: the uninstrumented builds run it";
    std::FILE* sink = std::fopen("/dev/null", "wb");
    ASSERT_NE(sink, nullptr);
    const NativeImage shape = {65535, 65535, 1, 1, nullptr};
    const auto alternate = [](unsigned char* pixels, unsigned, unsigned count, void*) {
        for (std::size_t i = 0; i < std::size_t(count) * 65535; ++i) pixels[i] = (i & 1) ? 0x55 : 0xAA;
        return true;
    };
    bool written = true;
    EXPECT_EQ(StderrOf([&] { written = WriteImageRows(sink, true, "huge.rgb", shape, {}, alternate, nullptr); }),
              "huge.rgb: File too large\n");
    EXPECT_FALSE(written);
    std::fclose(sink);
}

// A write that fails half way (the file size limit, as a full disk would) leaves the old file
// as it was and no other file beside it.
TEST(Writer, AShortWriteLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const std::string path = dir.Write("kept.rgb", std::string("old bytes"));
    chmod(path.c_str(), 0640);
    Source source = MakeSource(300, 300, 3, 1, 1, 7);
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool written = true;
    const std::string said = StderrOf([&] {
        written = WriteImageFile(path.c_str(), source.Native(), {.storage = ReadtexStorage::Verbatim});
    });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(said, path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadFile(path), "old bytes");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) files++;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    // Written, it replaces the old file and keeps its mode.
    EXPECT_TRUE(WriteImageFile(path.c_str(), source.Native()));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    NativeImage* back = ReadNativeImage(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back->pixels, source.bytes.data(), source.bytes.size()), 0);
    std::free(back->pixels);
    std::free(back);
    // A folder that is not there: the reason, and nothing written.
    const std::string nowhere = dir.File("no/such/folder/x.rgb");
    EXPECT_EQ(StderrOf([&] { EXPECT_FALSE(WriteImageFile(nowhere.c_str(), source.Native())); }),
              nowhere + ": No such file or directory\n");
}

// ---------------------------------------------------------------------------------------------
// Peers

// Every value of a PAM, PGM or PPM (maxval 255: bytes, else big-endian words), top row first,
// and its depth; empty when it is none.
struct Samples {
    unsigned width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<unsigned> values;
};

Samples ParseNetpbm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    Samples s;
    in >> magic;
    if (magic == "P7") {
        std::string key;
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH") in >> s.width;
            else if (key == "HEIGHT") in >> s.height;
            else if (key == "DEPTH") in >> s.depth;
            else if (key == "MAXVAL") in >> s.maxval;
            else in.ignore(1 << 20, '\n');
        }
    } else if (magic == "P5" || magic == "P6") {
        in >> s.width >> s.height >> s.maxval;
        s.depth = magic == "P6" ? 3 : 1;
    } else {
        return {};
    }
    in.get();
    const std::size_t start = std::size_t(in.tellg());
    const std::size_t count = std::size_t(s.width) * s.height * s.depth, size = s.maxval > 255 ? 2 : 1;
    if (bytes.size() < start + count * size) return {};
    for (std::size_t i = 0; i < count; i++) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + i * size);
        s.values.push_back(size == 2 ? unsigned(p[0] << 8 | p[1]) : p[0]);
    }
    return s;
}

// The source's channels `first` .. `first + count - 1`, top row first, scaled by `scale`.
std::vector<unsigned> Expected(const Source& source, unsigned first, unsigned count,
                               unsigned (*scale)(unsigned value) = nullptr) {
    std::vector<unsigned> values;
    for (unsigned y = source.planes.sizeY; y-- > 0;) {
        for (unsigned x = 0; x < source.planes.sizeX; x++) {
            for (unsigned z = first; z < first + count; z++) {
                const unsigned v = SgiAt(const_cast<SgiImage&>(source.planes), x, y, z);
                values.push_back(scale ? scale(v) : v);
            }
        }
    }
    return values;
}

struct PeerShape {
    const char* name;
    unsigned channels, bytesPerValue;
    ReadtexStorage storage;
};

void PrintTo(const PeerShape& c, std::ostream* out) {
    *out << c.name;
}

const PeerShape kPeerShapes[] = {
    {"grey8_rle", 1, 1, ReadtexStorage::Rle},          {"grey8_verbatim", 1, 1, ReadtexStorage::Verbatim},
    {"grey_alpha8_rle", 2, 1, ReadtexStorage::Rle},    {"rgb8_rle", 3, 1, ReadtexStorage::Rle},
    {"rgb8_verbatim", 3, 1, ReadtexStorage::Verbatim}, {"rgba8_rle", 4, 1, ReadtexStorage::Rle},
    {"grey16_rle", 1, 2, ReadtexStorage::Rle},         {"grey_alpha16_verbatim", 2, 2, ReadtexStorage::Verbatim},
    {"rgb16_rle", 3, 2, ReadtexStorage::Rle},          {"rgba16_verbatim", 4, 2, ReadtexStorage::Verbatim},
    {"rgba16_rle", 4, 2, ReadtexStorage::Rle},
};

class WrittenFile : public testing::TestWithParam<PeerShape> {
protected:
    void SetUp() override {
        const PeerShape& c = GetParam();
        // Odd sizes; every value of a 16-bit channel differs in its low byte from its high one.
        source = MakeSource(37, 11, c.channels, c.bytesPerValue, 4, c.channels * 3 + c.bytesPerValue);
        path = dir.File("written.sgi");
        ASSERT_TRUE(WriteImageFile(path.c_str(), source.Native(), {.storage = c.storage, .name = "peers"}));
    }
    TempDir dir;
    Source source;
    std::string path;
};

TEST_P(WrittenFile, NetpbmReadsEveryChannel) {
    const std::string sgitopnm = InstalledProgram("sgitopnm");
    if (sgitopnm.empty()) GTEST_SKIP() << "netpbm is not installed";
    for (unsigned z = 0; z < source.planes.channels; z++) {
        const ToolRun run = RunTool({sgitopnm, "-channel=" + std::to_string(z), path});
        ASSERT_EQ(run.status, 0) << run.err;
        const Samples peer = ParseNetpbm(run.out);
        EXPECT_EQ(peer.maxval, source.planes.bytesPerValue == 2 ? 65535u : 255u);
        EXPECT_EQ(peer.values, Expected(source, z, 1)) << "channel " << z;
    }
}

TEST_P(WrittenFile, ImageMagickReadsEveryValue) {
    const std::string convert = InstalledProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // PAM keeps every channel, alpha included, at the file's depth.
    const ToolRun run = RunTool({convert, "sgi:" + path, "-depth", std::to_string(8 * source.planes.bytesPerValue), "pam:-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Samples peer = ParseNetpbm(run.out);
    const unsigned channels = source.planes.channels;
    if (channels >= 3) {
        ASSERT_EQ(peer.depth, channels);
        EXPECT_EQ(peer.values, Expected(source, 0, channels));
        return;
    }
    // ImageMagick shows a grey file in colour, red = green = blue, and drops a second channel.
    ASSERT_EQ(peer.depth, 3u);
    std::vector<unsigned> spread;
    for (unsigned grey : Expected(source, 0, 1)) spread.insert(spread.end(), 3, grey);
    EXPECT_EQ(peer.values, spread);
}

// Pillow gives 8 bits a value: a 16-bit value's high byte.
TEST_P(WrittenFile, PillowReadsEveryValue) {
    if (InstalledProgram("/usr/bin/python3").empty()) GTEST_SKIP() << "no python3";
    if (source.planes.channels == 2) GTEST_SKIP() << "Pillow opens no SGI file of two channels";
    const char kDecode[] =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "sys.stdout.write('%d %s\\n' % (len(im.getbands()), ' '.join(str(v) for v in im.tobytes())))\n";
    const ToolRun run = RunTool({"/usr/bin/python3", "-c", kDecode, path});
    if (run.status != 0 && run.err.find("No module named 'PIL'") != std::string::npos) GTEST_SKIP() << "no Pillow";
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    unsigned bands = 0;
    in >> bands;
    std::vector<unsigned> values;
    for (unsigned v; in >> v;) values.push_back(v);
    const bool wide = source.planes.bytesPerValue == 2;
    EXPECT_EQ(bands, source.planes.channels);
    unsigned (*const highByte)(unsigned) = [](unsigned v) { return v >> 8; };
    EXPECT_EQ(values, Expected(source, 0, source.planes.channels, wide ? highByte : nullptr));
}

TEST_P(WrittenFile, OpenImageIOReadsEveryValue) {
    const std::string oiiotool = InstalledProgram("oiiotool");
    if (oiiotool.empty()) GTEST_SKIP() << "OpenImageIO's oiiotool is not installed";
    const ToolRun run = RunTool({oiiotool, "--dumpdata", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OpenImageIODumpedValues(run.out), Expected(source, 0, source.planes.channels));
}

INSTANTIATE_TEST_SUITE_P(Shapes, WrittenFile, testing::ValuesIn(kPeerShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

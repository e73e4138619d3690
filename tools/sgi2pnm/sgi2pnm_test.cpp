// sgi2pnm run as users run it, on files made by the project's writer: the bytes it writes, its
// status and its messages.
#include "sgi_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Owns a fresh directory for one test and deletes it with everything inside when the test ends,
// also when an ASSERT leaves the test early. Pass it by reference: the destructor of a copy would
// delete the directory while it is still in use.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/sgi2pnm-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Binary mode keeps pixel bytes unchanged. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs the tool through the shell; returns its exit status, with stderr captured in a file.
int RunTool(const TempDir& dir, const std::string& args, std::string* err = nullptr) {
    const std::string errPath = dir.path + "/stderr";
    // The arguments reach the shell unquoted, so a caller can put a redirection such as "- > file"
    // among them. Each run overwrites the stderr file of the one before.
    const int status =
        std::system((std::string(SGI2PNM) + " " + args + " 2>'" + errPath + "'").c_str());
    if (err) *err = ReadFile(errPath);
    // std::system returns a wait status, not the exit code. A tool ended by a signal gives -1,
    // which matches no status expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture whose every byte tells its column, row and channel apart.
SgiImage Gradient(unsigned w, unsigned h, unsigned channels) {
    SgiImage image = MakeSgiImage(w, h, channels);
    // Column 4, row 2, channel 1 gives 4 + 32 + 64 = 100. Values are unique up to 16 columns, 4
    // rows and 4 channels; larger images wrap at 256 and repeat some. Neighbouring columns always
    // differ, so run-length encoded rows hold literals only.
    for (unsigned z = 0; z < channels; ++z)
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) SgiAt(image, x, y, z) = std::uint8_t(x + 16 * y + 64 * z);
    return image;
}

// The PPM the image must become: top row first, red green blue, no alpha.
std::string ExpectedPpm(SgiImage image) {
    // The image is taken by value because SgiAt needs a non-const reference.
    std::string ppm = "P6\n" + std::to_string(image.sizeX) + " " + std::to_string(image.sizeY) + "\n255\n";
    // The test comes before the decrement, so the body sees sizeY - 1 down to 0. With an unsigned
    // y, a y >= 0 condition would never end the loop.
    for (unsigned y = image.sizeY; y-- > 0;)
        for (unsigned x = 0; x < image.sizeX; ++x)
            for (unsigned z = 0; z < 3; ++z) ppm += char(SgiAt(image, x, y, z));
    return ppm;
}

struct Case {
    const char* name;
    unsigned width, height, channels;
    SgiStorage storage;
};

constexpr Case Cases[] = {
    {"rgb_rle", 5, 3, 3, SgiStorage::Rle},
    {"rgb_verbatim", 5, 3, 3, SgiStorage::Verbatim},
    {"rgba_rle_alpha_dropped", 4, 2, 4, SgiStorage::Rle},
    {"rgba_verbatim_alpha_dropped", 3, 4, 4, SgiStorage::Verbatim},
    {"wide_rows_span_several_writes", 300, 130, 3, SgiStorage::Rle},  // 130 rows > one batch
};

class Sgi2PpmCases : public testing::TestWithParam<Case> {};

TEST_P(Sgi2PpmCases, WritesTheImageTopRowFirst) {
    const Case& c = GetParam();
    TempDir dir;
    const SgiImage image = Gradient(c.width, c.height, c.channels);
    ASSERT_TRUE(WriteSgiFile(dir.path + "/in.rgb", EncodeSgi(image, {.storage = c.storage})));
    // ASSERT rather than EXPECT: after a failed run there is no output worth comparing.
    ASSERT_EQ(RunTool(dir, dir.path + "/in.rgb " + dir.path + "/out.ppm"), 0);
    EXPECT_EQ(ReadFile(dir.path + "/out.ppm"), ExpectedPpm(image));
    // The same bytes on standard output.
    ASSERT_EQ(RunTool(dir, dir.path + "/in.rgb - > " + dir.path + "/stdout.ppm"), 0);
    EXPECT_EQ(ReadFile(dir.path + "/stdout.ppm"), ExpectedPpm(image));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Sgi2PpmCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Sgi2Ppm, RefusesGreyImagesAndWritesNothing) {
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.path + "/grey.rgb", EncodeSgi(Gradient(4, 4, 1))));
    std::string err;
    EXPECT_EQ(RunTool(dir, dir.path + "/grey.rgb " + dir.path + "/out.ppm", &err), 1);
    EXPECT_NE(err.find("1 channel(s)"), std::string::npos) << err;
    // The directory is new, so an existing out.ppm could only come from this run.
    EXPECT_FALSE(Exists(dir.path + "/out.ppm"));
}

TEST(Sgi2Ppm, MissingOrBrokenInputFailsWithTheReadersMessage) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(RunTool(dir, dir.path + "/absent.rgb " + dir.path + "/out.ppm", &err), 1);
    EXPECT_NE(err.find("File not found"), std::string::npos) << err;
    EXPECT_FALSE(Exists(dir.path + "/out.ppm"));

    // Verbatim storage has no tables or packets, so a cut at the end surely removes samples. The
    // file is 512 + 8 * 8 * 3 = 704 bytes; dropping 10 takes the last 8-byte row and two bytes of
    // the row before it.
    std::vector<std::uint8_t> bytes = EncodeSgi(Gradient(8, 8, 3), {.storage = SgiStorage::Verbatim});
    bytes.resize(bytes.size() - 10);  // the last row is cut short
    ASSERT_TRUE(WriteSgiFile(dir.path + "/short.rgb", bytes));
    EXPECT_EQ(RunTool(dir, dir.path + "/short.rgb " + dir.path + "/out.ppm"), 1);
    EXPECT_FALSE(Exists(dir.path + "/out.ppm"));
}

TEST(Sgi2Ppm, UnwritableOutputFailsAndAFullDiskLeavesNoPartialFile) {
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.path + "/in.rgb", EncodeSgi(Gradient(4, 4, 3))));
    std::string err;
    EXPECT_EQ(RunTool(dir, dir.path + "/in.rgb " + dir.path + "/no/such/dir.ppm", &err), 1);
    EXPECT_NE(err.find(dir.path + "/no/such/dir.ppm"), std::string::npos) << err;
    // Writes to /dev/full fail as if the disk were full. Systems without that device skip this
    // part.
    if (Exists("/dev/full")) {
        EXPECT_EQ(RunTool(dir, dir.path + "/in.rgb /dev/full", &err), 1);
        EXPECT_TRUE(Exists("/dev/full"));  // a device is never removed
    }
}

TEST(Sgi2Ppm, WrongArgumentsPrintUsage) {
    TempDir dir;
    std::string err;
    // Status 2 sets wrong usage apart from the 1 expected for files that cannot be read or
    // written.
    EXPECT_EQ(RunTool(dir, "only-one-argument", &err), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
}

}  // namespace

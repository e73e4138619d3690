// The reader's pixels beside what the peer tools make of the same files: 16-bit values reduced to
// 8 bits as netpbm's pamdepth and ImageMagick's 8-bit writers reduce them, grey files shown grey.
// A peer that is not installed is skipped.
#include "readtex.h"

#include "sgi_writer.h"
#include "support/process.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pnm {
    unsigned width = 0, height = 0, depth = 0;
    Bytes samples;  // 8-bit, top row first
};

// A binary PGM or PPM of maxval 255, as the peers write them; empty on anything else.
Pnm ParsePnm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    unsigned maxval = 0;
    Pnm pnm;
    in >> magic >> pnm.width >> pnm.height >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255 || in.get() == EOF) return {};
    pnm.depth = magic == "P6" ? 3 : 1;
    const std::size_t count = std::size_t(pnm.width) * pnm.height * pnm.depth;
    const std::size_t start = std::size_t(in.tellg());
    if (bytes.size() - start != count) return {};
    pnm.samples.assign(bytes.begin() + long(start), bytes.end());
    return pnm;
}

// ReadImageFile's first three components of every pixel, top row first, as a PPM holds them.
Bytes ReaderRgbTopFirst(const std::string& path) {
    LoadedImage* image = ReadImageFile(path.c_str());
    if (!image) return {};
    const unsigned size = RawImagePixelSize(image->components);
    Bytes rgb;
    for (int y = image->height; y-- > 0;) {
        const unsigned char* row = image->pixels + std::size_t(y) * image->width * size;
        for (int x = 0; x < image->width; x++) rgb.insert(rgb.end(), row + x * size, row + x * size + 3);
    }
    std::free(image->pixels);
    std::free(image);
    return rgb;
}

// Runs the peer's steps, each writing the file the next one reads; the last one's PNM.
Pnm RunSteps(const std::vector<std::vector<std::string>>& steps, const std::string& last) {
    for (const auto& step : steps) {
        const ToolRun run = RunTool(step);
        EXPECT_EQ(run.status, 0) << step[0] << ": " << run.err;
        if (run.status != 0) return {};
    }
    return ParsePnm(ReadFile(last));
}

// Every 16-bit value in each channel, in a different order per channel.
SgiImage EveryWord(unsigned channels) {
    SgiImage image = MakeSgiImage(256, 256, channels, 2);
    for (unsigned z = 0; z < channels; z++) {
        for (unsigned i = 0; i < 65536; i++) {
            SgiAt(image, i % 256, i / 256, z) = std::uint16_t(z == 1 ? 65535 - i : i * (2 * z + 1));
        }
    }
    return image;
}

struct PeerCase {
    const char* name;
    SgiImage (*make)();
    SgiStorage storage;
};

void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.name;
}

const PeerCase kPeerCases[] = {
    {"rgb16_verbatim", [] { return EveryWord(3); }, SgiStorage::Verbatim},
    {"rgba16_rle", [] { return EveryWord(4); }, SgiStorage::Rle},
    {"grey8_rle", [] {
         SgiImage image = MakeSgiImage(53, 17, 1);
         FillTestPattern(image, 5, 9);
         return image;
     }, SgiStorage::Rle},
};

class PeersTest : public testing::TestWithParam<PeerCase> {};

TEST_P(PeersTest, NetpbmGivesTheReadersPixels) {
    const std::string sgitopnm = InstalledProgram("sgitopnm"), pamdepth = InstalledProgram("pamdepth");
    if (sgitopnm.empty() || pamdepth.empty()) GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    const std::string in = dir.Write("in.rgb", EncodeSgi(GetParam().make(), {.storage = GetParam().storage}));
    const std::string wide = dir.File("wide.pnm"), narrow = dir.File("narrow.pnm");
    // sgitopnm keeps every bit (and gives a grey file as PGM); pamdepth takes it to 8 bits.
    const ToolRun read = RunTool({sgitopnm, in}, {.stdoutPath = wide});
    ASSERT_EQ(read.status, 0) << read.err;
    const ToolRun reduced = RunTool({pamdepth, "255", wide}, {.stdoutPath = narrow});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    Pnm peer = ParsePnm(ReadFile(narrow));
    ASSERT_FALSE(peer.samples.empty());
    Bytes rgb = ReaderRgbTopFirst(in);
    if (peer.depth == 1) {
        Bytes grey;
        for (std::size_t i = 0; i < rgb.size(); i += 3) grey.push_back(rgb[i]);
        rgb = grey;
    }
    EXPECT_TRUE(rgb == peer.samples);
}

TEST_P(PeersTest, ImageMagickGivesTheReadersPixels) {
    const std::string convert = InstalledProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    const std::string in = dir.Write("in.rgb", EncodeSgi(GetParam().make(), {.storage = GetParam().storage}));
    // BMP holds 8 bits a sample: ImageMagick reduces 16-bit values on the way in, and shows a
    // grey file in colour; the PPM then takes the BMP's bytes as they are.
    const std::string bmp = dir.File("out.bmp"), ppm = dir.File("out.ppm");
    const Pnm peer = RunSteps({{convert, "sgi:" + in, "-alpha", "off", "-type", "TrueColor", "bmp3:" + bmp},
                               {convert, bmp, "ppm:" + ppm}},
                              ppm);
    ASSERT_EQ(peer.depth, 3u);
    EXPECT_TRUE(ReaderRgbTopFirst(in) == peer.samples);
}

INSTANTIATE_TEST_SUITE_P(Files, PeersTest, testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// sgi2pnm on SGI files that other programs write (ImageMagick, netpbm's pnmtosgi, Pillow) and on
// the project's own, against what three other decoders make of them (netpbm's sgitopnm,
// ImageMagick, Pillow): the same pixels, compared by their high bytes, and byte for byte the
// file sgitopnm writes, two-byte values whole. A program that is not installed skips its cases.
#include "sgi2pnm_fixtures.h"
#include "support/files.h"
#include "support/pnm.h"
#include "support/process.h"
#include "sgi_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

// A PNM or PAM's header and samples, one byte each: two-byte samples keep their high byte.
struct Pnm {
    unsigned width = 0, height = 0, depth = 0;
    std::vector<std::uint8_t> samples;
};

bool ParsePnm(const std::string& bytes, Pnm* pnm, std::string* why) {
    std::istringstream in(bytes);
    std::string magic;
    unsigned maxval = 0;
    in >> magic;
    if (magic == "P5" || magic == "P6") {
        in >> pnm->width >> pnm->height >> maxval;
        pnm->depth = magic == "P6" ? 3 : 1;
    } else {
        *why = "not a P5 or P6 file: " + bytes.substr(0, 20);
        return false;
    }
    in.get();  // the one whitespace byte before the samples
    const std::size_t bytesPerSample = maxval > 255 ? 2 : 1;
    const std::size_t count = std::size_t(pnm->width) * pnm->height * pnm->depth;
    const std::size_t at = std::size_t(in.tellg());
    if (!in || bytes.size() - at != count * bytesPerSample) {
        *why = "the samples do not match the header";
        return false;
    }
    pnm->samples.resize(count);
    for (std::size_t i = 0; i < count; i++)
        pnm->samples[i] = std::uint8_t(bytes[at + i * bytesPerSample]);
    return true;
}

// The sources the peers convert to SGI: a picture with smooth stretches, runs longer than a
// packet, and noise, so that both packet kinds appear, at two odd sizes.
enum class Source { Grey8, Grey16, Rgb8, Rgb16, Rgba8, Rgba16 };

unsigned Samples(Source s) {
    return s == Source::Grey8 || s == Source::Grey16 ? 1 : s == Source::Rgba8 || s == Source::Rgba16 ? 4 : 3;
}

bool Wide(Source s) {
    return s == Source::Grey16 || s == Source::Rgb16 || s == Source::Rgba16;
}

// A PNM (P5, P6) or, with alpha, a PAM.
std::string SourceFile(Source source, unsigned w, unsigned h) {
    const unsigned depth = Samples(source);
    const unsigned maxval = Wide(source) ? 65535 : 255;
    std::string file = PnmHeaderText(w, h, depth, maxval);
    std::uint32_t noise = 12345;
    for (unsigned y = 0; y < h; y++) {
        for (unsigned x = 0; x < w; x++) {
            for (unsigned c = 0; c < depth; c++) {
                noise = noise * 1664525u + 1013904223u;
                unsigned v;
                if (x < w / 3) v = 40 * c + 9000 * y;                    // flat stretch per row
                else if (x < 2 * w / 3) v = 700 * x + 300 * y + 5000 * c;  // gradient
                else v = noise >> 8;                                     // noise
                v &= 0xFFFF;
                if (Wide(source)) {
                    file += char(v >> 8);
                    file += char(v);
                } else {
                    file += char(v >> 8);
                }
            }
        }
    }
    return file;
}

// The decoders the output is checked against.
enum Decoder : unsigned { kSgitopnm = 1, kImageMagick = 2, kPillow = 4, kEveryDecoder = 7 };

struct Peer {
    const char* name;
    const char* program;
    Source source;
    std::vector<std::string> args;  // "{in}" and "{out}"; without "{out}" the SGI file is stdout
    unsigned decoders = kEveryDecoder;
};

void PrintTo(const Peer& c, std::ostream* out) {
    *out << c.name;
}

// Pillow reads the source and saves it as SGI; it writes verbatim files, two bytes per value
// for grey when asked.
const char kPillowSave[] =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "im.save(sys.argv[2], format='SGI', bpc=int(sys.argv[3]))\n";

const Peer Peers[] = {
    {"imagemagick_rgb16_verbatim", "convert", Source::Rgb16, {"{in}", "-depth", "16", "sgi:{out}"}},
    {"imagemagick_grey16_verbatim", "convert", Source::Grey16, {"{in}", "-depth", "16", "sgi:{out}"}},
    {"imagemagick_rgba16_verbatim", "convert", Source::Rgba16, {"{in}", "-depth", "16", "sgi:{out}"}},
    {"imagemagick_rgb8_rle", "convert", Source::Rgb8, {"{in}", "-depth", "8", "-compress", "RLE", "sgi:{out}"}},
    {"imagemagick_grey8_rle", "convert", Source::Grey8, {"{in}", "-depth", "8", "-compress", "RLE", "sgi:{out}"}},
    {"imagemagick_rgba8_rle", "convert", Source::Rgba8, {"{in}", "-depth", "8", "-compress", "RLE", "sgi:{out}"}},
    {"pnmtosgi_rgb16_rle", "pnmtosgi", Source::Rgb16, {"-rle", "{in}"}},
    {"pnmtosgi_grey16_rle", "pnmtosgi", Source::Grey16, {"-rle", "{in}"}},
    {"pnmtosgi_rgb16_verbatim", "pnmtosgi", Source::Rgb16, {"-verbatim", "{in}"}},
    {"pnmtosgi_rgb8_rle", "pnmtosgi", Source::Rgb8, {"-rle", "{in}"}},
    {"pnmtosgi_grey8_rle", "pnmtosgi", Source::Grey8, {"-rle", "{in}"}},
    {"pillow_rgb8", "/usr/bin/python3", Source::Rgb8, {"-c", kPillowSave, "{in}", "{out}", "1"}},
    {"pillow_grey8", "/usr/bin/python3", Source::Grey8, {"-c", kPillowSave, "{in}", "{out}", "1"}},
    // Pillow stores 8-bit values as words v * 256 with a largest value of 255 in the header,
    // which sgitopnm takes as the scale (giving black); the high byte, as ImageMagick and Pillow
    // read it, is the value saved.
    {"pillow_grey16", "/usr/bin/python3", Source::Grey8, {"-c", kPillowSave, "{in}", "{out}", "2"},
     kImageMagick | kPillow},
};

// Pillow's decode as a PNM of one byte per sample: grey for one channel, RGB otherwise.
const char kPillowDecode[] =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "im = im.convert('RGB' if int(sys.argv[2]) >= 3 else 'L')\n"
    "sys.stdout.buffer.write(b'P%d\\n%d %d\\n255\\n' % (6 if im.mode == 'RGB' else 5, im.width, im.height))\n"
    "sys.stdout.buffer.write(im.tobytes())\n";

std::string Replaced(std::string arg, const std::string& in, const std::string& out) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
        const std::size_t at = arg.find(key);
        if (at != std::string::npos) arg.replace(at, key.size(), value);
    }
    return arg;
}

unsigned ChannelsOf(const std::string& sgi) {
    const std::string header = ReadFile(sgi).substr(0, 12);
    return header.size() == 12 ? unsigned(std::uint8_t(header[10]) << 8 | std::uint8_t(header[11])) : 0;
}

// The decoders' PNMs of `sgi`: grey for one or two channels, RGB of the first three otherwise,
// samples of one or two bytes. Decoders that are not installed are left out.
std::vector<std::pair<std::string, std::string>> PeerDecodes(const std::string& sgi, unsigned decoders) {
    const bool grey = ChannelsOf(sgi) < 3;
    std::vector<std::pair<std::string, std::string>> decodes;
    const auto decode = [&](const char* name, const std::vector<std::string>& argv) {
        if (argv[0].empty()) return;
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        decodes.emplace_back(name, run.out);
    };
    if (decoders & kSgitopnm) decode("sgitopnm", {InstalledProgram("sgitopnm"), sgi});
    if (decoders & kImageMagick)
        decode("ImageMagick", {InstalledProgram("convert"), sgi, "-depth", "16", grey ? "pgm:-" : "ppm:-"});
    const std::string python = InstalledProgram("/usr/bin/python3");
    if ((decoders & kPillow) && !python.empty() && RunTool({python, "-c", "import PIL"}).status == 0)
        decode("Pillow", {python, "-c", kPillowDecode, sgi, std::to_string(ChannelsOf(sgi))});
    return decodes;
}

// What the other decoders and sgi2pnm make of `sgi`, compared sample by sample.
void ExpectSameAsPeerDecoders(const std::string& sgi, unsigned decoders = kEveryDecoder) {
    const ToolRun ours = RunTool({SGI2PNM, sgi, "-"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    Pnm actual;
    std::string why;
    ASSERT_TRUE(ParsePnm(ours.out, &actual, &why)) << "sgi2pnm: " << why;
    const auto decodes = PeerDecodes(sgi, decoders);
    EXPECT_FALSE(decodes.empty()) << "no other decoder installed";
    for (const auto& [name, pnm] : decodes) {
        SCOPED_TRACE(name);
        // sgitopnm writes the same file, 16-bit samples whole.
        if (name == "sgitopnm") {
            EXPECT_TRUE(ours.out == pnm) << "not byte for byte the same";
        }
        Pnm expected;
        ASSERT_TRUE(ParsePnm(pnm, &expected, &why)) << why;
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_EQ(actual.depth, expected.depth);
        ASSERT_EQ(actual.samples.size(), expected.samples.size());
        for (std::size_t i = 0; i < expected.samples.size(); i++)
            ASSERT_EQ(int(actual.samples[i]), int(expected.samples[i])) << "sample " << i;
    }
}

class PeerFiles : public testing::TestWithParam<Peer> {};

TEST_P(PeerFiles, ConvertAsTheOtherDecodersDecodeThem) {
    const Peer& peer = GetParam();
    const std::string program = InstalledProgram(peer.program);
    if (program.empty()) GTEST_SKIP() << peer.program << " missing";
    if (std::string(peer.program) == "/usr/bin/python3" &&
        RunTool({program, "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "no Pillow";
    for (const auto& [w, h] : {std::pair{37u, 23u}, std::pair{301u, 5u}, std::pair{1u, 1u}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        TempDir dir;
        const std::string source = dir.Path() + (Samples(peer.source) == 4 ? "/source.pam" : "/source.pnm");
        const std::string sgi = dir.Path() + "/peer.sgi";
        WriteFile(source, SourceFile(peer.source, w, h));
        std::vector<std::string> argv = {program};
        bool toStdout = true;
        for (const std::string& arg : peer.args) {
            argv.push_back(Replaced(arg, source, sgi));
            if (arg.find("{out}") != std::string::npos) toStdout = false;
        }
        const ToolRun written = RunTool(argv, {.stdoutPath = toStdout ? sgi : ""});
        ASSERT_EQ(written.status, 0) << written.err;
        ExpectSameAsPeerDecoders(sgi, peer.decoders);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, PeerFiles, testing::ValuesIn(Peers),
                         [](const testing::TestParamInfo<Peer>& info) { return info.param.name; });

// The project's writer makes the files no peer writes: two channels, two bytes per value in
// run-length files of every channel count. Pillow reads no two-channel file.
TEST(OwnFiles, ConvertAsTheOtherDecodersDecodeThem) {
    for (unsigned bytesPerValue : {1u, 2u}) {
        for (unsigned channels : {1u, 2u, 3u, 4u}) {
            for (SgiStorage storage : {SgiStorage::Rle, SgiStorage::Verbatim}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bytesPerValue) +
                             (storage == SgiStorage::Rle ? " bytes, rle" : " bytes, verbatim"));
                SgiImage image = MakeSgiImage(131, 9, channels, bytesPerValue);
                std::uint32_t noise = channels;
                for (std::uint16_t& v : image.planes) {
                    noise = noise * 1664525u + 1013904223u;
                    v = std::uint16_t((noise >> 29) ? noise >> 16 : 0x1234) >> (bytesPerValue == 2 ? 0 : 8);
                }
                TempDir dir;
                ASSERT_TRUE(WriteSgiFile(dir.Path() + "/own.sgi", EncodeSgi(image, {.storage = storage})));
                ExpectSameAsPeerDecoders(dir.Path() + "/own.sgi",
                                         channels == 2 ? kSgitopnm | kImageMagick : kEveryDecoder);
            }
        }
    }
}

}  // namespace

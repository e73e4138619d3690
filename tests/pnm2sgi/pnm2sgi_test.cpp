// pnm2sgi run as users run it: PNM and PAM files of every depth become SGI files that sgi2pnm
// and netpbm's sgitopnm give back byte for byte, through files or the standard streams; usage
// errors, bad input and refused outputs leave nothing behind.
#include "readtex.h"
#include "support/files.h"
#include "support/pnm.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A PNM (depth 1 or 3) or PAM (2 or 4) of a pattern with runs and noise, maxval 255 or 65535.
std::string MakePnm(unsigned width, unsigned height, unsigned depth, unsigned maxval) {
    // The result depends on the arguments alone, so a failing case repeats exactly and the tests
    // can compare whole files.
    std::string bytes = PnmHeaderText(width, height, depth, maxval);
    const unsigned size = maxval > 255 ? 2 : 1;
    std::uint32_t state = width * 131 + depth;
    for (unsigned i = 0; i < width * height * depth; i++) {
        // The state advances for every sample, also inside a run. The noise drops the low eight
        // bits, which repeat after short periods in a generator of this kind.
        state = state * 1664525u + 1013904223u;
        // A stretch of equal values every few pixels, so that runs are packed too.
        const unsigned v = (i / depth) % 11 < 5 ? 1234u * (i % depth + 1) : state >> 8;
        // Writes the most significant byte first, as PNM has it. 1234 at maxval 65535 gives the
        // bytes 04 D2; at maxval 255 it is reduced to 1234 % 256 = 210, the single byte D2.
        for (unsigned b = size; b-- > 0;) bytes.push_back(char((v % (maxval + 1)) >> (8 * b)));
    }
    return bytes;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    unsigned width, height, depth, maxval;
};

// GoogleTest finds this by overload and prints the name instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    {"pgm8", 13, 5, 1, 255},   {"ppm8", 7, 9, 3, 255},    {"pam_grey_alpha8", 6, 4, 2, 255},
    {"pam_rgba8", 5, 3, 4, 255}, {"pgm16", 9, 4, 1, 65535}, {"ppm16", 300, 7, 3, 65535},
    {"pam_rgba16", 4, 6, 4, 65535},
    // Several bands of rows: a file written as the rows come, run-length rows band by band.
    {"ppm8_bands", 640, 480, 3, 255}, {"pam_rgba16_bands", 300, 480, 4, 65535},
};

class Pnm2SgiCases : public testing::TestWithParam<Case> {};

TEST_P(Pnm2SgiCases, Sgi2PnmAndSgitopnmGiveThePnmBack) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string pnm = MakePnm(c.width, c.height, c.depth, c.maxval);
    const std::string in = dir.Write("in.pnm", pnm), out = dir.File("out.rgb");
    for (const char* storage : {"--rle", "--verbatim"}) {
        SCOPED_TRACE(storage);
        std::vector<std::string> argv = {PNM2SGI, in, out};
        // Only --verbatim is passed on. The "--rle" round runs the tool with no storage option,
        // and so tests its default. The option goes in front, which keeps the two file names last.
        if (std::string(storage) == "--verbatim") argv.insert(argv.begin() + 1, storage);
        const ToolRun run = RunTool(argv);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The same bytes through the standard streams.
        argv.end()[-2] = "-";
        argv.end()[-1] = "-";
        const ToolRun piped = RunTool(argv, {.stdinPath = in});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, ReadFile(out));
        // TopDown asks for the rows in the order a PNM has them, though only the channels and the
        // value size are checked here.
        NativeImage* image = ReadNativeImage(out.c_str(), ReadtexRows::TopDown);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->channels, int(c.depth));
        EXPECT_EQ(image->bytesPerValue, c.maxval > 255 ? 2 : 1);
        // The pixels are an allocation of their own and must be freed before the struct that
        // points to them.
        std::free(image->pixels);
        std::free(image);
        // Only grey and RGB are compared as PNM. For the PAM cases with alpha the channel count
        // and value size above are the check.
        if (c.depth == 1 || c.depth == 3) {
            const ToolRun back = RunTool({SGI2PNM, out, "-"});
            ASSERT_EQ(back.status, 0) << back.err;
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files,
            // which EXPECT_EQ would do.
            EXPECT_TRUE(back.out == pnm) << "sgi2pnm gives another PNM";
            const std::string sgitopnm = InstalledProgram("sgitopnm");
            // The netpbm comparison is left out where the program is not installed.
            if (!sgitopnm.empty()) {
                const ToolRun peer = RunTool({sgitopnm, out});
                ASSERT_EQ(peer.status, 0) << peer.err;
                EXPECT_TRUE(peer.out == pnm) << "sgitopnm gives another PNM";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Pnm2SgiCases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pnm2Sgi, OtherMaxvalsAreScaledAndTheNameIsStored) {
    TempDir dir;
    // maxval 15: 0, 7 and 15 become 0, 119 and 255 (to the nearest).
    std::string pnm = PnmHeaderText(3, 1, 1, 15) + std::string("\x00\x07\x0f", 3);
    const std::string in = dir.Write("in.pgm", pnm), out = dir.File("out.rgb");
    ASSERT_EQ(RunTool({PNM2SGI, "--name=a small picture", in, out}).status, 0);
    const std::string file = ReadFile(out);
    // The name sits at byte 24 of an SGI header, and reading it as a C string also checks that a
    // zero byte ends it.
    EXPECT_EQ(std::string(file.c_str() + 24), "a small picture");
    NativeImage* image = ReadNativeImage(out.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<unsigned>(image->pixels, image->pixels + 3), (std::vector<unsigned>{0, 119, 255}));
    std::free(image->pixels);
    std::free(image);
}

TEST(Pnm2Sgi, UsageErrorsAreStatus2AndHelpIsStatus0) {
    const ToolRun help = RunTool({PNM2SGI, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("usage: pnm2sgi ", 0), 0u) << help.out;
    // No files, one file, three files and an unknown option.
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {PNM2SGI}, {PNM2SGI, "a.pnm"}, {PNM2SGI, "a", "b", "c"}, {PNM2SGI, "--fast", "a", "b"}}) {
        const ToolRun run = RunTool(argv);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("usage: pnm2sgi "), std::string::npos) << run.err;
    }
}

// Each bad input: one line naming it, status 1, and no OUT.
TEST(Pnm2Sgi, BadInputIsOneLineAndNoOutput) {
    TempDir dir;
    const std::string ppm = MakePnm(4, 4, 3, 255);
    // Each message is what follows "IN: " on the error line. For the truncated case, 4 x 4 x 3 =
    // 48 bytes of samples less 5 leaves 43.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "not a PNM or PAM file"},
        {"not_pnm", "GIF89a...", "not a PNM or PAM file"},
        {"plain", "P3\n1 1\n255\n0 0 0\n", "a plain (ASCII) PNM, which is not read: convert it with pnmtopnm first"},
        {"bad_header", "P6\n4 x\n255\n", "a malformed PNM header"},
        {"truncated", ppm.substr(0, ppm.size() - 5), "truncated: it ends after 43 of its 48 bytes of samples"},
        {"too_wide", "P5\n70000 1\n255\n", "an image of 70000 x 1 pixels, where an SGI image has 1 to 65535 a side"},
        {"five_samples", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345", "5 samples a pixel, where an SGI image has 1 to 4 channels"},
        {"sample_above_maxval", PnmHeaderText(1, 1, 1, 9) + "\x0a", "a sample of 10, above the maxval 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one OUT name, which no case may create, so a file found there means that
        // a refused input produced output.
        const std::string in = dir.Write(std::string(c.name) + ".pnm", c.bytes), out = dir.File("out.rgb");
        const ToolRun run = RunTool({PNM2SGI, in, out});
        EXPECT_EQ(run.status, 1);
        // Compares all of the standard error, so a second line or a usage text fails as well.
        EXPECT_EQ(run.err, in + ": " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    const ToolRun missing = RunTool({PNM2SGI, dir.File("missing.pnm"), dir.File("out.rgb")});
    EXPECT_EQ(missing.status, 1);
    // The text is the system's message for ENOENT.
    EXPECT_EQ(missing.err, dir.File("missing.pnm") + ": No such file or directory\n");
}

// Files of several bands read as the PNM in ImageMagick, OpenImageIO and (8-bit) Pillow too.
TEST(Pnm2Sgi, FilesOfSeveralBandsReadAsThePnmInThePeers) {
    TempDir dir;
    // Each peer is optional: an empty path skips its comparison.
    const std::string convert = InstalledProgram("convert"), oiiotool = InstalledProgram("oiiotool");
    for (unsigned maxval : {255u, 65535u}) {
        const std::string pnm = MakePnm(640, 480, 3, maxval);
        const std::string in = dir.Write("in.ppm", pnm), out = dir.File("out.rgb");
        for (const char* storage : {"--rle", "--verbatim"}) {
            SCOPED_TRACE(std::to_string(maxval) + " " + storage);
            // Without this a peer could read the file left by the previous round and hide a
            // failure to write this one.
            std::filesystem::remove(out);
            std::vector<std::string> argv = {PNM2SGI, in, out};
            if (std::string(storage) == "--verbatim") argv.insert(argv.begin() + 1, storage);
            ASSERT_EQ(RunTool(argv).status, 0);
            if (!convert.empty()) {
                // The sgi: prefix names the format, so ImageMagick does not have to deduce it from
                // the .rgb suffix, which it also uses for raw samples.
                const ToolRun peer = RunTool({convert, "sgi:" + out, "ppm:-"});
                ASSERT_EQ(peer.status, 0) << peer.err;
                // The whole file is compared, so the header ImageMagick writes must match
                // PnmHeaderText too.
                EXPECT_TRUE(peer.out == pnm) << "ImageMagick reads another image";
            }
            if (!oiiotool.empty()) {
                // Its values as it prints them: its own PPM writer puts 16-bit samples out of order.
                const ToolRun peer = RunTool({oiiotool, "--dumpdata", out});
                ASSERT_EQ(peer.status, 0) << peer.err;
                std::vector<unsigned> wanted;
                const unsigned size = maxval > 255 ? 2 : 1;
                // The samples are found from the end of the file, so the length of the header need
                // not be known. At maxval 65535 they are the last 640 * 480 * 3 * 2 = 1843200
                // bytes.
                for (std::size_t i = pnm.size() - 640 * 480 * 3 * size; i < pnm.size(); i += size) {
                    const auto* p = reinterpret_cast<const unsigned char*>(pnm.data() + i);
                    // Joins the two bytes with the high one first, the reverse of what MakePnm
                    // does.
                    wanted.push_back(size == 2 ? unsigned(p[0] << 8 | p[1]) : p[0]);
                }
                EXPECT_TRUE(OpenImageIODumpedValues(peer.out) == wanted) << "OpenImageIO reads another image";
            }
            if (maxval == 255 && !InstalledProgram("/usr/bin/python3").empty()) {
                const ToolRun peer = RunTool({"/usr/bin/python3", "-c",
                                              "import sys\nfrom PIL import Image\n"
                                              "sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())\n",
                                              out});
                // Python without Pillow skips the comparison; any other failure of the script is
                // still reported.
                if (peer.err.find("No module named 'PIL'") == std::string::npos) {
                    ASSERT_EQ(peer.status, 0) << peer.err;
                    // tobytes gives samples without a header, so only the tail of the PNM is
                    // compared.
                    EXPECT_TRUE(peer.out == pnm.substr(pnm.size() - 640 * 480 * 3)) << "Pillow reads another image";
                }
            }
        }
    }
}

// Samples that end or go wrong past the first band: the line naming IN, and no OUT, whether
// OUT is new, an existing file (kept as it was) or the standard output (given nothing).
TEST(Pnm2Sgi, BadSamplesPastTheFirstBandLeaveNoOutput) {
    TempDir dir;
    const std::string ppm = MakePnm(640, 480, 3, 255);
    // All samples are 3 but the last, which is 10 with a maxval of 9. The fault is in the final
    // byte, after the earlier rows have been taken in.
    std::string above = PnmHeaderText(1024, 1024, 1, 9) + std::string(1024 * 1024 - 1, '\x03') + "\x0a";
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated", ppm.substr(0, ppm.size() - 121600), "truncated: it ends after 800000 of its 921600 bytes of samples"},
        {"sample_above_maxval", above, "a sample of 10, above the maxval 9"},
    };
    for (const auto& c : cases) {
        const std::string in = dir.Write(std::string(c.name) + ".pnm", c.bytes);
        for (const char* storage : {"--rle", "--verbatim"}) {
            SCOPED_TRACE(std::string(c.name) + " " + storage);
            // A fresh directory for each storage, holding only kept.rgb at first, so that the
            // count of files below is exact.
            TempDir outputs;
            const std::string fresh = outputs.File("new.rgb"), kept = outputs.Write("kept.rgb", std::string("keep me"));
            for (const std::string& out : {fresh, kept, std::string("-")}) {
                std::vector<std::string> argv = {PNM2SGI, in, out};
                if (std::string(storage) == "--verbatim") argv.insert(argv.begin() + 1, storage);
                const ToolRun run = RunTool(argv);
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, in + ": " + c.message + "\n");
                // For "-" this shows that nothing was sent before the fault was found, although it
                // lies far into the input.
                EXPECT_EQ(run.out, "");
            }
            EXPECT_FALSE(std::filesystem::exists(fresh));
            EXPECT_EQ(ReadFile(kept), "keep me");
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outputs.Path())) files++;
            // The one file is kept.rgb; new.rgb must not exist, and neither may any helper file.
            EXPECT_EQ(files, 1u) << "a temporary file was left behind";
        }
    }
}

// A failed conversion leaves an existing OUT as it was; OUT that is IN is refused.
TEST(Pnm2Sgi, OutputsAreReplacedOnlyWhenTheImageIsWritten) {
    TempDir dir;
    const std::string out = dir.Write("out.rgb", std::string("keep me"));
    // Needs 2 x 2 x 3 = 12 bytes of samples and has 3, so the conversion fails.
    const std::string bad = dir.Write("bad.pnm", std::string("P6\n2 2\n255\nabc"));
    EXPECT_EQ(RunTool({PNM2SGI, bad, out}).status, 1);
    EXPECT_EQ(ReadFile(out), "keep me");
    // The input is also truncated, yet the message must be the one about the same file: that check
    // comes before a complaint about the samples.
    const ToolRun same = RunTool({PNM2SGI, bad, bad});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "pnm2sgi: '" + bad + "' and '" + bad + "' are the same file\n");
    EXPECT_EQ(ReadFile(bad), "P6\n2 2\n255\nabc");
    // A write that fails part way (the file size limit) leaves OUT as it was, and no other file.
    const std::string in = dir.Write("in.ppm", MakePnm(200, 200, 3, 255));
    // Verbatim storage makes the size certain: 200 x 200 x 3 = 120000 bytes of samples, far over
    // the limit of 20000, whatever the pattern would pack to.
    const ToolRun limited = RunTool({PNM2SGI, "--verbatim", in, out}, {.fileSizeLimit = 20000});
    EXPECT_EQ(limited.status, 1);
    // The message must name OUT as the user gave it, even if the bytes were going to another file.
    EXPECT_NE(limited.err.find(out + ": "), std::string::npos) << limited.err;
    EXPECT_EQ(ReadFile(out), "keep me");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) files++;
    // The three are out.rgb, bad.pnm and in.ppm.
    EXPECT_EQ(files, 3u) << "a temporary file was left behind";
}

}  // namespace

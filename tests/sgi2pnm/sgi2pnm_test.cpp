// sgi2pnm run as users run it, on files made by the project's writer: the bytes it writes, its
// status and its messages, and what it leaves behind when it fails.
#include "sgi2pnm_fixtures.h"
#include "support/files.h"
#include "support/pnm.h"
#include "support/process.h"
#include "sgi_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row gives name, width, height, channels, writer options and, where it matters, bytes per
// value. The last two rows are there for their size: 300 x 700 RGB makes 630000 bytes of samples
// and 1001 x 400 grey makes 400400, so the output cannot fit in one small buffer. The odd width
// 1001 also keeps row ends off round offsets.
constexpr SgiFixture Cases[] = {
    {"grey_rle", 5, 3, 1, {.storage = SgiStorage::Rle}},
    {"grey_verbatim", 7, 2, 1, {.storage = SgiStorage::Verbatim}},
    {"grey_alpha_rle_alpha_dropped", 5, 3, 2, {.storage = SgiStorage::Rle}},
    {"grey_alpha_verbatim_alpha_dropped", 3, 4, 2, {.storage = SgiStorage::Verbatim}},
    {"rgb_rle", 5, 3, 3, {.storage = SgiStorage::Rle}},
    {"rgb_verbatim", 5, 3, 3, {.storage = SgiStorage::Verbatim}},
    {"rgba_rle_alpha_dropped", 4, 2, 4, {.storage = SgiStorage::Rle}},
    {"rgba_verbatim_alpha_dropped", 3, 4, 4, {.storage = SgiStorage::Verbatim}},
    {"five_channels_first_three", 3, 2, 5, {.storage = SgiStorage::Rle}},
    {"single_pixel", 1, 1, 3, {.storage = SgiStorage::Rle}},
    {"grey16_rle", 9, 3, 1, {.storage = SgiStorage::Rle}, 2},
    {"grey16_verbatim", 9, 3, 1, {.storage = SgiStorage::Verbatim}, 2},
    {"grey_alpha16_rle", 5, 2, 2, {.storage = SgiStorage::Rle}, 2},
    {"rgb16_rle", 7, 5, 3, {.storage = SgiStorage::Rle}, 2},
    {"rgb16_verbatim", 7, 5, 3, {.storage = SgiStorage::Verbatim}, 2},
    {"rgba16_rle", 6, 3, 4, {.storage = SgiStorage::Rle}, 2},
    {"rgba16_verbatim", 6, 3, 4, {.storage = SgiStorage::Verbatim}, 2},
    {"rows_span_several_writes", 300, 700, 3, {.storage = SgiStorage::Rle}},
    {"grey_rows_span_several_writes", 1001, 400, 1, {.storage = SgiStorage::Verbatim}},
};

class Sgi2PnmCases : public testing::TestWithParam<SgiFixture> {};

// The expected bytes are computed from the image in memory, not read back from the encoded file,
// so the SGI file is only the means of handing the picture to the tool. The first run must succeed
// before its output file is worth comparing, hence the ASSERTs.
TEST_P(Sgi2PnmCases, WritesTheImageTopRowFirst) {
    const SgiFixture& c = GetParam();
    TempDir dir;
    const SgiImage image = Gradient(c.sizeX, c.sizeY, c.channels, c.bytesPerValue);
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", EncodeSgi(image, c.options)));
    ASSERT_EQ(RunTool({SGI2PNM, dir.Path() + "/in.rgb", dir.Path() + "/out.pnm"}).status, 0);
    EXPECT_EQ(ReadFile(dir.Path() + "/out.pnm"), ExpectedPnm(image));
    // The same bytes on standard output.
    const ToolRun toStdout = RunTool({SGI2PNM, dir.Path() + "/in.rgb", "-"});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, ExpectedPnm(image));
}

// The row's name becomes part of the test's name, so a new row needs a name that is unique in the
// table and made of letters, digits and underscores; gtest rejects others.
INSTANTIATE_TEST_SUITE_P(Files, Sgi2PnmCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<SgiFixture>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Refusals: status 1, a message naming the input and the fault, and no output.

struct Refusal {
    const char* name;
    // Builds the input file's bytes. It is a function so that the bytes are made when the case
    // runs and not while the table is initialised.
    std::function<Bytes()> make;
    const char* says;  // part of the message, behind the input's name
};

// gtest finds this overload by the argument's namespace and prints the name in failure messages,
// where it would otherwise dump the struct's raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

// Keeps the first `length` bytes; a length beyond the end would pad with zeros instead of cutting.
// For the 2 x 2 image of three channels below, the two row tables hold 6 entries of 4 bytes each,
// 48 bytes after the 512-byte header, so cutting to 512 + 30 ends the file inside them.
Bytes CutTo(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// In the hand-packed rows the low seven bits of a control byte are a count, and the high bit marks
// values copied as they stand: 0x82, 1, 2 gives two values, while 0x03, 1 repeats 1 three times
// and so overruns a width of 2. A zero control ends the row. Rows are listed channel by channel,
// so with a height of 1 the second entry is row 0 of channel 1.
const Refusal Refusals[] = {
    {"row_past_the_width",
     [] { return BuildRleFile(2, 1, 3, {{0x82, 1, 2, 0}, {0x03, 1, 0}, {0x82, 1, 2, 0}}); },
     "corrupt SGI file: row 0 of channel 1 runs past the image width"},
    {"row_past_the_end_of_the_file",
     [] {
         // Three rows by three channels make 9 table entries, ordered by channel and then row, so
         // entry 4 is 1 * 3 + 1: row 1 of channel 1. Its offset is moved to two bytes before the
         // end, while even the shortest packing of six values, with its ending zero, takes three.
         Bytes bytes = EncodeSgi(Gradient(6, 3, 3));
         PutBe32(bytes, SgiOffsetEntryAt(9, 4), std::uint32_t(bytes.size() - 2));
         return bytes;
     },
     "truncated SGI file: row 1 of channel 1 ends past the end of the file"},
    {"truncated_table", [] { return CutTo(EncodeSgi(Gradient(2, 2, 3)), 512 + 30); },
     "truncated SGI file: the row tables end past the end of the file"},
    {"control_word_with_a_high_byte",
     [] { return BuildRleFile(2, 1, 1, {{0x01, 0x82, 0, 1, 0, 2, 0, 0}}, {}, 2); },
     "corrupt SGI file: row 0 of channel 0 has a control word above 255"},
    {"bytes_per_value_0", [] { return EncodeSgi(Gradient(2, 2, 3), {.bytesPerChannel = 0}); },
     "not a valid SGI file: 0 bytes per channel value"},
    {"bytes_per_value_3", [] { return EncodeSgi(Gradient(2, 2, 3), {.bytesPerChannel = 3}); },
     "not a valid SGI file: 3 bytes per channel value"},
    {"no_channel", [] { return SgiHeader(474, 0, 1, 2, 4, 4, 0); },
     "empty SGI image: it has no channel"},
    {"height_0", [] { return EncodeSgi(MakeSgiImage(8, 0, 3)); },
     "empty SGI image: 8 x 0 pixels, nothing to convert"},
    {"width_0", [] { return EncodeSgi(MakeSgiImage(0, 5, 3), {.storage = SgiStorage::Verbatim}); },
     "empty SGI image: 0 x 5 pixels, nothing to convert"},
    // The rows decode only once the header is written: the output must still vanish.
    {"last_row_corrupt",
     [] {
         // All 600 rows start out valid, each 50 values of 9. The temporary vector lives until the
         // end of this declaration, so the pointer into it is good for the whole call.
         std::vector<Bytes> rows(3 * 200, EncodeRleRow(std::vector<std::uint8_t>(50, 9).data(), 50));
         // A run of 127 values in a row of 50. Entry 0 is row 0 of channel 0, the bottom row of
         // the picture, so 199 good rows come before it in the output.
         rows[0] = {0x7F, 1, 0};  // row 0 comes out last, top row first
         return BuildRleFile(50, 200, 3, rows);
     },
     "corrupt SGI file: row 0 of channel 0 runs past the image width"},
};

class Sgi2PnmRefusals : public testing::TestWithParam<Refusal> {};

// Each fault is tried twice, first with no output file and then with an older one in place: a
// failed run must neither create the first nor touch the second.
TEST_P(Sgi2PnmRefusals, FailWithTheReasonAndLeaveTheOutputAsItWas) {
    const Refusal& c = GetParam();
    TempDir dir;
    const std::string in = dir.Path() + "/in.rgb";
    ASSERT_TRUE(WriteSgiFile(in, c.make()));
    for (bool existing : {false, true}) {
        const std::string out = dir.Path() + "/out.ppm";
        if (existing) WriteFile(out, "an older picture");
        const ToolRun run = RunTool({SGI2PNM, in, out});
        EXPECT_EQ(run.status, 1);
        // The input's path and a colon must come directly before the expected text, so a message
        // that names the wrong file fails here.
        EXPECT_NE(run.err.find(in + ": " + c.says), std::string::npos) << run.err;
        // A user of the tool is told what is wrong, not which check of the reader's code failed.
        EXPECT_EQ(run.err.find("check failed"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("readtex"), std::string::npos) << run.err;
        // Exactly one newline: the user gets one line per failure, with no second message from a
        // deeper layer.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (existing) {
            EXPECT_EQ(ReadFile(out), "an older picture");
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        // Listing the whole directory also catches a temporary file left beside the output, which
        // a look at the output alone would miss.
        const std::set<std::string> left =
            existing ? std::set<std::string>{"in.rgb", "out.ppm"} : std::set<std::string>{"in.rgb"};
        EXPECT_EQ(FilesIn(dir.Path()), left);
        // Removing a file that does not exist is no error, so this serves both passes.
        std::filesystem::remove(out);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Sgi2PnmRefusals, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A file with the same base name lies in the tool's working directory. A reader that falls back to
// searching for "photo.rgb" when the given path fails would find it and succeed, so the run must
// fail and name the path as given.
TEST(Sgi2Pnm, ReadsOnlyThePathItIsGiven) {
    TempDir dir, elsewhere;
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/photo.rgb", EncodeSgi(Gradient(4, 4, 3))));
    const std::string missing = elsewhere.Path() + "/no/such/dir/photo.rgb";
    const ToolRun run = RunTool({SGI2PNM, missing, dir.Path() + "/out.ppm"}, {.cwd = dir.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, missing + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/out.ppm"));
}

// Opening a FIFO for reading normally blocks until something opens it for writing. Nothing does
// here, so a plain open would hang the test instead of failing it.
TEST(Sgi2Pnm, FifoInputIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.Path() + "/in.rgb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = RunTool({SGI2PNM, fifo, dir.Path() + "/out.ppm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, fifo + ": not a regular file (a FIFO)\n");
}

// ---------------------------------------------------------------------------------------------
// Writing: a full disk, the input as its own output, links and permissions.

// A limit on the size of files written stands in for a full disk: writes past it fail.
constexpr rlim_t kSmallFile = 4096;

// The picture needs 30000 bytes of samples, well past the 4096 allowed, so the write fails partway
// through. "File too large" is the system's text for EFBIG, which a program sees only if SIGXFSZ
// does not kill it first; status 1 therefore also shows that the signal did not end the run.
TEST(Sgi2Pnm, FullDiskKeepsTheOldOutputAndLeavesNoPartialFile) {
    TempDir dir;
    const SgiImage image = Gradient(100, 100, 3);
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", EncodeSgi(image)));
    WriteFile(dir.Path() + "/out.ppm", "an older picture");
    const ToolRun run =
        RunTool({SGI2PNM, dir.Path() + "/in.rgb", dir.Path() + "/out.ppm"}, {.fileSizeLimit = kSmallFile});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, dir.Path() + "/out.ppm: File too large\n");
    EXPECT_EQ(ReadFile(dir.Path() + "/out.ppm"), "an older picture");
    // No third name: whatever was written before the limit was hit must be gone.
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"in.rgb", "out.ppm"}));
}

// Written over, the input would be overwritten while it is still read; cp refuses it too.
TEST(Sgi2Pnm, InputAsItsOwnOutputIsRefusedAsCpRefusesIt) {
    TempDir dir;
    const std::string path = dir.Path() + "/picture";
    ASSERT_TRUE(WriteSgiFile(path, EncodeSgi(Gradient(10, 10, 3))));
    std::filesystem::create_hard_link(path, dir.Path() + "/other");
    const std::string original = ReadFile(path);
    // The second name is a hard link: a different path to the same file, which comparing the path
    // strings would not reveal.
    for (const std::string& out : {path, dir.Path() + "/other"}) {
        const ToolRun run = RunTool({SGI2PNM, path, out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "sgi2pnm: '" + path + "' and '" + out + "' are the same file\n");
        EXPECT_EQ(ReadFile(path), original);
    }
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"other", "picture"}));
}

TEST(Sgi2Pnm, ReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
    TempDir dir;
    const SgiImage image = Gradient(3, 3, 3);
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", EncodeSgi(image)));
    const std::string target = dir.Path() + "/target.ppm", link = dir.Path() + "/link.ppm";
    WriteFile(target, "old");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement made with default permissions would show.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link holds a relative name, which counts from the link's own directory and not from the
    // tool's working directory.
    std::filesystem::create_symlink("target.ppm", link);
    ASSERT_EQ(RunTool({SGI2PNM, dir.Path() + "/in.rgb", link}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), ExpectedPnm(image));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Writes to /dev/full fail with "No space left on device". The 4 x 4 picture is only 48 bytes of
// samples, so a program that buffers its output may not meet the error until it flushes or closes,
// and those results must be checked too.
TEST(Sgi2Pnm, FailedWritesToDevicesAndStandardOutputAreFailures) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", EncodeSgi(Gradient(4, 4, 3))));
    const ToolRun device = RunTool({SGI2PNM, dir.Path() + "/in.rgb", "/dev/full"});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, "/dev/full: No space left on device\n");
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never removed
    // The tool was given "-", so the message must speak of standard output and not of the device
    // behind it.
    const ToolRun pipe = RunTool({SGI2PNM, dir.Path() + "/in.rgb", "-"}, {.stdoutPath = "/dev/full"});
    EXPECT_EQ(pipe.status, 1);
    EXPECT_EQ(pipe.err, "sgi2pnm: standard output: No space left on device\n");

    const ToolRun folder = RunTool({SGI2PNM, dir.Path() + "/in.rgb", dir.Path() + "/no/such/dir.ppm"});
    EXPECT_EQ(folder.status, 1);
    // Only the path is required in this message; the wording of the reason is left open.
    EXPECT_NE(folder.err.find(dir.Path() + "/no/such/dir.ppm"), std::string::npos) << folder.err;
}

// Rows are decoded and written a few at a time: a 65535 x 4096 picture (768 MiB of PPM) from a
// small file whose rows all share one packed row.
TEST(Sgi2Pnm, MemoryStaysAFewRowsWhateverTheImageSize) {
    if (RunsUnderAMemoryChecker()) GTEST_SKIP() << "the sanitizer's own memory would be measured";
    TempDir dir;
    const Bytes bytes = BuildSharedRowRleFile(65535, 4096, 3, 0x5A);
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", bytes));
    const ToolRun run = RunTool({SGI2PNM, dir.Path() + "/in.rgb", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    // One decoded row of three channels is 196605 bytes, so 64 MiB leaves ample room for a batch
    // of rows and for the program itself, yet is about a twelfth of the whole picture.
    EXPECT_LT(run.maxResidentKiB, 64 * 1024) << "KiB at the peak";
}

TEST(Sgi2Pnm, WrongArgumentsPrintUsage) {
    // One file too few, one too many, and an unknown option with the right number of files, so
    // that the last can fail only because of "-x".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"only-one-argument"}, {"a", "b", "c"}, {"-x", "in", "out"}}) {
        std::vector<std::string> argv = {SGI2PNM};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv);
        // Status 2 sets a wrong command line apart from a failed conversion, which gives 1.
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.err.find("usage: sgi2pnm"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Asked for, the usage is the output: on stdout, with success.
TEST(Sgi2Pnm, HelpGoesToStandardOutput) {
    for (const char* option : {"-h", "--help"}) {
        // The second form puts the option between the file names: help must win wherever it
        // stands, although three plain names would be a usage error.
        for (const std::vector<std::string>& argv :
             {std::vector<std::string>{SGI2PNM, option}, {SGI2PNM, "in.rgb", option, "out.pnm"}}) {
            const ToolRun run = RunTool(argv);
            EXPECT_EQ(run.status, 0) << option;
            // rfind with position 0 can match only at the very start, so this tests for a prefix
            // without searching the rest of the text.
            EXPECT_EQ(run.out.rfind("usage: sgi2pnm IN.rgb OUT.pnm\n", 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
    // After "--", "-h" is a file's name.
    const ToolRun file = RunTool({SGI2PNM, "--", "-h", "/dev/null"});
    EXPECT_EQ(file.status, 1);
    // This relies on the working directory holding no file named "-h".
    EXPECT_EQ(file.err, "-h: No such file or directory\n");
}

// "-" reads standard input, whether it is a pipe or a file; a pipe is held first, since rows
// are read out of order.
TEST(Sgi2Pnm, DashReadsStandardInput) {
    TempDir dir;
    const SgiImage image = Gradient(70, 40, 3);
    const std::string in = dir.Path() + "/in.rgb";
    ASSERT_TRUE(WriteSgiFile(in, EncodeSgi(image, {.shuffleSeed = 7})));
    const std::string expected = ExpectedPnm(image);

    const ToolRun file = RunTool({SGI2PNM, "-", "-"}, {.stdinPath = in});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, expected);

    // Arguments after the script become $0, $1 and $2, so paths reach the shell without being
    // pasted into its text. A pipeline's status is that of its last command, here sgi2pnm.
    const ToolRun pipe = RunTool({"/bin/sh", "-c", "cat \"$1\" | \"$0\" - \"$2\"", SGI2PNM, in, dir.Path() + "/out.ppm"});
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(ReadFile(dir.Path() + "/out.ppm"), expected);

    // Standard input read partly already: the image starts where it stands, as in a pipe.
    WriteFile(dir.Path() + "/prefixed", "12345" + ReadFile(in));
    // head and sgi2pnm share one open file and so one read position, which head leaves at 5.
    // Offsets in the SGI row tables count from the start of the image, so a row at offset n lies
    // at byte 5 + n of this file; seeking to n itself would read the wrong bytes.
    const ToolRun prefixed = RunTool({"/bin/sh", "-c", "{ head -c 5 >/dev/null; \"$0\" - -; } < \"$1\"", SGI2PNM,
                                      dir.Path() + "/prefixed"});
    EXPECT_EQ(prefixed.status, 0) << prefixed.err;
    EXPECT_EQ(prefixed.out, expected);
}

TEST(Sgi2Pnm, StandardInputFaultsNameIt) {
    TempDir dir;
    Bytes truncated = EncodeSgi(Gradient(6, 3, 3));
    PutBe32(truncated, SgiOffsetEntryAt(9, 4), std::uint32_t(truncated.size() - 2));
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/truncated.rgb", truncated));
    // A header declaring 16384 x 16384 pixels in a few bytes: refused before anything is held.
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/bomb.rgb", SgiHeader(474, 1, 1, 3, 16384, 16384, 3)));
    // The three bytes are a good beginning, magic 0x01DA (474) and a storage byte of 1, so the
    // fault to report is the length and not the magic.
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/short.rgb", Bytes{0x01, 0xDA, 0x01}));
    const struct {
        const char* file;
        const char* err;
    } cases[] = {
        {"truncated.rgb",
         "sgi2pnm: standard input: truncated SGI file: row 1 of channel 1 ends past the end of the file\n"},
        {"short.rgb",
         "sgi2pnm: standard input: truncated SGI file: it ends inside the header, after 3 of its 12 bytes\n"},
    };
    for (const auto& c : cases) {
        // The same file as a redirected file and through a pipe: the two are read differently, but
        // the message must be the same.
        for (const char* script : {"\"$0\" - - < \"$1\"", "cat \"$1\" | \"$0\" - -"}) {
            const ToolRun run = RunTool({"/bin/sh", "-c", script, SGI2PNM, dir.Path() + "/" + c.file});
            EXPECT_EQ(run.status, 1) << c.file << " " << script;
            EXPECT_EQ(run.err, c.err) << script;
        }
    }
    // Only a pipe is held, and so only a pipe has a limit: a file is read as it stands.
    const ToolRun bomb = RunTool({"/bin/sh", "-c", "cat \"$1\" | \"$0\" - -", SGI2PNM, dir.Path() + "/bomb.rgb"});
    // 16384 x 16384 is 268435456 pixels, above the limit that the message names. The file holds no
    // such data, so the refusal has to come from the header alone.
    EXPECT_EQ(bomb.status, 1);
    EXPECT_EQ(bomb.err, "sgi2pnm: standard input: an image of 16384 x 16384 pixels, more than the 178956970 "
                        "held from standard input\n");
    // "<&-" starts the tool with descriptor 0 closed, so reading it fails with EBADF, which must
    // be reported like any other fault of standard input.
    const ToolRun closed = RunTool({"/bin/sh", "-c", "\"$0\" - - <&-", SGI2PNM});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "sgi2pnm: standard input: Bad file descriptor\n");
}

// A pipe is read header first: what is not an SGI file is refused before more of it is read, and
// no more is held than the header's image can take, however much follows.
TEST(Sgi2Pnm, StandardInputIsCheckedByItsHeaderBeforeItIsHeld) {
    TempDir dir;
    SgiImage image = Gradient(4, 3, 3);
    // 13000 x 13000 is 169000000 pixels, under the limit of 178956970, so the first two headers
    // are refused for their magic and storage bytes and not for their size. The last case is a
    // whole valid image: the zeros that follow it must not spoil the conversion or keep it waiting
    // for an end.
    const struct {
        const char* name;
        Bytes header;
        int status;
        const char* err;
    } cases[] = {
        {"magic_0", SgiHeader(0, 0, 1, 3, 13000, 13000, 65535), 1, "sgi2pnm: standard input: not an SGI file\n"},
        {"storage_9", SgiHeader(474, 9, 1, 3, 13000, 13000, 65535), 1, "sgi2pnm: standard input: not an SGI file\n"},
        {"three_bytes_a_value", SgiHeader(474, 0, 3, 3, 100, 100, 3), 1, "sgi2pnm: standard input: not an SGI file\n"},
        {"an_image_then_more", EncodeSgi(image), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSgiFile(dir.Path() + "/head", c.header));
        // Endless bytes after the header: only a program that stops reading ends.
        const ToolRun run = RunTool({"/bin/sh", "-c", "{ cat \"$1\"; cat /dev/zero; } | timeout 60 \"$0\" - \"$2\"",
                                     SGI2PNM, dir.Path() + "/head", dir.Path() + "/out.pnm"},
                                    {.env = {{"TMPDIR", dir.Path()}}});
        // The pipeline's status is that of timeout, which passes on the tool's own status, or
        // gives 124 if the tool is still reading after 60 seconds; a hang thus shows up as a wrong
        // status.
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(dir.Path() + "/out.pnm"), ExpectedPnm(image));
        }
        std::filesystem::remove(dir.Path() + "/out.pnm");
        // TMPDIR points at this directory, so a temporary file used to hold the piped image would
        // appear here if it were left behind. The converted picture is removed first so that one
        // expected listing fits the refused and the converted cases.
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"head"});
    }
}

}  // namespace

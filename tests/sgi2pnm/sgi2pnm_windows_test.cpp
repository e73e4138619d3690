// sgi2pnm and pnm2sgi on Windows, run as users run them (CreateProcessW, their streams
// redirected to files): binary standard streams, UTF-8 names, an existing OUT replaced only on
// success and keeping its attributes; and the output module's Windows rules in the test's own
// process.
#include "files.h"
#include "sgi2pnm_fixtures.h"
#include "support/files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Passing -1 makes the API count and write the terminating zero, which pop_back then drops: "ab"
// gives 3 characters, then a string of 2, and "" gives 1, then an empty string. The first call
// only measures, as its output buffer is null.
std::wstring Wide(const std::string& text) {
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(std::size_t(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), chars);
    wide.pop_back();
    return wide;
}

// A path built from char8_t text is read as UTF-8. The same bytes as a plain std::string would be
// taken in the process's narrow code page on Windows and could name another file.
std::filesystem::path Utf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Bytes(const SgiImage& image) {
    const std::vector<std::uint8_t> bytes = EncodeSgi(image);
    return std::string(bytes.begin(), bytes.end());
}

struct ToolRun {
    // Stays at 4294967295 when the process cannot be started, so a test that expects 0 or 1 fails
    // instead of passing by accident.
    DWORD status = ~DWORD(0);
    std::string out, err;
};

// The TRUE in the security attributes is what lets the child use the handle; CreateFileW's default
// is a handle that is not inherited. For writing, CREATE_ALWAYS empties what an earlier run
// captured under the same name.
HANDLE Inherited(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// `program` with these arguments (UTF-8), standard input from `in` (NUL when empty), standard
// output and error captured through files in `dir`.
ToolRun RunConverter(const char* program, const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& in = {}) {
    // Each word is wrapped in quotes but nothing inside it is escaped, so names may hold spaces,
    // but not quotes or a backslash at the end, which would escape the closing quote.
    std::wstring command = L"\"" + Wide(program) + L"\"";
    for (const std::string& arg : args) command += L" \"" + Wide(arg) + L"\"";
    // These names are the same for each run in a folder, so a later run overwrites the files.
    // Earlier results survive because their bytes have already been copied into the returned
    // ToolRun.
    const std::wstring outPath = Wide(dir.File("run.out")), errPath = Wide(dir.File("run.err"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inherited(in.empty() ? L"NUL" : Wide(in), false);
    startup.hStdOutput = Inherited(outPath, true);
    startup.hStdError = Inherited(errPath, true);
    PROCESS_INFORMATION process = {};
    ToolRun run;
    // With a null application name, Windows takes the program from the first quoted word of the
    // command line. The buffer is passed through data() because CreateProcessW may write to it,
    // and inheritance (the TRUE) must be on for the three standard handles to reach the child.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The child has its own copies of these handles, so the parent's are closed whether or not it
    // started, and before the captures are read back.
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(h);
    run.out = ReadFile(dir.File("run.out"));
    run.err = ReadFile(dir.File("run.err"));
    return run;
}

ToolRun RunSgi2Pnm(const TempDir& dir, const std::vector<std::string>& args, const std::string& in = {}) {
    return RunConverter(SGI2PNM, dir, args, in);
}

ToolRun RunPnm2Sgi(const TempDir& dir, const std::vector<std::string>& args, const std::string& in = {}) {
    return RunConverter(PNM2SGI, dir, args, in);
}

// The folder's names but the runs' own captures.
std::set<std::string> Left(const TempDir& dir) {
    // Comparing this whole set with the expected names catches a leftover temporary file without
    // knowing what it would be called.
    std::set<std::string> names = FilesIn(dir.Path());
    names.erase("run.out");
    names.erase("run.err");
    return names;
}

// Bytes that text mode would change (CR LF, a lone LF, Ctrl-Z) in every pixel row.
SgiImage TextModeBait() {
    SgiImage image = MakeSgiImage(4, 3, 3);
    const std::uint16_t bait[] = {0x0D, 0x0A, 0x1A, 0x0A};
    // The values repeat every four samples: 0x0D, 0x0A, 0x1A, 0x0A, then 0x0D again. In text mode,
    // Windows puts a CR before each LF written, folds CR LF to LF when reading, and ends the input
    // at Ctrl-Z, so a stream left in that mode changes or cuts the picture.
    for (std::size_t i = 0; i < image.planes.size(); ++i) image.planes[i] = bait[i % 4];
    return image;
}

TEST(Sgi2PnmOnWindows, StandardStreamsAreBinary) {
    TempDir dir;
    const SgiImage image = TextModeBait();
    const std::string in = dir.Write("bait.rgb", Bytes(image));
    // One direction at a time: here only standard output is a stream under test, and the second
    // run below reads the same file through standard input and writes to a named file. A failure
    // thus points to one stream.
    const ToolRun toStdout = RunSgi2Pnm(dir, {in, "-"});
    EXPECT_EQ(toStdout.status, 0u) << toStdout.err;
    EXPECT_EQ(toStdout.out, ExpectedPnm(image));
    const ToolRun fromStdin = RunSgi2Pnm(dir, {"-", dir.File("from-stdin.ppm")}, in);
    EXPECT_EQ(fromStdin.status, 0u) << fromStdin.err;
    EXPECT_EQ(ReadFile(dir.File("from-stdin.ppm")), ExpectedPnm(image));
}

TEST(Sgi2PnmOnWindows, TakesUtf8NamesFromItsCommandLine) {
    TempDir dir;
    const SgiImage image = Gradient(5, 4, 1);
    // The name mixes two-byte and three-byte UTF-8 sequences with a space, so it also depends on
    // the quoting in RunConverter.
    const std::string in = dir.File("gr\xC3\xA5 \xE6\x97\xA5.rgb");
    {
        // TempDir::Write opens files with fopen, which reads names in the process's code page, so
        // the input is created through the wide call to get exactly this name.
        std::FILE* file = _wfopen(Utf8(in).c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        const std::string bytes = Bytes(image);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // A four-byte UTF-8 sequence becomes a surrogate pair in UTF-16, so this name also covers
    // characters that do not fit in one wchar_t.
    const std::string out = dir.File("\xF0\x9F\x98\x80.pgm");
    const ToolRun run = RunSgi2Pnm(dir, {in, out});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_TRUE(std::filesystem::exists(Utf8(out)));
    const ToolRun missing = RunSgi2Pnm(dir, {dir.File("\xC3\xA9.rgb"), out});
    EXPECT_EQ(missing.status, 1u);
    // The name must come back as the UTF-8 bytes that were passed in. The line ends in CR LF
    // because, unlike picture data, the message goes through a text-mode stream.
    EXPECT_EQ(missing.err, dir.File("\xC3\xA9.rgb") + ": No such file or directory\r\n");
}

TEST(Sgi2PnmOnWindows, ReplacesAnExistingOutKeepingItsAttributes) {
    TempDir dir;
    const SgiImage image = Gradient(6, 3, 3);
    const std::string in = dir.Write("in.rgb", Bytes(image));
    const std::string out = dir.Write("out.ppm", "an older picture");
    // Hidden is the telling attribute. Windows sets the archive bit on newly written files by
    // itself, so finding that one afterwards would prove nothing, and only hidden is checked
    // below.
    ASSERT_TRUE(SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const ToolRun run = RunSgi2Pnm(dir, {in, out});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(ReadFile(out), ExpectedPnm(image));
    EXPECT_TRUE(GetFileAttributesW(Wide(out).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Left(dir), (std::set<std::string>{"in.rgb", "out.ppm"})) << "a temporary file was left";
}

TEST(Sgi2PnmOnWindows, LeavesOutAsItWasWhenTheImageIsCorrupt) {
    TempDir dir;
    std::string truncated = Bytes(Gradient(16, 16, 3));
    // Cutting the encoded file in half gives an input that opens normally and can only fail while
    // it is being decoded.
    truncated.resize(truncated.size() / 2);
    const std::string in = dir.Write("cut.rgb", truncated);
    const std::string out = dir.Write("out.ppm", "keep me");
    const ToolRun run = RunSgi2Pnm(dir, {in, out});
    EXPECT_EQ(run.status, 1u);
    // Only the file name and the colon are compared, which leaves the wording of the decoder's
    // reason free to change.
    EXPECT_NE(run.err.find("cut.rgb: "), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(out), "keep me");
    EXPECT_EQ(Left(dir), (std::set<std::string>{"cut.rgb", "out.ppm"})) << "a temporary file was left";
}

TEST(Sgi2PnmOnWindows, RefusesAReadOnlyOutAndItsInput) {
    TempDir dir;
    const std::string in = dir.Write("in.rgb", Bytes(Gradient(3, 3, 3)));
    const std::string out = dir.Write("locked.ppm", "read only");
    ASSERT_TRUE(SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_READONLY));
    const ToolRun locked = RunSgi2Pnm(dir, {in, out});
    EXPECT_EQ(locked.status, 1u);
    EXPECT_EQ(locked.err, out + ": Permission denied\r\n");
    // The attribute is cleared before the folder goes away, because Windows can refuse to delete a
    // read-only file and TempDir's destructor ignores such errors.
    SetFileAttributesW(Wide(out).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(out), "read only");
    // Both arguments are the same path. The run has to stop before it writes, or it would destroy
    // the picture it is reading.
    const ToolRun same = RunSgi2Pnm(dir, {in, in});
    EXPECT_EQ(same.status, 1u);
    EXPECT_EQ(same.err, "sgi2pnm: '" + in + "' and '" + in + "' are the same file\r\n");
    EXPECT_EQ(Left(dir), (std::set<std::string>{"in.rgb", "locked.ppm"}));
}

// pnm2sgi's files as sgi2pnm reads them back: the PNM it was given, byte for byte.
TEST(Pnm2SgiOnWindows, StandardStreamsAreBinaryAndNamesUtf8) {
    TempDir dir;
    // The PNM built here is both the input and the expected result: each round trip has to return
    // these bytes, so an error in either program or on either stream shows up as a difference.
    const std::string pnm = ExpectedPnm(TextModeBait());
    const std::string in = dir.Write("bait.ppm", pnm);
    // PNM on standard input, SGI to a UTF-8 name; back through sgi2pnm to standard output.
    const std::string sgi = dir.File("gr\xC3\xA5 \xE6\x97\xA5.rgb");
    // The last argument is the file opened as the child's standard input; "-" on the command line
    // tells the program to read it.
    const ToolRun fromStdin = RunPnm2Sgi(dir, {"-", sgi}, in);
    EXPECT_EQ(fromStdin.status, 0u) << fromStdin.err;
    ASSERT_TRUE(std::filesystem::exists(Utf8(sgi)));
    const ToolRun back = RunSgi2Pnm(dir, {sgi, "-"});
    EXPECT_EQ(back.status, 0u) << back.err;
    EXPECT_EQ(back.out, pnm);
    // A UTF-8 name in, SGI to standard output; back through sgi2pnm from standard input.
    const ToolRun toStdout = RunPnm2Sgi(dir, {in, "-"});
    EXPECT_EQ(toStdout.status, 0u) << toStdout.err;
    // Despite its name this holds a path, which is what Write returns. The captured bytes need a
    // file of their own because the next run empties run.out while its standard input is being
    // read.
    const std::string sgiBytes = dir.Write("stdout.rgb", toStdout.out);
    const ToolRun back2 = RunSgi2Pnm(dir, {"-", "-"}, sgiBytes);
    EXPECT_EQ(back2.status, 0u) << back2.err;
    EXPECT_EQ(back2.out, pnm);
}

TEST(Pnm2SgiOnWindows, LeavesOutAsItWasWhenThePnmIsShort) {
    TempDir dir;
    std::string pnm = ExpectedPnm(Gradient(16, 16, 3));
    // 16 x 16 pixels of 3 channels take at least 768 sample bytes, so removing 100 leaves the
    // header whole, and the shortage only shows once the samples are read.
    pnm.resize(pnm.size() - 100);
    const std::string in = dir.Write("cut.ppm", pnm);
    const std::string out = dir.Write("out.rgb", "keep me");
    const ToolRun run = RunPnm2Sgi(dir, {in, out});
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.err.find("cut.ppm"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(out), "keep me");
    EXPECT_EQ(Left(dir), (std::set<std::string>{"cut.ppm", "out.rgb"})) << "a temporary file was left";
}

// ---------------------------------------------------------------------------------------------
// The output module's Windows rules, in this process.

TEST(OutputOnWindows, ANewFileAppearsOnlyWhenFinished) {
    TempDir dir;
    const std::string path = dir.File("new.txt");
    OutputFile out;
    std::string why;
    ASSERT_TRUE(OpenOutput(path.c_str(), &out, &why)) << why;
    EXPECT_TRUE(OutputIsReplaced(out));
    std::fputs("bytes\n", out.Stream);
    // Between OpenOutput and FinishOutput the bytes sit under a temporary name, so nobody can see
    // a half-written file under the final one.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(FinishOutput(&out, &why)) << why;
    // A text-mode stream would have stored "bytes\r\n" here.
    EXPECT_EQ(ReadFile(path), "bytes\n") << "written as bytes, no CR added";
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"new.txt"}));
}

TEST(OutputOnWindows, AFileThatAppearedMeanwhileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("raced.txt");
    OutputFile out;
    std::string why;
    ASSERT_TRUE(OpenOutput(path.c_str(), &out, &why)) << why;
    std::fputs("mine", out.Stream);
    // The path was free when OpenOutput looked and is taken before FinishOutput runs. What was
    // true at opening decides: a file that was not there to be replaced must not be overwritten.
    dir.Write("raced.txt", "theirs");
    EXPECT_FALSE(FinishOutput(&out, &why));
    EXPECT_EQ(why, "File exists");
    EXPECT_EQ(ReadFile(path), "theirs");
    // The failed FinishOutput has to remove its own temporary file, since the test does not call
    // DiscardOutput after it.
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"raced.txt"}));
}

TEST(OutputOnWindows, DiscardingLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.Write("old.txt", "old");
    OutputFile out;
    std::string why;
    ASSERT_TRUE(OpenOutput(path.c_str(), &out, &why)) << why;
    std::fputs("half of the new", out.Stream);
    // The two names are old.txt, still untouched, and the temporary file.
    EXPECT_EQ(FilesIn(dir.Path()).size(), 2u) << "the bytes go to a temporary file beside it";
    DiscardOutput(&out);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"old.txt"}));
}

TEST(OutputOnWindows, DevicesAreWrittenInPlace) {
    OutputFile out;
    std::string why;
    ASSERT_TRUE(OpenOutput("NUL", &out, &why)) << why;
    // A device cannot be swapped for a finished file, so there is no temporary one and the stream
    // writes straight to it.
    EXPECT_FALSE(OutputIsReplaced(out));
    std::fputs("nothing", out.Stream);
    EXPECT_TRUE(FinishOutput(&out, &why)) << why;
    // Only "-" names a descriptor: POSIX's descriptor paths are ordinary paths here.
    EXPECT_EQ(NamedDescriptor("-"), 1);
    EXPECT_EQ(NamedDescriptor("/dev/stdout"), -1);
    EXPECT_EQ(NamedDescriptor("/dev/fd/3"), -1);
}

TEST(OutputOnWindows, AFolderIsRefused) {
    TempDir dir;
    OutputFile out;
    std::string why;
    EXPECT_FALSE(OpenOutput(dir.Path().c_str(), &out, &why));
    EXPECT_EQ(why, "Is a directory");
}

bool UnderWine() {
    // Wine's ntdll exports this function and Windows' own does not. The module is loaded in every
    // process, so asking for its handle loads nothing.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// An interruption ends the process; the handlers remove the temporary file first. The child
// exits 3 to 5 when it could not get that far, or was not ended.
// The child (this program run again) writes into the parent's folder, named in the
// environment it inherits.
void ExpectInterruptionLeavesNoTemporaryFile(void (*interrupt)()) {
    TempDir dir;
    // On Windows a death test starts this program again, and the child runs this function from the
    // top with a TempDir of its own. It finds the variable already set and leaves it alone, so it
    // writes into the parent's folder, which the parent can inspect afterwards.
    if (!std::getenv("SGI2PNM_TEST_FOLDER")) _putenv_s("SGI2PNM_TEST_FOLDER", dir.Path().c_str());
    // Exit 3 means that the output could not be opened, 4 that the folder did not hold exactly the
    // temporary file, 5 that the process outlived the interruption by 20 seconds. Any other status
    // counts as ended by it. The sleep is needed because a console event is handled on another
    // thread. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            const std::string folder = std::getenv("SGI2PNM_TEST_FOLDER");
            const std::string path = folder + "/interrupted.txt";
            RemoveTemporariesOnSignals();
            OutputFile out;
            std::string why;
            if (!OpenOutput(path.c_str(), &out, &why)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
                std::exit(3);
            }
            std::fputs("unfinished", out.Stream);
            std::fflush(out.Stream);
            if (FilesIn(folder).size() != 1) std::exit(4);
            interrupt();
            Sleep(20000);
            std::exit(5);
        },
        [](int status) { return status != 3 && status != 4 && status != 5; }, "");
    // The folder must be quite empty: neither the temporary file nor interrupted.txt may remain.
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{});
    // An empty value removes the variable on Windows, so a later call in this process sets it to
    // its own folder.
    _putenv_s("SGI2PNM_TEST_FOLDER", "");
}

TEST(OutputOnWindows, CtrlCLeavesNoTemporaryFile) {
    if (UnderWine()) GTEST_SKIP() << "Wine delivers no console control event to a program";
    ExpectInterruptionLeavesNoTemporaryFile([] {
        // Console events reach only processes attached to a console, so the child makes one if it
        // has none; the call simply fails when there is one already. Group 0 addresses the
        // processes that share that console.
        AllocConsole();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    });
}


}  // namespace

// Where sgi2pnm's output goes: the caller's descriptors written in place, the refusals' words,
// and no temporary file left behind by a signal. What it makes of each kind of existing path,
// beside cp, is in tests/files with the demo's outputs.
// Where the owner matters, the program runs as nobody through setpriv.
#include "sgi2pnm_fixtures.h"
#include "support/files.h"
#include "support/pnm.h"
#include "support/process.h"
#include "sgi_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A script for /bin/sh, with $0 the converter, $1 the input and $2 the test's folder.
std::vector<std::string> Script(const std::string& script, const std::string& in, const std::string& dir) {
    return {"/bin/sh", "-c", script, SGI2PNM, in, dir};
}

// ---------------------------------------------------------------------------------------------
// The caller's descriptors.

struct Descriptor {
    const char* name;
    const char* script;
    int status;
    const char* err;        // the whole of standard error
    const char* file = nullptr;    // a file of the folder, after the run ...
    const char* before = nullptr;  // ... holding this, then the PNM ...
    const char* after = nullptr;   // ... then this
};

const Descriptor Descriptors[] = {
    // A closed descriptor is an error, not a name that resolves to the program's own files.
    {"closed_stdout", "\"$0\" \"$1\" /dev/stdout >&-", 1, "/dev/stdout: Bad file descriptor\n"},
    {"closed_stdin_and_stdout", "\"$0\" \"$1\" /dev/stdout <&- >&-", 1, "/dev/stdout: Bad file descriptor\n"},
    {"dash_closed", "\"$0\" \"$1\" - >&-", 1, "sgi2pnm: standard output: Bad file descriptor\n"},
    {"fd_3_not_the_callers", "\"$0\" \"$1\" /dev/fd/3", 1, "/dev/fd/3: Bad file descriptor\n"},
    {"proc_fd_3_not_the_callers", "\"$0\" \"$1\" /proc/self/fd/3", 1, "/proc/self/fd/3: Bad file descriptor\n"},
    // Open ones are written where they stand.
    {"stdout_between_lines", "{ echo HEAD; \"$0\" \"$1\" /dev/stdout; echo TAIL; } > \"$2/f\"", 0, "", "f",
     "HEAD\n", "TAIL\n"},
    {"appended_to_a_log", "echo OLD > \"$2/log\"; \"$0\" \"$1\" /dev/stdout >> \"$2/log\"", 0, "", "log", "OLD\n",
     ""},
    {"dash_appended", "echo OLD > \"$2/log\"; \"$0\" \"$1\" - >> \"$2/log\"", 0, "", "log", "OLD\n", ""},
    {"stderr", "\"$0\" \"$1\" /dev/stderr 2> \"$2/f\"", 0, "", "f", "", ""},
    {"dev_fd_5", "\"$0\" \"$1\" /dev/fd/5 5> \"$2/f\"", 0, "", "f", "", ""},
    {"proc_self_fd_5", "echo OLD > \"$2/f\"; \"$0\" \"$1\" /proc/self/fd/5 5>> \"$2/f\"", 0, "", "f", "OLD\n", ""},
    // A deleted file as standard output: there is no path to resolve it to.
    {"stdout_a_deleted_file",
     "exec 3> \"$2/gone\" 4< \"$2/gone\"; rm \"$2/gone\"; \"$0\" \"$1\" /dev/stdout >&3 && cat <&4 > \"$2/f\"", 0, "",
     "f", "", ""},
    // Standard output opened on the input itself would overwrite what is still to be read.
    {"stdout_is_the_input", "\"$0\" \"$1\" - 1<> \"$1\"", 1, "sgi2pnm: standard output: is the input file, not written\n"},
};

void PrintTo(const Descriptor& c, std::ostream* out) {
    *out << c.name;
}

class CallersDescriptors : public testing::TestWithParam<Descriptor> {};

TEST_P(CallersDescriptors, AreWrittenInPlaceAndNeverReplaced) {
    const Descriptor& c = GetParam();
    TempDir dir;
    // nobody writes here; /dev is not nobody's, so a program that renamed over /dev/stdout fails.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const SgiImage image = Gradient(40, 30, 3);
    const std::string in = dir.Path() + "/in.rgb";
    ASSERT_TRUE(WriteSgiFile(in, EncodeSgi(image)));
    ASSERT_EQ(chmod(in.c_str(), 0666), 0);  // for the case that opens it for writing too
    const std::string original = ReadFile(in);

    const ToolRun run = RunTool(AsNobody(Script(c.script, in, dir.Path())));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(in), original) << "the input changed";
    if (c.file) {
        EXPECT_TRUE(ReadFile(dir.Path() + "/" + c.file) == c.before + ExpectedPnm(image) + c.after)
            << ReadFile(dir.Path() + "/" + c.file).substr(0, 40);
    }
    for (const auto& name : FilesIn(dir.Path())) EXPECT_NE(name[0], '.') << name << " left behind";
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, CallersDescriptors, testing::ValuesIn(Descriptors),
                         [](const testing::TestParamInfo<Descriptor>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// An existing output as cp replaces it: tests/files/outputs_test.cpp, beside the demo's outputs.

// The refusals name the file and say why, before anything is decoded.
TEST(Replacing, RefusalsNameTheFile) {
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", EncodeSgi(Gradient(3, 3, 3))));
    fs::create_symlink("missing.ppm", dir.Path() + "/dangling.ppm");
    fs::create_symlink("b.ppm", dir.Path() + "/a.ppm");
    fs::create_symlink("a.ppm", dir.Path() + "/b.ppm");
    for (const auto& [out, err] : {std::pair<std::string, std::string>{"dangling.ppm", "not writing through a dangling symbolic link"},
                                   {"a.ppm", "Too many levels of symbolic links"}}) {
        const ToolRun run = RunTool({SGI2PNM, dir.Path() + "/in.rgb", dir.Path() + "/" + out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, dir.Path() + "/" + out + ": " + err + "\n");
    }
    EXPECT_FALSE(fs::exists(dir.Path() + "/missing.ppm"));
}

// ---------------------------------------------------------------------------------------------
// Signals.

// Waits until the folder holds a name other than those given; false after a minute.
bool WaitForNewName(const std::string& folder, const std::set<std::string>& known) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        if (FilesIn(folder) != known) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(Signals, EndingTheConversionLeaveNoTemporaryFile) {
    TempDir dir;
    // A picture of 768 MiB as PPM.
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", BuildSharedRowRleFile(65535, 4096, 3, 0x5A)));
    for (int signal : {SIGUSR1, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = Spawn({SGI2PNM, dir.Path() + "/in.rgb", dir.Path() + "/out.ppm"});
        const bool began = WaitForNewName(dir.Path(), {"in.rgb"});
        kill(pid, signal);
        const int status = WaitFor(pid, 120s);
        EXPECT_TRUE(began);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"in.rgb"});
    }
}

TEST(Signals, FileSizeLimitLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", BuildSharedRowRleFile(3000, 100, 3, 0x5A)));
    WriteFile(dir.Path() + "/out.ppm", "an older picture");
    // SIGXFSZ as the shell leaves it: it ends the program at the limit.
    const ToolRun run = RunTool(Script("ulimit -f 64; exec \"$0\" \"$1\" \"$2/out.ppm\"", dir.Path() + "/in.rgb", dir.Path()));
    EXPECT_EQ(run.signal, SIGXFSZ) << run.status << " " << run.err;
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"in.rgb", "out.ppm"}));
    EXPECT_EQ(ReadFile(dir.Path() + "/out.ppm"), "an older picture");
}

// Under nohup, or a shell's trap '', a hang-up is not the program's end.
TEST(Signals, IgnoredByTheCallerStayIgnored) {
    TempDir dir;
    ASSERT_TRUE(WriteSgiFile(dir.Path() + "/in.rgb", BuildSharedRowRleFile(65535, 1024, 3, 0x5A)));
    const pid_t pid = Spawn(Script("trap '' HUP INT USR1; exec \"$0\" \"$1\" \"$2/out.ppm\"",
                                   dir.Path() + "/in.rgb", dir.Path()));
    const bool began = WaitForNewName(dir.Path(), {"in.rgb"});
    for (int signal : {SIGHUP, SIGINT, SIGUSR1}) kill(pid, signal);
    const int status = WaitFor(pid, 300s);
    EXPECT_TRUE(began);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(fs::file_size(dir.Path() + "/out.ppm"), std::string("P6\n65535 1024\n255\n").size() + 65535ull * 1024 * 3);
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"in.rgb", "out.ppm"}));
}

}  // namespace

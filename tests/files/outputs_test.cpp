// Every file the programs write, on every kind of path: sgi2pnm's OUT, the demo's --screenshot,
// --json, --trace and --validate --update. Each output on each path is set beside what `cp`
// does with the same path; the caller's descriptors, FIFOs and devices are written in place; a
// full disk keeps the old file. Devices and full disks are made in a private mount namespace
// (a tmpfs of our own on /dev), never on the machine's own. Where the owner matters, the program
// runs as nobody through setpriv.
#include "sgi_writer.h"
#include "support/files.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Command = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The outputs.

Command Engine(Command args) {
    Command argv = {ENGINE_EXECUTABLE, "--offscreen", "--texture", REFLECT_TEXTURE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool StartsWith(const std::string& s, const std::string& start) {
    return s.compare(0, start.size(), start) == 0;
}

struct Output {
    const char* name;
    const char* outName;  // OUT's name in its folder, when the program decides it
    // What writes OUT; `in` is an SGI image.
    std::function<Command(const std::string& in, const std::string& out)> command;
    std::function<bool(const std::string& bytes)> wrote;  // what a written OUT holds
};

void PrintTo(const Output& o, std::ostream* out) {
    *out << o.name;
}

const Output Outputs[] = {
    {"sgi2pnm", nullptr, [](const std::string& in, const std::string& out) { return Command{SGI2PNM, in, out}; },
     [](const std::string& b) { return b == "P6\n4 3\n255\n" + std::string(36, '\x40'); }},
    {"screenshot", nullptr,
     [](const std::string&, const std::string& out) { return Engine({"--size", "8x8", "--screenshot", out}); },
     [](const std::string& b) { return StartsWith(b, "\x89PNG\r\n\x1a\n"); }},
    {"json", nullptr,
     [](const std::string&, const std::string& out) {
         return Engine({"--size", "8x8", "--benchmark", "--seconds", "0.001", "--json", out});
     },
     [](const std::string& b) { return StartsWith(b, "{\n") && b.find("\"score\"") != std::string::npos; }},
    {"trace", nullptr,
     [](const std::string&, const std::string& out) { return Engine({"--size", "8x8", "--trace", out}); },
     [](const std::string& b) { return b.size() > 1000 && b.ends_with("# end of frame 1\n"); }},
    // The first reference it writes.
    {"validate_update", "v6-solid.png",
     [](const std::string&, const std::string& out) {
         return Engine({"--validate", "--update", fs::path(out).parent_path().string()});
     },
     [](const std::string& b) { return StartsWith(b, "\x89PNG\r\n\x1a\n"); }},
};

// A 4 x 3 SGI image of one grey value: its PNM is known.
std::string WriteInput(const std::string& path) {
    SgiImage image = MakeSgiImage(4, 3, 3);
    std::fill(image.planes.begin(), image.planes.end(), std::uint16_t(0x40));
    EXPECT_TRUE(WriteSgiFile(path, EncodeSgi(image)));
    chmod(path.c_str(), 0644);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Paths that exist or not, set beside cp.

constexpr char kLongName[] =
    "a-name-of-two-hundred-and-fifty-five-bytes---"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.out";
static_assert(sizeof kLongName - 1 == 255);

struct Kind {
    const char* name;
    bool asNobody;     // run as nobody, else as root
    bool ownName;      // OUT needs a name of its own (an output that names its file cannot)
    bool lockedFolder;  // OUT's folder takes no new file from the one who runs, or is missing
    // Makes the folder's files; returns OUT, whose name is `name` unless ownName.
    std::function<std::string(const std::string& dir, const std::string& name)> make;
};

void PrintTo(const Kind& k, std::ostream* out) {
    *out << k.name;
}

std::string MakeFile(const std::string& path, mode_t mode, bool nobodys) {
    WriteFile(path, "an older file");
    if (nobodys && chown(path.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << path;
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "chmod " << path;
    return path;
}

std::string MakeFolder(const std::string& path, mode_t mode) {
    fs::create_directory(path);
    chmod(path.c_str(), mode);
    return path;
}

const Kind Kinds[] = {
    {"new_file", false, false, false, [](const std::string& d, const std::string& n) { return d + "/" + n; }},
    {"new_file_of_the_longest_name", false, true, false,
     [](const std::string& d, const std::string&) { return d + "/" + kLongName; }},
    {"file_of_the_longest_name", false, true, false,
     [](const std::string& d, const std::string&) { return MakeFile(d + "/" + kLongName, 0644, false); }},
    {"nobodys_file_by_root", false, false, false,
     [](const std::string& d, const std::string& n) { return MakeFile(d + "/" + n, 0644, true); }},
    {"nobodys_read_only_file_by_root", false, false, false,
     [](const std::string& d, const std::string& n) { return MakeFile(d + "/" + n, 0444, true); }},
    {"setuid_file_by_root", false, false, false,
     [](const std::string& d, const std::string& n) { return MakeFile(d + "/" + n, 04755, true); }},
    {"one_of_two_hard_links", false, false, false,
     [](const std::string& d, const std::string& n) {
         MakeFile(d + "/" + n, 0644, false);
         fs::create_hard_link(d + "/" + n, d + "/other");
         return d + "/" + n;
     }},
    {"symbolic_link_to_a_file", false, false, false,
     [](const std::string& d, const std::string& n) {
         MakeFile(d + "/target", 0640, false);
         fs::create_symlink("target", d + "/" + n);
         return d + "/" + n;
     }},
    {"dangling_symbolic_link", false, false, false,
     [](const std::string& d, const std::string& n) {
         fs::create_symlink("missing", d + "/" + n);
         return d + "/" + n;
     }},
    {"symbolic_link_loop", false, false, false,
     [](const std::string& d, const std::string& n) {
         fs::create_symlink(n, d + "/loop");
         fs::create_symlink("loop", d + "/" + n);
         return d + "/" + n;
     }},
    {"read_only_file", true, false, false,
     [](const std::string& d, const std::string& n) { return MakeFile(d + "/" + n, 0444, true); }},
    {"writable_file_in_a_folder_nobody_may_write", true, false, true,
     [](const std::string& d, const std::string& n) {
         chmod(d.c_str(), 0755);
         return MakeFile(d + "/" + n, 0666, false);
     }},
    {"new_file_in_a_folder_nobody_may_write", true, false, true,
     [](const std::string& d, const std::string& n) {
         chmod(d.c_str(), 0755);
         return d + "/" + n;
     }},
    {"file_in_a_missing_folder", false, false, true,
     [](const std::string& d, const std::string& n) { return d + "/missing/" + n; }},
};

// What a file is: everything cp and > keep, and whether it is still the same inode.
struct FileIs {
    bool exists = false, link = false, sameInode = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    bool operator==(const FileIs&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileIs& f) {
    return out << (f.exists ? "" : "missing ") << (f.link ? "link " : "") << (f.sameInode ? "same inode " : "")
               << "uid " << f.uid << " gid " << f.gid << " mode " << std::oct << f.mode << std::dec << " links "
               << f.links;
}

FileIs Describe(const std::string& path, ino_t before) {
    FileIs is;
    struct stat info;
    is.link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (stat(path.c_str(), &info) != 0) return is;
    is.exists = true;
    is.sameInode = info.st_ino == before;
    is.uid = info.st_uid;
    is.gid = info.st_gid;
    is.mode = info.st_mode & 07777;
    is.links = info.st_nlink;
    return is;
}

// Every name under `folder`, with those of its subfolders.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

struct Outcome {
    int status;
    FileIs out;
    std::string content;
    std::set<std::string> tree;
    std::string err;
};

// One run of what `command` makes (its last argument writing OUT) on a fresh folder of the kind.
Outcome RunOn(const Kind& k, const char* outName, const std::function<Command(const std::string& dir,
                                                                              const std::string& out)>& command) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string work = MakeFolder(dir.Path() + "/work", 0777);
    const std::string tmp = MakeFolder(dir.Path() + "/tmp", 01777);
    const std::string out = k.make(work, outName);
    struct stat info;
    const ino_t before = stat(out.c_str(), &info) == 0 ? info.st_ino : 0;
    Command argv = {"env", "TMPDIR=" + tmp, "MESA_SHADER_CACHE_DISABLE=true"};
    for (const std::string& arg : command(dir.Path(), out)) argv.push_back(arg);
    const ToolRun run = RunTool(k.asNobody ? AsNobody(argv) : argv);
    Outcome outcome{run.status, Describe(out, before), ReadFile(out), Tree(dir.Path()), run.err};
    outcome.tree.erase("in.rgb");
    outcome.tree.erase("in");
    return outcome;
}

class OutputOnAPath : public testing::TestWithParam<std::tuple<Output, Kind>> {};

TEST_P(OutputOnAPath, IsWhatCpMakesOfIt) {
    const auto& [o, k] = GetParam();
    if (!IsRoot()) GTEST_SKIP() << "needs root to give files to nobody";
    if (o.outName && k.ownName) GTEST_SKIP() << o.name << " names its own file";
    if (o.outName && k.lockedFolder) GTEST_SKIP() << o.name << " writes more new files into the folder, or makes it";
    const char* outName = o.outName ? o.outName : "out";
    const Outcome cp = RunOn(k, outName, [&](const std::string& dir, const std::string& out) {
        WriteFile(dir + "/in", "new bytes");
        chmod((dir + "/in").c_str(), 0666);  // so that a new copy gets 0666 less the umask, as > does
        return Command{"cp", dir + "/in", out};
    });
    Outcome ours = RunOn(k, outName, [&](const std::string& dir, const std::string& out) {
        return o.command(WriteInput(dir + "/in.rgb"), out);
    });
    if (o.outName) {
        // The other references it writes beside the one compared.
        std::erase_if(ours.tree, [&](const std::string& name) {
            return !cp.tree.count(name) && name.ends_with(".png") && fs::path(name).filename().string()[0] != '.';
        });
    }
    EXPECT_EQ(ours.status != 0, cp.status != 0) << "cp: " << cp.err << o.name << ": " << ours.err;
    EXPECT_EQ(ours.out, cp.out);
    EXPECT_EQ(ours.tree, cp.tree);  // no temporary file left, here or in $TMPDIR
    if (ours.status != 0) {
        EXPECT_EQ(std::count(ours.err.begin(), ours.err.end(), '\n'), 1) << ours.err;
        EXPECT_TRUE(ours.content == cp.content) << "the old file changed";
    } else {
        EXPECT_TRUE(o.wrote(ours.content)) << ours.content.substr(0, 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOnAPath, testing::Combine(testing::ValuesIn(Outputs), testing::ValuesIn(Kinds)),
                         [](const testing::TestParamInfo<std::tuple<Output, Kind>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Written in place: the caller's descriptors and FIFOs.

struct InPlace {
    const char* name;
    const char* out;  // OUT, or null for a FIFO in the test's folder ($O)
    // A script for /bin/sh, with $CMD the output's command, $O its OUT and $F a file of the test.
    const char* script;
    int status;
    const char* err = nullptr;  // what standard error holds, when it matters
    const char* before = "";    // $F holds this, the output's bytes, then `after`
    const char* after = "";
};

void PrintTo(const InPlace& c, std::ostream* out) {
    *out << c.name;
}

const InPlace InPlaces[] = {
    {"dash_appended", "-", "echo OLD > \"$F\"; eval \"$CMD\" >> \"$F\"", 0, nullptr, "OLD\n"},
    {"stdout_between_lines", "/dev/stdout", "{ echo HEAD; eval \"$CMD\"; echo TAIL; } > \"$F\"", 0, nullptr, "HEAD\n",
     "TAIL\n"},
    {"dev_fd_5", "/dev/fd/5", "eval \"$CMD\" 5> \"$F\"", 0},
    // A closed descriptor is an error, not a name that resolves to the program's own files.
    {"closed_stdout", "/dev/stdout", "eval \"$CMD\" >&-", 1, "Bad file descriptor"},
    {"fd_not_the_callers", "/dev/fd/7", "eval \"$CMD\"", 1, "Bad file descriptor"},
    // The shell holds the FIFO open (for reading and writing, which never waits) until the program
    // is done and cat has it open too, so that a reader is there before the program comes and
    // cat sees the end after it.
    {"fifo_with_a_reader", nullptr,
     "mkfifo \"$O\" && exec 3<>\"$O\" && { cat \"$O\" > \"$F\" 3<&- & r=$!; eval \"$CMD\" 3<&-; s=$?; n=0; "
     "until ls -l /proc/$r/fd 2>/dev/null | grep -q \"$O\" || [ $((n += 1)) -gt 6000 ]; do sleep 0.01; done; "
     "exec 3<&-; wait; exit $s; }",
     0},
    {"fifo_without_a_reader", nullptr, "mkfifo \"$O\" && eval \"timeout 60 $CMD\"", 1, "a FIFO that nobody reads"},
};

// The words in double quotes, for a shell to expand ${D} in them.
std::string Quoted(const Command& argv) {
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "\"" : " \"") + a + "\"";
    return line;
}

class OutputInPlace : public testing::TestWithParam<std::tuple<Output, InPlace>> {};

TEST_P(OutputInPlace, IsWrittenWhereItStands) {
    const auto& [o, c] = GetParam();
    if (o.outName && c.out) GTEST_SKIP() << o.name << " names its own file";
    TempDir dir;
    const std::string in = WriteInput(dir.Path() + "/in.rgb");
    const std::string folder = dir.Path() + "/d";
    fs::create_directory(folder);
    const std::string fifo = folder + "/" + (o.outName ? o.outName : "out");
    const ToolRun run = RunTool({"/bin/sh", "-c", c.script},
                                {.env = {{"CMD", Quoted(o.command(in, c.out ? c.out : fifo))},
                                         {"O", fifo},
                                         {"F", dir.Path() + "/f"}}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err) {
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    if (c.status == 0) {
        const std::string f = ReadFile(dir.Path() + "/f");
        const std::size_t before = std::strlen(c.before), after = std::strlen(c.after);
        ASSERT_GE(f.size(), before + after) << f;
        EXPECT_TRUE(StartsWith(f, c.before) && f.ends_with(c.after)) << f.substr(0, 60);
        EXPECT_TRUE(o.wrote(f.substr(before, f.size() - before - after))) << f.substr(0, 60);
    }
    for (const auto& name : FilesIn(folder)) EXPECT_NE(name[0], '.') << name << " left behind";
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputInPlace, testing::Combine(testing::ValuesIn(Outputs), testing::ValuesIn(InPlaces)),
                         [](const testing::TestParamInfo<std::tuple<Output, InPlace>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Devices and full disks, in a mount namespace of the test's own.

// Runs `script` in a private mount namespace, where /dev is a tmpfs holding null, zero and full
// and the links to the standard streams; $1 is the test's folder. Empty when no namespace can be
// made here (not root, or no unshare).
std::optional<ToolRun> InPrivateMounts(const std::string& script, const std::string& dir) {
    static const bool works = RunTool({"unshare", "-m", "--propagation", "private", "true"}).status == 0;
    if (!works) return std::nullopt;
    const std::string setUp =
        "set -u; mount -t tmpfs -o mode=755 quillworks-test-dev /dev || exit 97; "
        "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/full c 1 7 && "
        "ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd/2 /dev/stderr "
        "|| exit 97; ";
    return RunTool({"unshare", "-m", "--propagation", "private", "/bin/sh", "-c", setUp + script, "sh", dir});
}

class OutputOnADevice : public testing::TestWithParam<Output> {};

TEST_P(OutputOnADevice, IsWrittenInPlaceAndTheDeviceStays) {
    const Output& o = GetParam();
    TempDir dir;
    const std::string in = WriteInput(dir.Path() + "/in.rgb");
    // For an output that names its file, the device is made under that name in a tmpfs folder.
    std::string script = "mkdir -p \"$1/d\" && mount -t tmpfs quillworks-test-refs \"$1/d\" || exit 97; ";
    std::string zero = "/dev/zero", full = "/dev/full";
    if (o.outName) {
        zero = dir.Path() + "/d/" + o.outName;
        full = zero;
    }
    const auto run = [&](const std::string& device, int major, int minor) {
        std::string s = script;
        if (o.outName) s += "mknod \"" + device + "\" c " + std::to_string(major) + " " + std::to_string(minor) + "; ";
        s += Quoted(o.command(in, device)) + " >/dev/null 2>\"$1/err\"; echo status $?; ";
        s += "test -c /dev/zero && test -c /dev/full && test -L /dev/stdout && test -c '" + device + "' && echo kept";
        return InPrivateMounts(s, dir.Path());
    };
    const auto zeroRun = run(zero, 1, 5);
    if (!zeroRun) GTEST_SKIP() << "no private mount namespace here (needs root and unshare)";
    ASSERT_NE(zeroRun->status, 97) << zeroRun->err;
    EXPECT_EQ(zeroRun->out, "status 0\nkept\n") << ReadFile(dir.Path() + "/err");
    const auto fullRun = run(full, 1, 7);
    EXPECT_EQ(fullRun->out, "status 1\nkept\n");
    EXPECT_NE(ReadFile(dir.Path() + "/err").find(": No space left on device"), std::string::npos)
        << ReadFile(dir.Path() + "/err");
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOnADevice, testing::ValuesIn(Outputs),
                         [](const testing::TestParamInfo<Output>& info) { return info.param.name; });

class OutputOnAFullDisk : public testing::TestWithParam<Output> {};

TEST_P(OutputOnAFullDisk, KeepsTheOldFileAndLeavesNoOther) {
    const Output& o = GetParam();
    TempDir dir;
    const std::string in = WriteInput(dir.Path() + "/in.rgb");
    const std::string disk = dir.Path() + "/disk";
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "an existing file" : "a new file");
        const std::string out = disk + "/" + (o.outName ? o.outName : "out");
        std::string script = "mkdir -p \"$1/disk\" && mount -t tmpfs -o size=256k quillworks-test-disk \"$1/disk\" || exit 97; ";
        if (existing) script += "echo old > '" + out + "'; ";
        script += "dd if=/dev/zero of=\"$1/disk/filler\" bs=4096 2>/dev/null; ";
        script += Quoted(o.command(in, out)) + " >/dev/null 2>\"$1/err\"; echo status $?; ";
        script += "ls -A \"$1/disk\"; cat '" + out + "' 2>/dev/null";
        const auto run = InPrivateMounts(script, dir.Path());
        if (!run) GTEST_SKIP() << "no private mount namespace here (needs root and unshare)";
        ASSERT_NE(run->status, 97) << run->err;
        const std::string name = o.outName ? o.outName : "out";
        EXPECT_EQ(run->out, existing ? "status 1\nfiller\n" + name + "\nold\n" : "status 1\nfiller\n")
            << ReadFile(dir.Path() + "/err");
        EXPECT_NE(ReadFile(dir.Path() + "/err").find("No space left on device"), std::string::npos)
            << ReadFile(dir.Path() + "/err");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputOnAFullDisk, testing::ValuesIn(Outputs),
                         [](const testing::TestParamInfo<Output>& info) { return info.param.name; });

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

// The trace ends at a frame boundary, complete to that frame, and the run as the signal ends it.
// Offscreen frames come one after the other; a stopped window waits for events between them.
TEST(Signals, EndATracedRunAtAFrameBoundary) {
    for (const bool window : {false, true})
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (window ? " in a stopped window" : " offscreen"));
        TempDir dir;
        const std::string trace = dir.Path() + "/calls.txt";
        WriteFile(trace, "an older trace");
        const Command command =
            window ? Command{ENGINE_EXECUTABLE, "--texture", REFLECT_TEXTURE, "--size", "64x64", "--stopped", "--trace", trace}
                   : Engine({"--size", "64x64", "--seconds", "120", "--trace", trace});
        const pid_t pid = Spawn(command, {.stdoutPath = "/dev/null"});
        EXPECT_TRUE(WaitForNewName(dir.Path(), {"calls.txt"}));  // the temporary file: it has begun
        std::this_thread::sleep_for(1500ms);
        kill(pid, signal);
        const int status = WaitFor(pid, 60s);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"calls.txt"});
        const std::string text = ReadFile(trace);
        const std::size_t last = text.rfind("# end of frame ", text.size() - 2);
        ASSERT_NE(last, std::string::npos) << text.substr(0, 60);
        EXPECT_TRUE(text.ends_with("\n"));
        const long frames = std::atol(text.c_str() + last + 15);
        long marks = 0;
        for (std::size_t at = 0; (at = text.find("# end of frame ", at)) != std::string::npos; ++at) ++marks;
        EXPECT_GE(frames, 1);
        EXPECT_EQ(marks, frames);
    }
}

TEST(Signals, LeaveNoTemporaryFileAndTheOldOneAsItWas) {
    TempDir dir;
    const std::string shot = dir.Path() + "/shot.png";
    WriteFile(shot, "an older picture");
    const pid_t pid = Spawn(Engine({"--size", "64x64", "--seconds", "120", "--screenshot", shot}),
                            {.stdoutPath = "/dev/null"});
    EXPECT_TRUE(WaitForNewName(dir.Path(), {"shot.png"}));
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGTERM);
    const int status = WaitFor(pid, 60s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"shot.png"});
    EXPECT_EQ(ReadFile(shot), "an older picture");
}

// ---------------------------------------------------------------------------------------------
// Checked before the work starts.

TEST(BeforeTheWork, AnOutputThatCannotBeWrittenEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        Command args;
        std::string err;
    };
    const Case cases[] = {
        {"json", {"--benchmark", "--seconds", "5", "--json", "/nonexistent/x.json"},
         "engine: /nonexistent/x.json: cannot write the benchmark's JSON: No such file or directory\n"},
        {"screenshot", {"--seconds", "100", "--screenshot", "/nonexistent/x.png"},
         "engine: /nonexistent/x.png: cannot write the screenshot: No such file or directory\n"},
        {"trace", {"--seconds", "100", "--trace", "/nonexistent/x.txt"},
         "engine: /nonexistent/x.txt: cannot write the trace: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = RunTool(Engine(c.args));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

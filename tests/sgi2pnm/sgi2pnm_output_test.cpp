// Where sgi2pnm's output goes: the caller's descriptors written in place, an existing file kept as
// the file it is (beside what cp does to it), and no temporary file left behind by a signal.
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool IsRoot() {
    return geteuid() == 0;
}

// sgi2pnm where nobody may run it. The build tree may sit in a folder only its owner enters (a
// clone in /root or in mktemp -d), so nobody runs a copy in a folder of its own, beside the
// build tree's libraries it loads (a shared build's), which LD_LIBRARY_PATH finds there, and
// beside the tree's files the test environment names (a sanitizer build's preload and
// suppressions).
class NobodysConverter {
public:
    NobodysConverter() {
        chmod(dir_.Path().c_str(), 0755);
        fs::copy_file(SGI2PNM, program_);
        const ToolRun ldd = RunTool({"ldd", SGI2PNM});
        std::istringstream lines(ldd.out);
        bool libraries = false;
        for (std::string line; std::getline(lines, line);) {
            // "\tlibquillworks_readtex.so.1 => /.../libquillworks_readtex.so.1 (0x...)"
            const size_t start = line.find_first_not_of(" \t"), arrow = line.find(" => "),
                         at = line.find(BUILD_TREE "/");
            if (arrow == std::string::npos || at == std::string::npos) continue;
            fs::copy_file(line.substr(at, line.find(" (", at) - at),
                          dir_.File(line.substr(start, arrow - start)));
            libraries = true;
        }
        if (libraries) env_.push_back("LD_LIBRARY_PATH=" + dir_.Path());
        for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                                 "TSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            if (!value) continue;
            const std::string copied = CopyTreeFiles(value);
            if (copied != value) env_.push_back(std::string(name) + "=" + copied);
        }
    }
    // argv run by `privileges` (setpriv and its options), with the copy in place of SGI2PNM.
    // The environment is set first, so that no program nobody runs sees the tree's paths.
    std::vector<std::string> Command(const std::vector<std::string>& privileges,
                                     const std::vector<std::string>& argv) const {
        std::vector<std::string> full;
        if (!env_.empty()) full.push_back("env");
        full.insert(full.end(), env_.begin(), env_.end());
        full.insert(full.end(), privileges.begin(), privileges.end());
        for (const std::string& arg : argv) full.push_back(arg == SGI2PNM ? program_ : arg);
        return full;
    }

private:
    // `value` with each path into the source or build tree replaced by a copy in the folder.
    std::string CopyTreeFiles(std::string value) const {
        for (const char* tree : {BUILD_TREE "/", SOURCE_TREE "/"}) {
            for (size_t at; (at = value.find(tree)) != std::string::npos;) {
                const size_t end = std::min(value.find_first_of(": \t", at), value.size());
                const std::string path = value.substr(at, end - at);
                const std::string copy = dir_.File(fs::path(path).filename().string());
                if (!fs::exists(copy)) fs::copy_file(path, copy);
                value = value.substr(0, at) + copy + value.substr(end);
            }
        }
        return value;
    }

    TempDir dir_{"sgi2pnm-for-nobody"};
    std::string program_ = dir_.File("sgi2pnm");
    std::vector<std::string> env_;
};

// The command line run as nobody (when the tests run as root, else as they run).
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    if (!IsRoot()) return argv;
    static const NobodysConverter converter;
    return converter.Command({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"},
                             argv);
}

// A script for /bin/sh, with $0 the converter, $1 the input and $2 the test's folder.
std::vector<std::string> Script(const std::string& script, const std::string& in, const std::string& dir) {
    return {"/bin/sh", "-c", script, SGI2PNM, in, dir};
}

// Every name under `folder`, with those of its subfolders.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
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
// An existing output, replaced as cp replaces it.

constexpr char kLongName[] =
    "a-name-of-two-hundred-and-fifty-bytes--"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.ppm";
static_assert(sizeof kLongName - 1 == 250);

struct Existing {
    const char* name;
    bool asNobody;                                        // run as nobody, else as root
    std::function<std::string(const std::string&)> make;  // makes the folder's files, returns OUT
};

void PrintTo(const Existing& c, std::ostream* out) {
    *out << c.name;
}

std::string MakeFile(const std::string& path, mode_t mode, bool nobodys) {
    WriteFile(path, "an older picture");
    if (nobodys && chown(path.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown " << path;
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "chmod " << path;
    return path;
}

std::string MakeFolder(const std::string& path, mode_t mode) {
    fs::create_directory(path);
    chmod(path.c_str(), mode);
    return path;
}

const Existing Cases[] = {
    {"new_file", false, [](const std::string& d) { return d + "/out.ppm"; }},
    {"new_file_of_a_long_name", false, [](const std::string& d) { return d + "/" + kLongName; }},
    {"file_of_a_long_name", false, [](const std::string& d) { return MakeFile(d + "/" + kLongName, 0644, false); }},
    {"nobodys_file_by_root", false, [](const std::string& d) { return MakeFile(d + "/out.ppm", 0644, true); }},
    {"nobodys_setuid_file_by_root", false, [](const std::string& d) { return MakeFile(d + "/out.ppm", 04755, true); }},
    {"group_writable_file", false, [](const std::string& d) { return MakeFile(d + "/out.ppm", 0660, true); }},
    {"one_of_two_hard_links", false,
     [](const std::string& d) {
         MakeFile(d + "/out.ppm", 0644, false);
         fs::create_hard_link(d + "/out.ppm", d + "/other.ppm");
         return d + "/out.ppm";
     }},
    {"symbolic_link_to_a_file", false,
     [](const std::string& d) {
         MakeFile(d + "/target.ppm", 0640, false);
         fs::create_symlink("target.ppm", d + "/out.ppm");
         return d + "/out.ppm";
     }},
    {"dangling_symbolic_link", false,
     [](const std::string& d) {
         fs::create_symlink("missing.ppm", d + "/out.ppm");
         return d + "/out.ppm";
     }},
    {"symbolic_link_loop", false,
     [](const std::string& d) {
         fs::create_symlink("b.ppm", d + "/a.ppm");
         fs::create_symlink("a.ppm", d + "/b.ppm");
         return d + "/a.ppm";
     }},
    {"read_only_file", true, [](const std::string& d) { return MakeFile(d + "/out.ppm", 0444, true); }},
    {"writable_file_in_a_folder_nobody_may_write", true,
     [](const std::string& d) { return MakeFile(MakeFolder(d + "/locked", 0755) + "/out.ppm", 0666, false); }},
    {"writable_file_in_a_sticky_folder", true,
     [](const std::string& d) { return MakeFile(MakeFolder(d + "/sticky", 01777) + "/out.ppm", 0666, false); }},
    {"new_file_in_a_folder_nobody_may_write", true,
     [](const std::string& d) { return MakeFolder(d + "/locked", 0755) + "/out.ppm"; }},
};

// What a file is: everything cp and > keep, and whether it is still the same inode.
struct FileIs {
    bool exists = false, link = false, sameInode = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    std::string content;
    bool operator==(const FileIs&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileIs& f) {
    return out << (f.exists ? "" : "missing ") << (f.link ? "link " : "") << (f.sameInode ? "same inode " : "")
               << "uid " << f.uid << " gid " << f.gid << " mode " << std::oct << f.mode << std::dec << " links "
               << f.links << " " << f.content.size() << " bytes";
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
    is.content = ReadFile(path);
    return is;
}

struct Outcome {
    int status;
    FileIs out;
    std::set<std::string> tree;
    std::string err;
};

// One run of `argv` (whose last argument is OUT) on a fresh folder of the case.
Outcome RunOn(const Existing& c, const std::function<std::vector<std::string>(const std::string& dir,
                                                                              const std::string& out)>& command) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string work = MakeFolder(dir.Path() + "/work", 0777);
    const std::string tmp = MakeFolder(dir.Path() + "/tmp", 01777);
    const std::string out = c.make(work);
    struct stat info;
    const ino_t before = stat(out.c_str(), &info) == 0 ? info.st_ino : 0;
    std::vector<std::string> argv = {"env", "TMPDIR=" + tmp};
    for (const std::string& arg : command(dir.Path(), out)) argv.push_back(arg);
    const ToolRun run = RunTool(c.asNobody ? AsNobody(argv) : argv);
    Outcome outcome{run.status, Describe(out, before), Tree(dir.Path()), run.err};
    outcome.tree.erase("in.rgb");
    outcome.tree.erase("in.ppm");
    return outcome;
}

class Replacing : public testing::TestWithParam<Existing> {};

TEST_P(Replacing, KeepsWhatTheFileIsAsCpDoes) {
    const Existing& c = GetParam();
    if (!IsRoot()) GTEST_SKIP() << "needs root to give files to nobody";
    const SgiImage image = Gradient(30, 20, 3);
    const std::string pnm = ExpectedPnm(image);
    const Outcome cp = RunOn(c, [&](const std::string& dir, const std::string& out) {
        WriteFile(dir + "/in.ppm", pnm);
        chmod((dir + "/in.ppm").c_str(), 0666);  // so that a new copy gets 0666 less the umask, as > does
        return std::vector<std::string>{"cp", dir + "/in.ppm", out};
    });
    const Outcome ours = RunOn(c, [&](const std::string& dir, const std::string& out) {
        EXPECT_TRUE(WriteSgiFile(dir + "/in.rgb", EncodeSgi(image)));
        chmod((dir + "/in.rgb").c_str(), 0644);
        return std::vector<std::string>{SGI2PNM, dir + "/in.rgb", out};
    });
    EXPECT_EQ(ours.status != 0, cp.status != 0) << "cp: " << cp.err << "sgi2pnm: " << ours.err;
    EXPECT_EQ(ours.out, cp.out);
    EXPECT_EQ(ours.tree, cp.tree);  // no temporary file left, here or in $TMPDIR
    if (ours.status != 0) {
        EXPECT_EQ(std::count(ours.err.begin(), ours.err.end(), '\n'), 1) << ours.err;
    }
    if (cp.status == 0) {
        EXPECT_TRUE(ours.out.content == pnm);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Replacing, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Existing>& info) { return info.param.name; });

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

/*
 * Starts external programs in a controlled environment and collects their status, output and
 * memory use. Spawn forks, sets up the child and replaces it with the program; RunTool wraps it
 * with captured streams and a blocking wait, while WaitFor and Stop serve callers that keep a
 * program running. AsNobody rewrites a command so that root's tests can run it without privileges,
 * using copies that the other user can reach.
 */
#include "support/process.h"

#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::vector<std::string> Environment(const ToolOptions& options) {
    std::vector<std::string> entries;
    if (options.inheritEnv) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            // Variables that options.env sets are left out here and added below, so no name
            // appears twice with two values.
            if (!options.env.count(key) &&
                std::find(options.unsetEnv.begin(), options.unsetEnv.end(), key) == options.unsetEnv.end())
                entries.push_back(entry);
        }
    }
    for (const auto& [key, value] : options.env) entries.push_back(key + "=" + value);
    return entries;
}

// In the child: only calls that are safe between fork and exec.
bool Redirect(const std::string& path, int flags, int fd) {
    // An empty path leaves the descriptor as the parent had it.
    if (path.empty()) return true;
    const int opened = open(path.c_str(), flags, 0644);
    // open can return fd itself when that descriptor was closed; closing it then would undo the
    // redirection.
    return opened >= 0 && dup2(opened, fd) >= 0 && (opened == fd || close(opened) == 0);
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const ToolOptions& options) {
    // All strings and arrays are built before the fork: in the child, allocating could wait
    // forever on a lock that another thread held. The pointers stay valid because argv and
    // envStrings are not changed afterwards.
    const std::vector<std::string> envStrings = Environment(options);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    // The parent leaves here with the child's id, or -1 when fork failed. Everything below runs in
    // the child, which leaves through _exit so that the parent's buffers and exit handlers are not
    // run twice.
    if (pid != 0) return pid;
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    if (!Redirect(options.stdinPath, O_RDONLY, 0) ||
        (options.stdoutFd >= 0 ? dup2(options.stdoutFd, 1) < 0
                               : !Redirect(options.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 1)) ||
        !Redirect(options.stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 2))
        _exit(127);
    if (options.closeFd >= 0) close(options.closeFd);
    // Ignored and blocked signals outlive exec: the program starts as from a plain shell, not
    // as the test's caller left them (nohup ignores SIGHUP, some runners SIGINT).
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction action;
        if (sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            std::signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // With keepFd 5 this closes 3 and 4, and the next call closes 6 and up. With 3 only the next
    // call acts, from 4; below 3 it closes everything from 3.
    if (options.keepFd > 3) close_range(3, unsigned(options.keepFd) - 1, 0);
    close_range(unsigned(std::max(options.keepFd, 2)) + 1, ~0u, 0);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        // An ignored SIGXFSZ turns the limit into failing writes, as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
        const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // execvpe looks args[0] up in this process's own PATH, not in the one passed in envp. If it
    // returns, the program did not start, and 127 reports that as a shell would.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Polls every 10 ms and returns the raw wait status, not the exit code: a program that exits with
// 1 gives 256. After a timeout, -1 means that the child still runs and must still be reaped.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout, rusage* usage) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = wait4(pid, &status, WNOHANG, usage);
        if (r == pid) return status;
        if (r < 0 || std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Stop(pid_t pid) {
    // kill gives 0 and negative ids a wider meaning, -1 being every process it may signal, so a
    // failed Spawn's result must not get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitFor(pid, std::chrono::seconds(5)) == -1) {
        kill(pid, SIGKILL);
        WaitFor(pid, std::chrono::seconds(5));
    }
}

ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options) {
    TempDir capture("tool-run");
    ToolOptions captured = options;
    if (captured.stdoutPath.empty()) captured.stdoutPath = capture.File("out");
    if (captured.stderrPath.empty()) captured.stderrPath = capture.File("err");
    ToolRun run;
    const pid_t child = Spawn(argv, captured);
    int status = 0;
    rusage usage = {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        // A program ended by a signal has status -1 and the signal's number beside it.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.maxResidentKiB = usage.ru_maxrss;
    }
    // Only streams captured here are read back; a caller that named its own file reads it there.
    // This has to happen before return, when the capture folder is deleted.
    if (options.stdoutPath.empty()) run.out = ReadFile(captured.stdoutPath);
    if (options.stderrPath.empty()) run.err = ReadFile(captured.stderrPath);
    return run;
}

std::string InstalledProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> candidates = {name};
    if (name.find('/') == std::string::npos) {
        candidates.clear();
        std::string folders = path ? path : "/usr/bin:/bin";
        // For "/a:/b" the steps are 0 to 2 and 3 to 5; then at is 6, past the length of 5, and the
        // loop ends.
        for (std::size_t at = 0; at <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', at), folders.size());
            candidates.push_back(folders.substr(at, end - at) + "/" + name);
            at = end + 1;
        }
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        // canonical follows symbolic links and fails on a missing file, so the result is the real
        // program's path.
        const auto real = std::filesystem::canonical(candidate, error);
        if (!error && access(real.c_str(), X_OK) == 0) return real.string();
    }
    return "";
}

// Settled when this file is compiled: it reports an AddressSanitizer build and knows nothing of a
// checker wrapped around the process.
bool RunsUnderAMemoryChecker() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

bool IsRoot() {
    return geteuid() == 0;
}

namespace {

// The build tree may sit in a folder only its owner enters (a clone in /root or in mktemp -d), so
// nobody runs copies in a folder of its own: the programs and files the command names, beside
// the build tree's libraries they load (a shared build's), which LD_LIBRARY_PATH finds there.
class NobodysCopies {
public:
    // mkdtemp makes the folder for its owner alone; the other user needs to enter and read it.
    NobodysCopies() { chmod(dir_.Path().c_str(), 0755); }

    // `path`'s copy, when it is a file of the build tree; else `path`.
    std::string Of(const std::string& path) {
        if (path.rfind(BUILD_TREE "/", 0) != 0 || !std::filesystem::is_regular_file(path)) return path;
        // The lookup adds the entry first, so size() below already counts it and the first copy is
        // named "1-...". The number keeps equal file names from different folders apart.
        std::string& copy = copies_[path];
        if (!copy.empty()) return copy;
        copy = dir_.File(std::to_string(copies_.size()) + "-" + std::filesystem::path(path).filename().string());
        std::filesystem::copy_file(path, copy);
        chmod(copy.c_str(), 0755);
        const ToolRun ldd = RunTool({"ldd", path});
        std::istringstream lines(ldd.out);
        for (std::string line; std::getline(lines, line);) {
            // "\tlibquillworks_readtex.so.1 => /.../libquillworks_readtex.so.1 (0x...)"
            const size_t start = line.find_first_not_of(" \t"), arrow = line.find(" => "), at = line.find(BUILD_TREE "/");
            // Skips libraries outside the build tree, which the other user can load from where
            // they are, and lines without a path. Copies keep the name left of the arrow, since
            // the loader searches for that.
            if (arrow == std::string::npos || at == std::string::npos) continue;
            const std::string library = dir_.File(line.substr(start, arrow - start));
            // Programs can share a library, and copy_file throws when its target exists.
            if (!std::filesystem::exists(library))
                std::filesystem::copy_file(line.substr(at, line.find(" (", at) - at), library);
            libraries_ = true;
        }
        return copy;
    }
    bool Libraries() const { return libraries_; }
    const std::string& Folder() const { return dir_.Path(); }

    // The test environment's variables that name files of the source or build tree (a sanitizer
    // build's LD_PRELOAD and suppressions), as NAME=VALUE with copies in their place.
    std::vector<std::string> Environment() {
        std::vector<std::string> changed;
        for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                                 "TSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            if (!value) continue;
            std::string copied = value;
            for (const char* tree : {BUILD_TREE "/", SOURCE_TREE "/"}) {
                // A path ends at a colon, space or tab, so in "suppressions=<tree>/a.txt:x=1" only
                // the middle is replaced. The search starts over until no path of this tree is
                // left.
                for (size_t at; (at = copied.find(tree)) != std::string::npos;) {
                    const size_t end = std::min(copied.find_first_of(": \t", at), copied.size());
                    const std::string path = copied.substr(at, end - at);
                    const std::string copy = dir_.File(std::filesystem::path(path).filename().string());
                    if (!std::filesystem::exists(copy)) std::filesystem::copy_file(path, copy);
                    copied = copied.substr(0, at) + copy + copied.substr(end);
                }
            }
            if (copied != value) changed.push_back(std::string(name) + "=" + copied);
        }
        return changed;
    }

private:
    TempDir dir_{"for-nobody"};
    std::map<std::string, std::string> copies_;
    bool libraries_ = false;
};

}  // namespace

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    if (!IsRoot()) return argv;
    // Static, because the returned command names files in this folder: they must outlast the call,
    // and later calls reuse them.
    static NobodysCopies copies;
    std::vector<std::string> command;
    for (const std::string& arg : argv) command.push_back(copies.Of(arg));
    // The environment is set before setpriv, so that no program nobody runs sees the tree's paths.
    std::vector<std::string> full = {"env"};
    for (const std::string& variable : copies.Environment()) full.push_back(variable);
    if (copies.Libraries()) full.push_back("LD_LIBRARY_PATH=" + copies.Folder());
    // The result reads: env, the variables, setpriv with its options, then the command. setpriv
    // drops the user, the group and the extra groups before it starts the program.
    full.insert(full.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

std::vector<unsigned> OpenImageIODumpedValues(const std::string& printed) {
    std::vector<unsigned> values;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find("): ");
        if (line.find("Pixel (") == std::string::npos || colon == std::string::npos) continue;
        // Takes the text between "): " and the next " (": "Pixel (0, 1): 255 128 0 (1.0 0.5 0.0)"
        // gives 255, 128 and 0.
        std::istringstream numbers(line.substr(colon + 3, line.find(" (", colon) - colon - 3));
        for (unsigned v; numbers >> v;) values.push_back(v);
    }
    return values;
}

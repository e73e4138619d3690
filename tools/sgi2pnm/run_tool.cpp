/*
 * Gives tests temporary folders, whole-file helpers and a way to run a program and measure it.
 * RunTool forks, sends the child's output and error into files in a ToolDir, waits for the end and
 * reads them back before that folder is removed. Using files rather than pipes means a child with
 * much output never blocks on a reader.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

ToolDir::ToolDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sgi2pnm-test-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
}

ToolDir::~ToolDir() {
    // Taking an error code keeps remove_all from reporting a failed removal by an exception, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options) {
    ToolDir capture;
    const std::string outPath = options.stdoutPath.empty() ? capture.path + "/out" : options.stdoutPath;
    const std::string errPath = capture.path + "/err";
    const pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir below, so a relative stdoutPath counts from the test's folder
        // and not from options.cwd.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // An ignored SIGXFSZ turns the limit into failing writes, as a full disk does.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            // Both the limit and the ignored signal survive the exec, so they apply to the program
            // itself.
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when the exec fails. _exit runs no destructors, so the child does not
        // remove the capture folder the parent is about to read.
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    rusage usage = {};
    // wait4 both reaps the child and fills in its own usage, so the peak is that of this run and
    // not of earlier children.
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.maxResidentKiB = usage.ru_maxrss;
    }
    if (options.stdoutPath.empty()) run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

std::string InstalledProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> candidates = {name};
    if (name.find('/') == std::string::npos) {
        candidates.clear();
        std::string folders = path ? path : "/usr/bin:/bin";
        for (std::size_t at = 0; at <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', at), folders.size());
            candidates.push_back(folders.substr(at, end - at) + "/" + name);
            at = end + 1;
        }
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        const auto real = std::filesystem::canonical(candidate, error);
        // canonical fails for a path that does not exist, which moves the search on to the next
        // folder; the first match in PATH order wins.
        if (!error && access(real.c_str(), X_OK) == 0) return real.string();
    }
    return "";
}

// GCC defines a macro, while Clang answers through __has_feature, kept in a nested #if because a
// preprocessor without it could not parse the call.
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

/*
 * Runs a program in a child process with its standard descriptors redirected, collects its exit
 * status, peak memory and output, and builds SGI pictures with the PNM bytes expected of them.
 * StartTool makes a capture folder and forks; FinishTool waits for that child, reads the captured
 * files and removes the folder, so a start needs its finish. RunTool does both in a row. Output
 * goes to files rather than pipes, so a child that prints a lot does not block while the test is
 * busy elsewhere.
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
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the string's own
    // writable buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sgi2pnm-test-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
}

ToolDir::~ToolDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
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

StartedTool StartTool(const std::vector<std::string>& argv, const ToolOptions& options) {
    StartedTool started;
    const char* tmp = std::getenv("TMPDIR");
    started.capture = std::string(tmp && *tmp ? tmp : "/tmp") + "/sgi2pnm-run-XXXXXX";
    if (!mkdtemp(started.capture.data())) std::abort();
    started.captureOut = options.stdoutPath.empty();
    started.outPath = started.captureOut ? started.capture + "/out" : options.stdoutPath;
    const std::string errPath = started.capture + "/err";
    const pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir below, so relative stdin and stdout paths are taken from the
        // test's folder, not from options.cwd.
        const int in = open(options.stdinPath.c_str(), O_RDONLY);
        const int out = open(started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // Closes the originals of the duplicated descriptors and those inherited from the test, so
        // that the program does not find them open.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // An ignored SIGXFSZ turns the limit into failing writes, as a full disk does.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    started.pid = child;
    return started;
}

ToolRun FinishTool(StartedTool& started) {
    ToolRun run;
    int status = 0;
    rusage usage = {};
    // After a failed fork pid is -1, the wait is skipped and status stays -1. wait4 reports the
    // usage of this one child, not of all children so far.
    if (started.pid > 0 && wait4(started.pid, &status, 0, &usage) == started.pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.maxResidentKiB = usage.ru_maxrss;
    }
    // A second call then skips the wait instead of using a pid that was already reaped.
    started.pid = -1;
    if (started.captureOut) run.out = ReadFile(started.outPath);
    run.err = ReadFile(started.capture + "/err");
    std::error_code ignored;
    std::filesystem::remove_all(started.capture, ignored);
    return run;
}

ToolRun RunTool(const std::vector<std::string>& argv, const ToolOptions& options) {
    StartedTool started = StartTool(argv, options);
    return FinishTool(started);
}

std::string InstalledProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> candidates = {name};
    if (name.find('/') == std::string::npos) {
        candidates.clear();
        std::string folders = path ? path : "/usr/bin:/bin";
        for (std::size_t at = 0; at <= folders.size();) {
            // Without a further colon find gives npos, which min clamps to the end. For
            // "/usr/bin:/bin" the pieces start at 0 and 9, then at becomes 14, past the size of
            // 13, and the loop ends.
            const std::size_t end = std::min(folders.find(':', at), folders.size());
            candidates.push_back(folders.substr(at, end - at) + "/" + name);
            at = end + 1;
        }
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        const auto real = std::filesystem::canonical(candidate, error);
        if (!error && access(real.c_str(), X_OK) == 0) return real.string();
    }
    return "";
}

bool RunsUnderAMemoryChecker() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

SgiImage Gradient(unsigned w, unsigned h, unsigned channels, unsigned bytesPerValue) {
    SgiImage image = MakeSgiImage(w, h, channels, bytesPerValue);
    for (unsigned z = 0; z < channels; ++z)
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // The sum is kept modulo 256: x=1, y=2, z=3 gives 1+32+192 = 225, stored in two
                // bytes as 0xE11E. The low byte 255-v cannot equal v, so swapped bytes show up.
                const std::uint8_t v = std::uint8_t(x + 16 * y + 64 * z);
                SgiAt(image, x, y, z) = bytesPerValue == 2 ? std::uint16_t(v << 8 | (255 - v)) : v;
            }
    return image;
}

std::string ExpectedPnm(const SgiImage& image) {
    const unsigned samples = image.channels >= 3 ? 3 : 1;
    const bool wide = image.bytesPerValue == 2;
    std::string pnm = (samples == 3 ? "P6\n" : "P5\n") + std::to_string(image.sizeX) + " " +
                      std::to_string(image.sizeY) + (wide ? "\n65535\n" : "\n255\n");
    // Rows are stored bottom first and PNM starts at the top, so y counts down; testing before the
    // decrement lets the unsigned y reach 0 and stop.
    for (unsigned y = image.sizeY; y-- > 0;)
        for (unsigned x = 0; x < image.sizeX; ++x)
            for (unsigned z = 0; z < samples; ++z) {
                const std::uint16_t v = image.planes[(std::size_t(z) * image.sizeY + y) * image.sizeX + x];
                if (wide) pnm += char(v >> 8);
                pnm += char(v);
            }
    return pnm;
}

std::vector<std::uint8_t> FlatRleImage(unsigned width, unsigned height) {
    std::vector<std::uint8_t> packed;
    for (unsigned left = width; left > 0;) {
        // A count has seven bits, so wider rows are split: width 300 becomes runs of 127, 127 and
        // 46, seven packed bytes with the closing zero.
        const unsigned run = std::min(left, 127u);
        packed.insert(packed.end(), {std::uint8_t(run), 0x5A});
        left -= run;
    }
    packed.push_back(0);
    std::vector<std::uint8_t> bytes = SgiHeader(474, 1, 1, 3, std::uint16_t(width), std::uint16_t(height), 3);
    const std::size_t n = std::size_t(height) * 3;
    // The header is followed by two tables of n four-byte entries, offsets and lengths. Resizing
    // first makes bytes.size() the position where the packed row will land, so the loop must
    // finish before the row is appended.
    bytes.resize(512 + 8 * n);
    for (std::size_t i = 0; i < n; i++) {
        PutBe32(bytes, SgiOffsetEntryAt(n, i), std::uint32_t(bytes.size()));
        PutBe32(bytes, SgiLengthEntryAt(n, i), std::uint32_t(packed.size()));
    }
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    return bytes;
}

/*
 * Creates uniquely named scratch folders and reads, writes and lists files in them. The
 * constructor makes the folder, the helpers join names to its path with a forward slash, and the
 * destructor deletes the tree. Failures to set up throw, while reading gives an empty string and
 * cleaning up stays silent.
 */
#include "support/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
// In the system's temporary folder (%TEMP%), named after the program and a unique number.
TempDir::TempDir(std::string_view prefix) {
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    const std::string name(prefix.empty()
                               ? std::filesystem::path(std::string(module, length)).stem().string()
                               : std::string(prefix));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // With process 42 and a tick count of 1000 the names tried end in -42-1000, -42-1001 and
        // so on. generic_string gives forward slashes, matching what File() appends.
        const std::string candidate = (base / (name + "-" + std::to_string(GetCurrentProcessId()) +
                                               "-" + std::to_string(GetTickCount() + attempt)))
                                          .generic_string();
        // Creation fails when the name exists, so success means that the folder is new and belongs
        // to this object.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a folder in " + base.string());
}
#else
TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    const std::string name(prefix.empty() ? std::string_view(program_invocation_short_name) : prefix);
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    if (keep_) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    if (!WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

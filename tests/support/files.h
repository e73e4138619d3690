// Private folders and whole files, for the tests and the benchmarks' tools.
//
//     TempDir dir;                           // $TMPDIR/<program>-XXXXXX (or under /tmp)
//     const std::string in = dir.Write("in.rgb", bytes);
//     EXPECT_EQ(ReadFile(dir.Path() + "/out.pnm"), expected);
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), named after `prefix` (by default the program), removed
// with its contents at the end of the scope unless Keep() was called. Throws std::runtime_error
// when it cannot be made.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + name.
    std::string File(std::string_view name) const;
    // Writes `bytes` as the file `name` in the folder and returns its path; throws when it cannot.
    std::string Write(std::string_view name, std::string_view bytes) const;
    std::string Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    // Leaves the folder behind, for a failed test's evidence.
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file with `bytes`; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);
// The names in a folder.
std::set<std::string> FilesIn(const std::string& folder);

// data_files.cpp: the demo's data, found from the program's own place.

#include "data_files.h"

#include "engine_system.h"

#include <filesystem>
#include <sys/stat.h>

#ifndef ENGINE_TREE_REFERENCES
#define ENGINE_TREE_REFERENCES ""
#endif
#ifndef ENGINE_INSTALLED_REFERENCES
#define ENGINE_INSTALLED_REFERENCES "/usr/local/share/quillworks/validation"
#endif
// The data folder relative to the programs' folder, as the install lays them out.
#ifndef ENGINE_DATA_FROM_PROGRAM
#define ENGINE_DATA_FROM_PROGRAM "../share/quillworks"
#endif

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path below `dir`, or "" when `dir` is unknown.
std::string Within(const std::string& dir, const char* name) {
    return dir.empty() ? std::string() : dir + "/" + name;
}

}  // namespace

std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    if (path.empty()) return "";
    return std::filesystem::path(path).parent_path().string();
}

std::string InstalledDataDirectory() {
    const std::string program = ProgramDirectory();
    if (program.empty()) return "";
    return (std::filesystem::path(program) / ENGINE_DATA_FROM_PROGRAM).lexically_normal().string();
}

std::vector<std::string> TexturePlaces() {
    std::vector<std::string> places = {TextureFile, "./reflect.rgb"};
    for (const std::string& p : {Within(ProgramDirectory(), "reflect.rgb"),
                                 Within(InstalledDataDirectory(), "reflect.rgb")})
        if (!p.empty()) places.push_back(p);
    return places;
}

std::string TextureToLoad() {
    const std::vector<std::string> places = TexturePlaces();
    // All but the last are the reader's own; with a file in any of them the reader decides.
    for (size_t i = 0; i + 1 < places.size(); ++i)
        if (Exists(places[i])) return TextureFile;
    return places.size() > 2 && Exists(places.back()) ? places.back() : TextureFile;
}

std::string TextureFound() {
    for (const std::string& p : TexturePlaces())
        if (Exists(p)) return p;
    return TextureFile;
}

std::vector<std::string> ReferencePlaces() {
    std::vector<std::string> places;
    for (const std::string& p : {Within(InstalledDataDirectory(), "validation"),
                                 std::string(ENGINE_TREE_REFERENCES),
                                 std::string(ENGINE_INSTALLED_REFERENCES)})
        if (!p.empty()) places.push_back(p);
    return places;
}

std::string DefaultReferenceDir() {
    const std::vector<std::string> places = ReferencePlaces();
    for (const std::string& p : places)
        if (IsDirectory(p)) return p;
    return places.back();
}

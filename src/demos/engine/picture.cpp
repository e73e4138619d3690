// picture.cpp: what every system's PNG code shares: the checks a reader makes before it
// allocates, and writing to a path.

#include "run.h"

#include "files.h"

namespace {

// Deflate packs at most 1032 bytes into one; a PNG's smallest pixel is one bit (and a filter
// byte a row).
constexpr unsigned long long DeflateRatio = 1032;

}  // namespace

bool PictureSizeIsPlausible(unsigned long long w, unsigned long long h,
                            unsigned long long fileBytes, int32_t largestWidth,
                            int32_t largestHeight, std::string* error) {
    const bool tooLarge = (largestWidth > 0 && w > (unsigned long long)largestWidth) ||
                          (largestHeight > 0 && h > (unsigned long long)largestHeight);
    if (tooLarge || h * (1 + (w + 7) / 8) > DeflateRatio * fileBytes) {
        *error = "a picture of " + std::to_string(w) + "x" + std::to_string(h) +
                 (tooLarge ? ", larger than the " + std::to_string(largestWidth) + "x" +
                                 std::to_string(largestHeight) + " frame it is compared with"
                           : ", more than its " + std::to_string(fileBytes) + " bytes can hold");
        return false;
    }
    return true;
}

bool WritePng(const char* path, const Picture& picture, std::string* error) {
    OutputFile out;
    return OpenOutput(path, &out, error) && WritePngTo(&out, picture, error);
}

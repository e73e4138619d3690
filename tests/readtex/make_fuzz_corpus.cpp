// Writes the fuzz target's seed corpus: small sound files of every kind the reader knows, so
// that mutations start from inputs that reach the row decoding. Regenerate with
//     build/tests/readtex/make_fuzz_corpus tests/readtex/corpus
#include "sgi_writer.h"

#include <cstdio>
#include <string>

namespace {

constexpr SgiFixture Seeds[] = {
    {"rle_rgb_5x3", 5, 3, 3, {.storage = SgiStorage::Rle}},
    {"rle_rgba_4x2_shuffled", 4, 2, 4, {.storage = SgiStorage::Rle, .shuffleSeed = 7}},
    {"rle_5ch_3x2", 3, 2, 5, {.storage = SgiStorage::Rle}},
    {"rle_gray_6x2", 6, 2, 1, {.storage = SgiStorage::Rle}},
    {"rle_2ch_3x2", 3, 2, 2, {.storage = SgiStorage::Rle}},
    {"verbatim_rgb_3x3", 3, 3, 3, {.storage = SgiStorage::Verbatim}},
    {"verbatim_rgba_2x2_kind2", 2, 2, 4, {.storage = SgiStorage::Verbatim, .storageByte = 2}},
    {"verbatim_gray_4x1_magic", 4, 1, 1, {.storage = SgiStorage::Verbatim, .magic = 0xBEEF}},
    {"rle16_rgb_4x3", 4, 3, 3, {.storage = SgiStorage::Rle}, 2},
    {"rle16_rgba_3x2_shuffled", 3, 2, 4, {.storage = SgiStorage::Rle, .shuffleSeed = 3}, 2},
    {"rle16_gray_7x2", 7, 2, 1, {.storage = SgiStorage::Rle}, 2},
    {"rle16_2ch_3x2", 3, 2, 2, {.storage = SgiStorage::Rle}, 2},
    {"verbatim16_rgb_2x2", 2, 2, 3, {.storage = SgiStorage::Verbatim}, 2},
    {"verbatim16_gray_5x1", 5, 1, 1, {.storage = SgiStorage::Verbatim}, 2},
    {"verbatim_2ch_3x2", 3, 2, 2, {.storage = SgiStorage::Verbatim}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const SgiFixture& seed : Seeds) {
        SgiImage image = MakeSgiImage(seed.sizeX, seed.sizeY, seed.channels, seed.bytesPerValue);
        // Runs and literals both: a ramp broken by a flat stretch.
        for (std::size_t i = 0; i < image.planes.size(); i++) {
            const std::uint8_t v = std::uint8_t(i % 7 < 3 ? 200 : i * 37);
            image.planes[i] = seed.bytesPerValue == 2 ? std::uint16_t(v << 8 | (v ^ 0x5A)) : v;
        }
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".rgb";
        if (!WriteSgiFile(path, EncodeSgi(image, seed.options))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

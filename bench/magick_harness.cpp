// magick_harness: ImageMagick's Magick++ reading an SGI file in process, for the decoding
// benchmark (requests as in decode_serve.h). The written PNM takes the high byte of each
// 16-bit quantum, which is the file's own byte for 8-bit files and the reduction every tool is
// compared by for 16-bit ones. It is a PGM when the file has fewer than three channels, as the
// converter writes: ImageMagick's own image type is a guess from the pixels (a grey picture
// comes back as a palette image).
//
// magick_harness --write: Magick++ writing SGI files in process, for the writing benchmark, as
// readtex_harness --write does: "SRC\tDST\tSTORAGE" (rle or verbatim) writes the image of SRC,
// read once and kept, to DST; the answer is "WALL" in seconds, or "fail".
#include "decode_serve.h"

#include <Magick++.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

unsigned ChannelsInHeader(const char* path) {
    unsigned char header[12] = {};
    std::FILE* f = std::fopen(path, "rb");
    if (f) {
        if (std::fread(header, 1, sizeof header, f) != sizeof header) header[10] = header[11] = 0;
        std::fclose(f);
    }
    return unsigned(header[10]) << 8 | header[11];
}

int DecodeWithMagick(const char* path, const char* out, void (*stop)()) {
    try {
        Magick::Image image;
        image.quiet(true);  // a warning is no failure
        image.read(path);
        stop();
        if (!out) return 1;
        const unsigned width = image.columns(), height = image.rows();
        const bool grey = ChannelsInHeader(path) < 3;
        const unsigned channels = grey ? 1 : 3;
        std::vector<std::uint16_t> wide(std::size_t(width) * height * channels);
        image.write(0, 0, width, height, grey ? "R" : "RGB", Magick::ShortPixel, wide.data());
        std::vector<unsigned char> pixels(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i) pixels[i] = static_cast<unsigned char>(wide[i] >> 8);
        return WritePnm(out, width, height, channels, 255, pixels.data());
    } catch (const Magick::Exception&) {
        return 0;
    }
}

int ServeWrites() {
    std::map<std::string, Magick::Image> images;
    char line[8192];
    setvbuf(stdout, nullptr, _IOLBF, 0);
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\n")] = '\0';
        char* dst = std::strchr(line, '\t');
        char* storage = dst ? std::strchr(dst + 1, '\t') : nullptr;
        if (!storage) {
            std::printf("fail\n");
            continue;
        }
        *dst++ = '\0';
        *storage++ = '\0';
        try {
            auto found = images.find(line);
            if (found == images.end()) {
                found = images.emplace(line, Magick::Image()).first;
                found->second.quiet(true);
                found->second.read(line);
            }
            Magick::Image image = found->second;  // shares the pixels, as a caller's copy does
            image.compressType(std::strcmp(storage, "rle") == 0 ? Magick::RLECompression : Magick::NoCompression);
            image.magick("SGI");
            timespec start, end;
            clock_gettime(CLOCK_MONOTONIC, &start);
            image.write(dst);
            clock_gettime(CLOCK_MONOTONIC, &end);
            std::printf("%.9f\n", double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9);
        } catch (const Magick::Exception&) {
            std::printf("fail\n");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    if (argc == 2 && std::strcmp(argv[1], "--write") == 0) return ServeWrites();
    return ServeDecodes(DecodeWithMagick);
}

// magick_harness: ImageMagick's Magick++ reading an SGI file in process, for the decoding
// benchmark (requests as in decode_serve.h). The written PNM takes the high byte of each
// 16-bit quantum, which is the file's own byte for 8-bit files and the reduction every tool is
// compared by for 16-bit ones. It is a PGM when the file has fewer than three channels, as the
// converter writes: ImageMagick's own image type is a guess from the pixels (a grey picture
// comes back as a palette image).
#include "decode_serve.h"

#include <Magick++.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace

int main(int, char** argv) {
    Magick::InitializeMagick(argv[0]);
    return ServeDecodes(DecodeWithMagick);
}

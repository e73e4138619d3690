// make_bench_images DIR [SIZE]: the decoding benchmark's inputs, written with the project's SGI
// writer: SIZE x SIZE (default 4096) pictures of photographic character, in three files:
//   rgb_rle.rgb       3 channels, run-length encoded
//   rgb_verbatim.rgb  3 channels, verbatim
//   rgba_rle.rgb      4 channels, run-length encoded
// The content mixes what real images hold, so that neither packet kind dominates: a flat sky
// band (long runs), smooth gradients that change every few pixels (short runs) and textured
// ground with noise (mostly literal packets). The alpha channel is a soft vignette. The noise
// comes from a fixed seed, so every run benchmarks the same bytes.
#include "sgi_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint32_t NoiseState = 0x9e3779b9u;

int Noise(int amplitude) {  // uniform in [-amplitude, amplitude]
    NoiseState ^= NoiseState << 13;
    NoiseState ^= NoiseState >> 17;
    NoiseState ^= NoiseState << 5;
    return amplitude ? int(NoiseState % (2u * amplitude + 1)) - amplitude : 0;
}

std::uint8_t Clamp(double v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// Paints a picture into image; alpha only when it has a fourth channel.
void Paint(SgiImage& image) {
    const unsigned n = image.sizeX;
    for (unsigned y = 0; y < image.sizeY; ++y) {
        const double v = double(y) / (image.sizeY - 1);  // 0 at the bottom
        for (unsigned x = 0; x < n; ++x) {
            const double u = double(x) / (n - 1);
            double rgb[3];
            int amplitude;
            if (v > 0.8) {  // sky: one colour per band of rows
                const double band = std::floor(v * 40) / 40;
                rgb[0] = 90 + 60 * band;
                rgb[1] = 140 + 50 * band;
                rgb[2] = 230;
                amplitude = 0;
            } else if (v > 0.45) {  // hills: smooth two-way gradients
                rgb[0] = 40 + 120 * u * v;
                rgb[1] = 90 + 100 * std::sin(3.0 * u + 2.0 * v);
                rgb[2] = 60 + 80 * (1 - u);
                amplitude = (x / 256 + y / 256) % 3 == 0 ? 2 : 0;
            } else {  // ground: texture and sensor noise
                rgb[0] = 120 + 50 * std::sin(40 * u) * std::cos(25 * v);
                rgb[1] = 100 + 40 * std::sin(31 * u + 7 * v);
                rgb[2] = 70 + 30 * u;
                amplitude = 12;
            }
            for (unsigned z = 0; z < 3; ++z) SgiAt(image, x, y, z) = Clamp(rgb[z] + Noise(amplitude));
            if (image.channels > 3) {
                const double dx = u - 0.5, dy = v - 0.5;
                SgiAt(image, x, y, 3) = Clamp(255 * (1.2 - 1.6 * std::sqrt(dx * dx + dy * dy)));
            }
        }
    }
}

bool Write(const std::string& path, unsigned size, unsigned channels, SgiStorage storage) {
    SgiImage image = MakeSgiImage(size, size, channels);
    NoiseState = 0x9e3779b9u;
    Paint(image);
    SgiWriteOptions options;
    options.storage = storage;
    if (!WriteSgiFile(path, EncodeSgi(image, options))) {
        std::fprintf(stderr, "make_bench_images: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_bench_images DIR [SIZE]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long size = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 4096;
    if (size < 2 || size > 65535) {
        std::fprintf(stderr, "make_bench_images: SIZE must be 2 to 65535\n");
        return 2;
    }
    const bool ok = Write(dir + "/rgb_rle.rgb", size, 3, SgiStorage::Rle) &&
                    Write(dir + "/rgb_verbatim.rgb", size, 3, SgiStorage::Verbatim) &&
                    Write(dir + "/rgba_rle.rgb", size, 4, SgiStorage::Rle);
    return ok ? 0 : 1;
}

// make_bench_images DIR [SIZE]: the decoding benchmark's inputs, written with the project's SGI
// writer, SIZE x SIZE (default 4096), the same kinds at every size:
//   rgb_rle.rgb           3 channels, run-length encoded, the photo
//   rgb_verbatim.rgb      3 channels, verbatim, the photo
//   rgb_gradient_rle.rgb  3 channels, run-length encoded, stepped gradients (mostly runs)
//   rgba_rle.rgb          4 channels, run-length encoded, the photo and an alpha vignette
//   rgb16_rle.rgb         3 channels of 16-bit values, run-length encoded, the photo
//   grey_rle.rgb          1 channel, run-length encoded, the photo's luma
// The photo mixes what real images hold, so that neither packet kind dominates: a flat sky
// band (long runs), smooth gradients that change every few pixels (short runs) and textured
// ground with noise (mostly literal packets). The noise comes from a fixed seed, so every run
// benchmarks the same bytes.
//
// Beside every NAME.rgb goes NAME.pnm, the pixels every decoder must give for it: top row
// first, the file's own values (two bytes for a 16-bit file), no alpha, PGM for one channel,
// PPM else.
#include "sgi_writer.h"
#include "support/pnm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Picture { Photo, Gradient };

struct BenchFile {
    const char* name;
    Picture picture;
    unsigned channels;
    unsigned bytesPerValue;
    SgiStorage storage;
};

constexpr BenchFile BenchFiles[] = {
    {"rgb_rle.rgb", Picture::Photo, 3, 1, SgiStorage::Rle},
    {"rgb_verbatim.rgb", Picture::Photo, 3, 1, SgiStorage::Verbatim},
    {"rgb_gradient_rle.rgb", Picture::Gradient, 3, 1, SgiStorage::Rle},
    {"rgba_rle.rgb", Picture::Photo, 4, 1, SgiStorage::Rle},
    {"rgb16_rle.rgb", Picture::Photo, 3, 2, SgiStorage::Rle},
    {"grey_rle.rgb", Picture::Photo, 1, 1, SgiStorage::Rle},
};

std::uint32_t NoiseState = 0x9e3779b9u;

int Noise(int amplitude) {  // uniform in [-amplitude, amplitude]
    NoiseState ^= NoiseState << 13;
    NoiseState ^= NoiseState >> 17;
    NoiseState ^= NoiseState << 5;
    return amplitude ? int(NoiseState % (2u * amplitude + 1)) - amplitude : 0;
}

// v on the 8-bit scale; a 16-bit file keeps its fraction in the low byte.
std::uint16_t Quantize(double v, unsigned bytesPerValue) {
    const double top = bytesPerValue == 2 ? 65535 : 255;
    const double scaled = bytesPerValue == 2 ? v * 257 : v;
    return std::uint16_t(scaled < 0 ? 0 : scaled > top ? top : scaled + 0.5);
}

// Red, green and blue of the photo at (u, v), both 0 to 1, v = 0 at the bottom.
void Photo(double u, double v, double rgb[3]) {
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
        const unsigned tile = unsigned(u * 16) + unsigned(v * 16);
        amplitude = tile % 3 == 0 ? 2 : 0;
    } else {  // ground: texture and sensor noise
        rgb[0] = 120 + 50 * std::sin(40 * u) * std::cos(25 * v);
        rgb[1] = 100 + 40 * std::sin(31 * u + 7 * v);
        rgb[2] = 70 + 30 * u;
        amplitude = 12;
    }
    for (int z = 0; z < 3; ++z) rgb[z] += Noise(amplitude);
}

// Steps of a sixty-fourth of the width or height, so every size has the same runs per row.
void Gradient(double u, double v, double rgb[3]) {
    const auto step = [](double t, double steps) { return std::floor(t * steps) / steps; };
    rgb[0] = 255 * step(u, 64);
    rgb[1] = 255 * step(v, 64);
    rgb[2] = 255 * step((u + 1 - v) / 2, 32);
}

void Paint(SgiImage& image, Picture picture) {
    NoiseState = 0x9e3779b9u;
    for (unsigned y = 0; y < image.sizeY; ++y) {
        const double v = double(y) / (image.sizeY - 1);
        for (unsigned x = 0; x < image.sizeX; ++x) {
            const double u = double(x) / (image.sizeX - 1);
            double rgb[3];
            if (picture == Picture::Photo) {
                Photo(u, v, rgb);
            } else {
                Gradient(u, v, rgb);
            }
            if (image.channels == 1) {
                SgiAt(image, x, y, 0) =
                    Quantize(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2], image.bytesPerValue);
                continue;
            }
            for (unsigned z = 0; z < 3; ++z) SgiAt(image, x, y, z) = Quantize(rgb[z], image.bytesPerValue);
            if (image.channels > 3) {
                const double dx = u - 0.5, dy = v - 0.5;
                SgiAt(image, x, y, 3) =
                    Quantize(255 * (1.2 - 1.6 * std::sqrt(dx * dx + dy * dy)), image.bytesPerValue);
            }
        }
    }
}

// The decode every tool must match, as a binary PGM or PPM of the file's own depth.
bool WriteExpectedPnm(const std::string& path, const SgiImage& image) {
    const unsigned outChannels = image.channels >= 3 ? 3 : 1;
    const unsigned bytes = image.bytesPerValue == 2 ? 2 : 1;
    std::vector<std::uint8_t> samples(std::size_t(image.sizeX) * image.sizeY * outChannels * bytes);
    std::uint8_t* sample = samples.data();
    for (unsigned y = image.sizeY; y-- > 0;) {
        for (unsigned x = 0; x < image.sizeX; ++x) {
            for (unsigned z = 0; z < outChannels; ++z) {
                const std::size_t at = (std::size_t(z) * image.sizeY + y) * image.sizeX + x;
                if (bytes == 2) *sample++ = std::uint8_t(image.planes[at] >> 8);
                *sample++ = std::uint8_t(image.planes[at]);
            }
        }
    }
    return WritePnm(path.c_str(), image.sizeX, image.sizeY, outChannels, bytes == 2 ? 65535 : 255,
                    samples.data());
}

bool Write(const std::string& dir, unsigned size, const BenchFile& file) {
    SgiImage image = MakeSgiImage(size, size, file.channels, file.bytesPerValue);
    Paint(image, file.picture);
    SgiWriteOptions options;
    options.storage = file.storage;
    const std::string path = dir + "/" + file.name;
    const std::string expected = path.substr(0, path.size() - 4) + ".pnm";
    if (!WriteSgiFile(path, EncodeSgi(image, options)) || !WriteExpectedPnm(expected, image)) {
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
    for (const BenchFile& file : BenchFiles) {
        if (!Write(dir, unsigned(size), file)) return 1;
    }
    return 0;
}

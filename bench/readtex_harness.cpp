// readtex_harness [--native] [--once FILE]: ReadImageFile (or, --native, ReadNativeImage with
// the top row first) in process, for the decoding benchmark (requests as in decode_serve.h),
// with the threads it starts counted. The written PNM holds channel 0 for images of one or two
// channels and the first three channels otherwise, top row first, as the converter writes them;
// a native read of two bytes per value writes them whole.
//
// readtex_harness --write: the writer in process, for the writing benchmark. Each request
// "SRC\tDST\tSTORAGE" (rle or verbatim) writes the image of the SGI file SRC, decoded once and
// kept, to DST with WriteImageFile; the answer is "WALL" in seconds, or "fail".
#include "decode_serve.h"
#include "readtex.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Linked with --wrap=pthread_create: every thread the reader starts passes here.
extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                     void* (*run)(void*), void* arg) {
    const int status = __real_pthread_create(thread, attr, run, arg);
    if (status == 0) ++DecodeThreadsStarted;
    return status;
}

namespace {

int DecodeWithReadtex(const char* path, const char* out, void (*stop)()) {
    LoadedImage* image = ReadImageFile(path);
    stop();
    if (!image) return 0;
    int ok = 1;
    if (out) {
        const unsigned width = image->width, height = image->height;
        const unsigned stride = RawImagePixelSize(image->components);
        const unsigned channels = image->components >= 3 ? 3 : 1;
        std::vector<unsigned char> top(std::size_t(width) * height * channels);
        for (unsigned y = 0; y < height; ++y) {
            const unsigned char* row = image->pixels + std::size_t(height - 1 - y) * width * stride;
            unsigned char* to = &top[std::size_t(y) * width * channels];
            for (unsigned x = 0; x < width; ++x) {
                for (unsigned z = 0; z < channels; ++z) to[x * channels + z] = row[x * stride + z];
            }
        }
        ok = WritePnm(out, width, height, channels, 255, top.data());
    }
    std::free(image->pixels);
    std::free(image);
    return ok;
}

int DecodeNative(const char* path, const char* out, void (*stop)()) {
    NativeImage* image = ReadNativeImage(path, ReadtexRows::TopDown);
    stop();
    if (!image) return 0;
    int ok = 1;
    if (out) {
        const unsigned width = image->width, height = image->height, bytes = image->bytesPerValue;
        const unsigned stride = image->channels, channels = image->channels >= 3 ? 3 : 1;
        std::vector<unsigned char> samples(std::size_t(width) * height * channels * bytes);
        const auto* words = reinterpret_cast<const std::uint16_t*>(image->pixels);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            for (unsigned z = 0; z < channels; ++z) {
                unsigned char* to = &samples[(i * channels + z) * bytes];
                if (bytes == 2) {
                    to[0] = static_cast<unsigned char>(words[i * stride + z] >> 8);
                    to[1] = static_cast<unsigned char>(words[i * stride + z]);
                } else {
                    to[0] = image->pixels[i * stride + z];
                }
            }
        }
        ok = WritePnm(out, width, height, channels, bytes == 2 ? 65535 : 255, samples.data());
    }
    std::free(image->pixels);
    std::free(image);
    return ok;
}

int ServeWrites() {
    std::map<std::string, NativeImage*> images;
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
        NativeImage*& image = images[line];
        if (!image) image = ReadNativeImage(line);
        const ReadtexWriteOptions options = {
            std::strcmp(storage, "rle") == 0 ? ReadtexStorage::Rle : ReadtexStorage::Verbatim, nullptr,
            ReadtexRows::BottomUp};
        timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        const bool written = image && WriteImageFile(dst, *image, options);
        clock_gettime(CLOCK_MONOTONIC, &end);
        if (!written) {
            std::printf("fail\n");
            continue;
        }
        std::printf("%.9f\n", double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--write") == 0) return ServeWrites();
    const bool native = argc >= 2 && std::strcmp(argv[1], "--native") == 0;
    const DecodeFn decode = native ? DecodeNative : DecodeWithReadtex;
    if (native) --argc, ++argv;
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return DecodeOnce(decode, argv[2]);
    return ServeDecodes(decode);
}

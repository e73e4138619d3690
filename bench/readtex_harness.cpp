// readtex_harness [--once FILE]: ReadImageFile in process, for the decoding benchmark
// (requests as in decode_serve.h), with the threads it starts counted. The written PNM holds
// channel 0 for images of one or two channels and the first three channels otherwise, top row
// first, as the converter writes them.
#include "decode_serve.h"
#include "readtex.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return DecodeOnce(DecodeWithReadtex, argv[2]);
    return ServeDecodes(DecodeWithReadtex);
}

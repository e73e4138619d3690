// libFuzzer entry: the input becomes a file that every loader reads, that is read once more
// row by row from the top, as the converter reads it, and decoded on three threads; then the
// same bytes are read from memory, natively, and written back and read again. A
// crash, a sanitizer report, a leak or a failed consistency check is a finding; a refused file
// is not.
#include "readtex.h"
#include "readtex_internal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace readtex_internal;

namespace {

// One file per fuzzing process: parallel workers never share it.
char InputPath[4096];

void RemoveInputFile() {
    unlink(InputPath);
}

unsigned Be16(const std::uint8_t* p) {
    return unsigned(p[0]) << 8 | p[1];
}

// Checks the outcome rather than trusting it: a loaded image must match its header.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_readtex: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    std::snprintf(InputPath, sizeof InputPath, "%s/fuzz_readtex_XXXXXX",
                  dir && *dir ? dir : "/tmp");
    const int fd = mkstemp(InputPath);
    if (fd < 0) {
        std::perror(InputPath);
        std::abort();
    }
    close(fd);
    std::atexit(RemoveInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputPath, "wb");
    Require(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
            "cannot write the input file");

    LoadedImage* image = ReadImageFile(InputPath);
    if (image) {
        Require(size >= 12, "image from a file shorter than its header");
        Require(unsigned(image->width) == Be16(data + 6) &&
                    unsigned(image->height) == Be16(data + 8) &&
                    unsigned(image->components) == Be16(data + 10),
                "image sizes differ from the header");
    }

    int width = -1, height = -1;
    unsigned format = 0;
    if (unsigned char* rgb = LoadRGBImage(InputPath, &width, &height, &format)) {
        Require(image && (image->components == 3 || image->components == 4),
                "RGB of a refused image");
        Require(width == image->width && height == image->height, "RGB sizes differ");
        Require(format == (image->components == 4 ? kReadtexRGBA : kReadtexRGB), "RGB format");
        const std::size_t bytes =
            std::size_t(width) * std::size_t(height) * std::size_t(image->components);
        Require(std::memcmp(rgb, image->pixels, bytes) == 0, "RGB copy differs from the image");
        std::free(rgb);
    }

    if (std::uint16_t* yuv = LoadYUVImage(InputPath, &width, &height)) {
        Require(image && width == image->width && height == image->height, "YUV sizes differ");
        const std::size_t count = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 0; i < count; i++) {
            const unsigned luma = yuv[i] >> 8, chroma = yuv[i] & 0xFF;
            Require(luma >= 16 && luma <= 235 && chroma >= 16 && chroma <= 240,
                    "luma or chroma outside the studio range");
        }
        std::free(yuv);
    }

    // Pixel rows from the top down, through windows that then read backwards; they must be the
    // rows of the whole image.
    if (RawImage* raw = RawImageOpenExact(InputPath)) {
        const unsigned pixelSize = RawImagePixelSize(raw->channels);
        const std::size_t rowBytes = std::size_t(raw->sizeX) * pixelSize;
        unsigned char* row = static_cast<unsigned char*>(std::malloc(rowBytes ? rowBytes : 1));
        Require(row, "cannot allocate a row");
        bool complete = raw->channels > 0;
        for (unsigned y = raw->sizeY; complete && y-- > 0;) {
            complete = RawImageGetPixelRow(raw, row, y, pixelSize);
            if (complete && image) {
                Require(std::memcmp(row, image->pixels + y * rowBytes, rowBytes) == 0,
                        "pixel row differs from the image");
            }
            if (complete) complete = RawImageGetPixelRow(raw, row, y, 1);
        }
        Require(!image || complete, "rows of a loaded image fail");
        std::free(row);
        RawImageRelease(raw);
    }

    // On three threads, the same image or the same message as in one pass.
    if (RawImage* raw = RawImageOpenExact(InputPath)) {
        if (raw->channels > 0) {
            static char single[kHeldMessageBytes], threaded[kHeldMessageBytes];
            single[0] = threaded[0] = '\0';
            char* const holder = HoldReaderMessages(single);
            LoadedImage* one = DecodeImageOnThreads(raw, 1);
            HoldReaderMessages(threaded);
            LoadedImage* three = DecodeImageOnThreads(raw, 3);
            HoldReaderMessages(holder);
            Require(!one == !three, "threads and one pass disagree on success");
            Require(std::strcmp(single, threaded) == 0, "threads and one pass give different messages");
            if (one && three) {
                const std::size_t bytes =
                    std::size_t(one->width) * std::size_t(one->height) * RawImagePixelSize(one->components);
                Require(std::memcmp(one->pixels, three->pixels, bytes) == 0, "threads give other pixels");
            }
            if (one) FreeImage(one);
            if (three) FreeImage(three);
        }
        RawImageRelease(raw);
    }

    // The input in memory: the same outcome as the file. Its native pixels agree with the
    // 8-bit ones, and written back they read the same again.
    LoadedImage* held = ReadImageMemory(data, size, "fuzz");
    Require(!held == !image, "memory and file disagree on success");
    if (held) {
        Require(std::memcmp(held->pixels, image->pixels,
                            std::size_t(image->width) * image->height * RawImagePixelSize(image->components)) == 0,
                "memory and file give other pixels");
        std::free(held->pixels);
        std::free(held);
    }
    if (NativeImage* native = ReadNativeImageMemory(data, size, "fuzz")) {
        Require(image && native->width == image->width && native->height == image->height &&
                    native->channels == image->components,
                "native sizes differ");
        if (native->channels <= 4) {
            std::size_t length = 0;
            unsigned char* file = WriteImageMemory(*native, {}, &length);
            Require(file, "a native image cannot be written");
            NativeImage* again = ReadNativeImageMemory(file, length, "written");
            Require(again && again->bytesPerValue == native->bytesPerValue, "a written image cannot be read");
            Require(std::memcmp(again->pixels, native->pixels,
                                std::size_t(native->width) * native->height * native->channels *
                                    native->bytesPerValue) == 0,
                    "a written image reads back otherwise");
            std::free(again->pixels);
            std::free(again);
            std::free(file);
        }
        std::free(native->pixels);
        std::free(native);
    }

    if (image) {
        std::free(image->pixels);
        std::free(image);
    }
    return 0;
}

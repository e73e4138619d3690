// Whole images: ReadImageFile and the loaders to memory. No GL calls here either.
#include "readtex.h"
#include "readtex_internal.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// BT.601 studio range. The coefficients have three decimals and act on components / 255, so
// scaled by 255000 they become integers and truncation gives the formula's exact value;
// single-precision floats miss it at some inputs (white's Cr comes out as 127.99998).
constexpr std::int32_t kYuvScale = 255000;

unsigned ScaledToByte(std::int32_t scaled) {
    return unsigned(std::clamp(scaled, 0, 254 * kYuvScale) / kYuvScale);
}

std::uint16_t LumaChroma(unsigned r, unsigned g, unsigned b, bool cr) {
    const std::int32_t R = std::int32_t(r), G = std::int32_t(g), B = std::int32_t(b);
    const std::int32_t luma = 16 * kYuvScale + 65481 * R + 128553 * G + 24966 * B;
    const std::int32_t chroma = cr ? 128 * kYuvScale + 112000 * R - 93786 * G - 18214 * B
                                   : 128 * kYuvScale - 37797 * R - 74203 * G + 112000 * B;
    return std::uint16_t(ScaledToByte(luma) << 8 | ScaledToByte(chroma));
}

// Large images are decoded by several threads, each taking the next stretch of rows in turn,
// so that a thread that starts late or meets slower rows takes fewer of them. Most of a large
// image's time is the kernel supplying and zeroing its fresh pages, which only more threads
// make shorter. Four threads give most of the gain; every thread more is one more that can be
// held up, and the decode waits for the last.
constexpr std::size_t kPixelsPerThread = std::size_t(1) << 20;
constexpr unsigned kMostThreads = 4;
constexpr unsigned kStretchesPerThread = 8;

unsigned ProcessorsAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

// What the threads of one decode share.
struct Stretches {
    unsigned char* pixels;
    std::size_t rowBytes;
    unsigned pixelSize;
    unsigned rows, count;              // rows per stretch, and stretches
    std::atomic<unsigned> next;        // the next stretch to take
    std::atomic<unsigned> firstFailed; // the lowest stretch that failed so far, else count
};

struct Worker {
    RawImage* reader;  // a share of the image's reader, or the reader itself
    Stretches* work;
    pthread_t thread;
    bool started;
    char message[kHeldMessageBytes];  // held, never printed: the calling thread says what failed
};

void* DecodeStretches(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    Stretches& work = *worker.work;
    char* const holder = HoldReaderMessages(worker.message);
    for (;;) {
        // Stretches are taken in order, so once one above a failed stretch comes up, so would
        // all the others: they no longer matter.
        const unsigned s = work.next.fetch_add(1, std::memory_order_relaxed);
        if (s >= work.count || s > work.firstFailed.load(std::memory_order_relaxed)) break;
        const unsigned end = std::min<unsigned>(worker.reader->sizeY, (s + 1) * work.rows);
        bool ok = true;
        for (unsigned y = s * work.rows; ok && y < end; y++) {
            ok = RawImageGetPixelRow(worker.reader, work.pixels + y * work.rowBytes, y, work.pixelSize);
        }
        if (!ok) {
            unsigned seen = work.firstFailed.load();
            while (s < seen && !work.firstFailed.compare_exchange_weak(seen, s)) {
            }
            break;
        }
    }
    HoldReaderMessages(holder);
    return nullptr;
}

// Decodes the rows of `raw` into `pixels` on `threads` threads, the calling one among them,
// as far as memory allows more. Returns the first row not known to be decoded: sizeY when all
// are, else the start of the lowest stretch that failed, from which the calling thread goes on
// to meet the failure (or not, when it was only a share's memory) as a single pass would.
unsigned DecodeOnThreads(RawImage* raw, unsigned char* pixels, std::size_t rowBytes,
                         unsigned pixelSize, unsigned threads) {
    Worker* workers = static_cast<Worker*>(std::calloc(threads, sizeof(Worker)));
    if (!workers) return 0;
    Stretches work;
    work.pixels = pixels;
    work.rowBytes = rowBytes;
    work.pixelSize = pixelSize;
    work.count = std::min<unsigned>(raw->sizeY, threads * kStretchesPerThread);
    work.rows = (raw->sizeY + work.count - 1) / work.count;
    work.count = (raw->sizeY + work.rows - 1) / work.rows;
    work.next = 0;
    work.firstFailed = work.count;
    for (unsigned i = 1; i < threads; i++) {
        workers[i].work = &work;
        workers[i].reader = RawImageShare(raw);
    }
    // The threads take no signal, which stays the program's business on its own threads.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (unsigned i = 1; i < threads; i++) {
        Worker& worker = workers[i];
        if (worker.reader) {
            worker.started = pthread_create(&worker.thread, nullptr, DecodeStretches, &worker) == 0;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    workers[0].work = &work;
    workers[0].reader = raw;
    DecodeStretches(&workers[0]);
    for (unsigned i = 1; i < threads; i++) {
        if (workers[i].started) pthread_join(workers[i].thread, nullptr);
        RawImageReleaseShare(workers[i].reader);
    }
    std::free(workers);
    const unsigned failed = work.firstFailed.load();
    return failed < work.count ? failed * work.rows : raw->sizeY;
}

// Decodes an image the loaders have opened and releases the reader, whatever happens.
LoadedImage* DecodeAndRelease(RawImage* raw) {
    LoadedImage* image = DecodeImage(raw);
    RawImageRelease(raw);
    return image;
}

}  // namespace

void FreeImage(LoadedImage* image) {
    std::free(image->pixels);
    std::free(image);
}

unsigned DecodeThreads(const RawImage* raw) {
    const std::size_t pixels = std::size_t(raw->sizeX) * raw->sizeY;
    const std::size_t threads = std::min<std::size_t>(kMostThreads, pixels / kPixelsPerThread);
    return threads < 2 ? 1 : std::min(unsigned(threads), ProcessorsAvailable());
}

LoadedImage* DecodeImage(RawImage* raw) {
    return DecodeImageOnThreads(raw, DecodeThreads(raw));
}

LoadedImage* DecodeImageOnThreads(RawImage* raw, unsigned threads) {
    const unsigned pixelSize = raw->channels >= 4 ? 4 : 3;
    // Verbatim rows lie in file order, so the last one proves the rest are there: a truncated
    // file is refused before the pixel buffer its header claims is allocated.
    if (!IsRle(raw) && raw->sizeY > 0 &&
        !RawImageGetRow(raw, raw->redRow, raw->sizeY - 1, std::min<unsigned>(raw->channels, 4) - 1)) {
        return nullptr;
    }

    LoadedImage* image = static_cast<LoadedImage*>(std::calloc(1, sizeof(LoadedImage)));
    if (!image) {
        SayReaderMessage("Out of memory!\n");
        return nullptr;
    }
    image->width = raw->sizeX;
    image->height = raw->sizeY;
    image->components = raw->channels;
    const std::size_t pixelBytes = (std::size_t(raw->sizeX) + 1) * (std::size_t(raw->sizeY) + 1) * 4;
    image->pixels = static_cast<unsigned char*>(std::malloc(pixelBytes));
    if (!image->pixels) {
        SayReaderMessage("Out of memory!\n");
        std::free(image);
        return nullptr;
    }

    const std::size_t rowBytes = std::size_t(raw->sizeX) * pixelSize;
    threads = std::min<unsigned>(threads, raw->sizeY);
    const unsigned decoded =
        threads > 1 ? DecodeOnThreads(raw, image->pixels, rowBytes, pixelSize, threads) : 0;
    for (unsigned y = decoded; y < raw->sizeY; y++) {
        if (!RawImageGetPixelRow(raw, image->pixels + y * rowBytes, y, pixelSize)) {
            FreeImage(image);
            return nullptr;
        }
    }
    return image;
}

LoadedImage* ReadImageFile(const char* filename) {
    RawImage* raw = OpenImage(filename);
    if (!raw) return nullptr;
    // Without a channel, the header's sizes are backed by no byte of the file at all.
    if (raw->channels == 0) {
        std::fprintf(stderr, "%s: empty SGI image: it has no channel\n", RawImagePath(raw));
        RawImageRelease(raw);
        return nullptr;
    }
    return DecodeAndRelease(raw);
}

RawImage* OpenRGBOrRGBAImage(const char* filename, const char* loader) {
    RawImage* raw = OpenImage(filename);
    if (raw && raw->channels != 3 && raw->channels != 4) {
        std::fprintf(stderr, "Error in %s %d-component images not implemented\n", loader,
                     int(raw->channels));
        RawImageRelease(raw);
        return nullptr;
    }
    return raw;
}

GLubyte* LoadRGBImage(const char* filename, GLint* width, GLint* height, GLenum* format) {
    RawImage* raw = OpenRGBOrRGBAImage(filename, "LoadRGBImage");
    if (!raw) return nullptr;
    LoadedImage* image = DecodeAndRelease(raw);
    if (!image) return nullptr;
    *format = image->components == 4 ? GL_RGBA : GL_RGB;
    *width = image->width;
    *height = image->height;

    const std::size_t bytes =
        std::size_t(image->width) * std::size_t(image->height) * std::size_t(image->components);
    GLubyte* copy = static_cast<GLubyte*>(std::malloc(bytes ? bytes : 1));
    if (copy) std::memcpy(copy, image->pixels, bytes);
    FreeImage(image);
    return copy;
}

GLushort* LoadYUVImage(const char* filename, GLint* width, GLint* height) {
    RawImage* raw = OpenRGBOrRGBAImage(filename, "LoadYUVImage");
    if (!raw) return nullptr;
    LoadedImage* image = DecodeAndRelease(raw);
    if (!image) return nullptr;
    *width = image->width;
    *height = image->height;

    const std::size_t count = std::size_t(image->width) * std::size_t(image->height);
    GLushort* yuv = static_cast<GLushort*>(std::malloc(count ? count * sizeof(GLushort) : 1));
    if (!yuv) {
        FreeImage(image);
        return nullptr;
    }
    const unsigned char* in = image->pixels;
    GLushort* out = yuv;
    for (std::int32_t i = 0; i < image->height; i++) {
        // Cb on even columns, Cr on odd ones, starting afresh on every row.
        for (std::int32_t j = 0; j < image->width; j++) {
            *out++ = LumaChroma(in[0], in[1], in[2], j % 2 == 1);
            in += image->components;
        }
    }
    FreeImage(image);
    return yuv;
}

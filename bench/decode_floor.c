/* decode_floor [--image [--recycle]] (FILE | --serve | --once FILE): the least any decoder of
 * FILE must do. It reads every byte of the file and fills a buffer of the decoded output's
 * size by memcpy from what it read. The output is the PNM a converter writes, width x height
 * x 3 bytes (x 1 for one or two channels), or with --image the image ReadImageFile returns,
 * width x height x 3 (x 4 for four channels or more). The file goes through one small buffer
 * that stays in the cache, as a decoder can read it. The output is a new mapping, whose pages
 * the kernel must supply and zero, as for any decoder's image; with --recycle it comes from
 * malloc and goes back to it, so that a loop of calls reuses the pages as malloc recycles a
 * decoder's own buffers. Decoders pay more (parsing, interleaving, the output's own writes),
 * so their times are quoted as multiples of this one.
 *
 * As a program it is timed as a converter is, from the outside; with --serve it answers the
 * in-process benchmark's requests, with --once FILE one of them in a fresh process
 * (decode_serve.h). Exit status 1 when FILE cannot be read. */
#include "decode_serve.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

enum { ChunkBytes = 256 * 1024 };

static unsigned char Chunk[ChunkBytes];
static int ImageLayout; /* --image */
static int Recycle;     /* --recycle */
static volatile unsigned char Sink; /* keeps the copy from being optimised away */

/* Reads up to ChunkBytes; returns the count, 0 at the end, -1 on an error. */
static ssize_t ReadChunk(int fd) {
    ssize_t done = 0;
    while (done < ChunkBytes) {
        ssize_t got = read(fd, Chunk + done, ChunkBytes - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

static unsigned char* Allocate(size_t bytes) {
    void* p;
    if (Recycle) return malloc(bytes);
    p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? NULL : p;
}

static void Release(unsigned char* pixels, size_t bytes) {
    if (Recycle) {
        free(pixels);
    } else {
        munmap(pixels, bytes);
    }
}

static int Floor(const char* path, const char* out, void (*stop)(void)) {
    size_t bytes, at = 0;
    ssize_t got;
    unsigned channels;
    unsigned char* pixels;
    int fd = open(path, O_RDONLY);
    (void)out; /* nothing decoded, nothing to compare */
    if (fd < 0) return 0;
    got = ReadChunk(fd);
    if (got < 12) {
        close(fd);
        return 0;
    }
    channels = (unsigned)Chunk[10] << 8 | Chunk[11];
    bytes = (size_t)((unsigned)Chunk[6] << 8 | Chunk[7]) * ((unsigned)Chunk[8] << 8 | Chunk[9]) *
            (ImageLayout ? (channels >= 4 ? 4 : 3) : channels >= 3 ? 3 : 1);
    pixels = Allocate(bytes ? bytes : 1);
    if (!pixels) {
        close(fd);
        return 0;
    }
    /* The output is filled from the chunks in turn; a file smaller than its output is copied
     * again from its last chunk, one larger is read to its end all the same. */
    while (got > 0) {
        size_t n = bytes - at < (size_t)got ? bytes - at : (size_t)got;
        memcpy(pixels + at, Chunk, n);
        at += n;
        got = ReadChunk(fd);
    }
    close(fd);
    if (got < 0) {
        Release(pixels, bytes ? bytes : 1);
        return 0;
    }
    while (at < bytes) {
        size_t n = bytes - at < ChunkBytes ? bytes - at : ChunkBytes;
        memcpy(pixels + at, Chunk, n);
        at += n;
    }
    Sink = pixels[bytes ? bytes - 1 : 0];
    stop();
    Release(pixels, bytes ? bytes : 1);
    return 1;
}

static void NoClock(void) {}

int main(int argc, char** argv) {
    ImageLayout = argc > 1 && strcmp(argv[1], "--image") == 0;
    argc -= ImageLayout;
    argv += ImageLayout;
    Recycle = ImageLayout && argc > 1 && strcmp(argv[1], "--recycle") == 0;
    argc -= Recycle;
    argv += Recycle;
    if (argc == 2 && strcmp(argv[1], "--serve") == 0) return ServeDecodes(Floor);
    if (argc == 3 && strcmp(argv[1], "--once") == 0) return DecodeOnce(Floor, argv[2]);
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: decode_floor [--image [--recycle]] (FILE | --serve | --once FILE)\n");
        return 2;
    }
    if (Floor(argv[1], NULL, NoClock)) return 0;
    fprintf(stderr, "decode_floor: cannot read %s\n", argv[1]);
    return 1;
}

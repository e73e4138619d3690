/* decode_floor [--image] FILE | decode_floor [--image] --serve: the least any decoder of FILE
 * must do. It reads every byte of the file and fills a fresh buffer of the decoded output's
 * size by memcpy from what it read. The output is the PNM a converter writes, width x height
 * x 3 bytes (x 1 for one or two channels), or with --image the image ReadImageFile returns,
 * width x height x 3 (x 4 for four channels or more). The file goes through one small buffer
 * that stays in the cache, as a decoder can read it; the output is a new mapping, whose pages
 * the kernel must supply and zero, as for any decoder's image. Decoders pay more (parsing,
 * interleaving, the output's own writes), so their times are quoted as multiples of this one.
 *
 * As a program it is timed as a converter is, from the outside; with --serve it answers the
 * in-process benchmark's requests (decode_serve.h). Exit status 1 when FILE cannot be read. */
#include "decode_serve.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

enum { ChunkBytes = 256 * 1024 };

static unsigned char Chunk[ChunkBytes];
static int ImageLayout; /* --image */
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
    pixels = mmap(NULL, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) {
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
        munmap(pixels, bytes ? bytes : 1);
        return 0;
    }
    while (at < bytes) {
        size_t n = bytes - at < ChunkBytes ? bytes - at : ChunkBytes;
        memcpy(pixels + at, Chunk, n);
        at += n;
    }
    Sink = pixels[bytes ? bytes - 1 : 0];
    stop();
    munmap(pixels, bytes ? bytes : 1);
    return 1;
}

static void NoClock(void) {}

int main(int argc, char** argv) {
    ImageLayout = argc > 1 && strcmp(argv[1], "--image") == 0;
    argc -= ImageLayout;
    argv += ImageLayout;
    if (argc != 2) {
        fprintf(stderr, "usage: decode_floor [--image] FILE | decode_floor [--image] --serve\n");
        return 2;
    }
    if (strcmp(argv[1], "--serve") == 0) return ServeDecodes(Floor);
    if (Floor(argv[1], NULL, NoClock)) return 0;
    fprintf(stderr, "decode_floor: cannot read %s\n", argv[1]);
    return 1;
}

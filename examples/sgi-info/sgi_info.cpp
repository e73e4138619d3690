// sgi-info: the size, channels and bytes per value of SGI image files, read by the Quillworks
// reader.
//
//     sgi-info reflect.rgb
//     reflect.rgb: 256 x 256, 3 channels, 1 byte per value, run-length encoded
//
// Exit status 0 when every file could be read, 1 when one could not (the reader has said why on
// standard error), 2 on a usage error.
#include <quillworks/readtex.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sgi-info FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        RawImage* raw = RawImageOpen(argv[i]);
        if (!raw) {
            status = 1;
            continue;
        }
        // The header's storage word: the kind in the high byte, bytes per value in the low one.
        unsigned bytes = raw->storage & 0xFF;
        bool rle = (raw->storage >> 8) == 1;
        std::printf("%s: %u x %u, %u channel%s, %u byte%s per value, %s\n", argv[i], raw->sizeX,
                    raw->sizeY, raw->channels, raw->channels == 1 ? "" : "s", bytes,
                    bytes == 1 ? "" : "s", rle ? "run-length encoded" : "verbatim");
        RawImageRelease(raw);
    }
    return status;
}

// sgi_to_ppm IN.rgb OUT.ppm: an SGI image of 3 or 4 channels as a binary PPM (alpha dropped),
// top row first, so that any image viewer or ImageMagick can show what the reader reads.
#include "readtex.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.rgb OUT.ppm\n", argv[0]);
        return 2;
    }
    GLint width, height;
    GLenum format;
    GLubyte* pixels = LoadRGBImage(argv[1], &width, &height, &format);
    if (!pixels) return 1;
    const int pixelSize = format == GL_RGBA ? 4 : 3;

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        std::free(pixels);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    // SGI rows run bottom to top, PPM rows top to bottom.
    for (GLint y = height - 1; y >= 0; y--) {
        for (GLint x = 0; x < width; x++) {
            std::fwrite(pixels + (std::size_t(y) * width + x) * pixelSize, 1, 3, out);
        }
    }
    std::free(pixels);
    return std::fclose(out) == 0 ? 0 : 1;
}

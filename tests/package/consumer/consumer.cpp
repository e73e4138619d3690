// A program that would upload an SGI image as a texture if it had a context: one call into each
// installed library (gl_debug names the format), the mipmap loader (and GLU with it) linked in,
// and readtex through it.
#include <quillworks/gl_binding.h>
#include <quillworks/gl_debug.h>
#include <quillworks/readtex_mipmaps.h>
#include <quillworks/rotation.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    float turn[4];
    TrackballDelta(turn, 0.0f, 0.0f, 0.0f, 0.0f);
    GLint width = 0, height = 0;
    GLenum format = 0;
    GLubyte* pixels = LoadRGBImage(argv[1], &width, &height, &format);
    // Nothing has bound GL here (that needs a window), so nothing is uploaded.
    bool uploaded = ContextVersion.Major > 0 && LoadRGBMipmaps(argv[1], GL_RGB);
    const char* formatName = GLEnumName(format);
    std::printf("%d x %d, %s, turn w %g, uploaded %d\n", width, height,
                formatName ? formatName : "no format", turn[3], uploaded);
    std::free(pixels);
    return pixels ? 0 : 1;
}

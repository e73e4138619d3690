// The texture loaders: the only part of the module that needs GL (through GLU).
#include "readtex.h"

#include <GL/glu.h>

#include <cstdlib>

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height) {
    LoadedImage* image = ReadImageFile(filename);
    if (!image) return GL_FALSE;

    GLenum format = GL_RGB;
    if (image->components == 4) {
        format = GL_RGBA;
    } else if (image->components != 3) {
        std::fprintf(stderr, "Error in LoadRGBMipmaps %d-component images not implemented\n",
                     image->components);
        std::free(image->pixels);
        std::free(image);
        return GL_FALSE;
    }

    // The rows go to GLU as packed as they are: the caller's unpack state applies.
    const GLint error = gluBuild2DMipmaps(target, internalFormat, image->width, image->height,
                                          format, GL_UNSIGNED_BYTE, image->pixels);
    *width = image->width;
    *height = image->height;
    std::free(image->pixels);
    std::free(image);
    return error == 0 ? GL_TRUE : GL_FALSE;
}

GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat) {
    GLint width, height;
    return LoadRGBMipmapsForTarget(filename, GL_TEXTURE_2D, internalFormat, &width, &height);
}

// The texture loaders: the only part of the module that needs GL (through GLU).
#include "readtex.h"
#include "readtex_internal.h"

#include <GL/glu.h>

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height) {
    LoadedImage* image = ReadRGBOrRGBAImage(filename, "LoadRGBMipmaps");
    if (!image) return GL_FALSE;
    const GLenum format = image->components == 4 ? GL_RGBA : GL_RGB;

    // The rows go to GLU as packed as they are: the caller's unpack state applies.
    const GLint error = gluBuild2DMipmaps(target, internalFormat, image->width, image->height,
                                          format, GL_UNSIGNED_BYTE, image->pixels);
    *width = image->width;
    *height = image->height;
    FreeImage(image);
    return error == 0 ? GL_TRUE : GL_FALSE;
}

GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat) {
    GLint width, height;
    return LoadRGBMipmapsForTarget(filename, GL_TEXTURE_2D, internalFormat, &width, &height);
}

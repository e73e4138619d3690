// readtex_mipmaps.h: SGI image files to mipmapped GL textures, on top of the reader of
// readtex.h (which this header includes, with gl_binding.h). Library readtex_mipmaps, the one
// part of the reader that calls GL; a program that includes readtex.h alone links no GL.
//
//     glBindTexture(GL_TEXTURE_2D, texture);   // a current context and a bound GL binding
//     if (!LoadRGBMipmaps("wood.rgb", GL_RGB, ReadtexLookup::Exact)) exit(1);
//
// This header brings in gl_binding.h, so it goes before any GL, GLU or GLUT header.
//
// LoadRGBMipmapsForTarget(filename, target, internalFormat, &width, &height, lookup)
//     Builds the image and its whole mipmap chain into the texture bound to `target` with
//     gluBuild2DMipmaps. Needs a current context and a bound GL binding. Images of other than 3
//     or 4 components are refused with "Error in LoadRGBMipmaps %d-component images not
//     implemented\n" before they are decoded. An image wider or taller than the context's
//     GL_MAX_TEXTURE_SIZE, or larger than gluBuild2DMipmaps can take (2^31 bytes of pixels), is
//     refused with a message before it is decoded; an empty one (a width or height of 0), which
//     GLU would refuse without a word, with "<file>: empty SGI image: 8 x 0 pixels", say, and
//     GLU is not called. Where a row's bytes are not a multiple of 4, GL_UNPACK_ALIGNMENT is 1
//     during the upload and then set back to what it was; otherwise no pixel-store state is
//     touched (so a caller's alignment of 8 still applies to rows of 12 bytes). Returns GL_TRUE
//     when GLU succeeded; width and height are stored whenever the image was decoded, even if
//     it then failed. `lookup` and the messages are those of readtex.h.
// LoadRGBMipmaps(filename, internalFormat, lookup)
//     The same for GL_TEXTURE_2D, without the size.
// LoadRGBMipmapsForTargetMemory(bytes, length, name, ...), LoadRGBMipmapsMemory(bytes, length,
// name, internalFormat)
//     The same for an image in memory (see RawImageOpenMemory).
#pragma once

#include "gl_binding.h"
#include "readtex.h"

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height,
                                  ReadtexLookup lookup = ReadtexLookup::Search);
GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat,
                         ReadtexLookup lookup = ReadtexLookup::Search);
GLboolean LoadRGBMipmapsForTargetMemory(const void* bytes, std::size_t length, const char* name,
                                        GLenum target, GLint internalFormat, GLint* width,
                                        GLint* height);
GLboolean LoadRGBMipmapsMemory(const void* bytes, std::size_t length, const char* name,
                               GLint internalFormat);

// The ...Exact names, for callers written against them.
inline GLboolean LoadRGBMipmapsForTargetExact(const char* filename, GLenum target,
                                              GLint internalFormat, GLint* width, GLint* height) {
    return LoadRGBMipmapsForTarget(filename, target, internalFormat, width, height,
                                   ReadtexLookup::Exact);
}
inline GLboolean LoadRGBMipmapsExact(const char* filename, GLint internalFormat) {
    return LoadRGBMipmaps(filename, internalFormat, ReadtexLookup::Exact);
}

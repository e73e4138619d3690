// The texture loaders: the only part of the reader that needs GL (through GLU).
#include "readtex_mipmaps.h"
#include "readtex_internal.h"

#include <GL/glu.h>

#include <cstddef>
#include <cstdint>

using namespace readtex_internal;

namespace {

static_assert(kReadtexRGB == GL_RGB && kReadtexRGBA == GL_RGBA);

// gluBuild2DMipmaps sizes its buffers and strides in GLint: from 2^31 bytes of pixels on it
// overflows and crashes.
constexpr std::uint64_t kGluLargestImage = 0x7FFFFFFF;

// Refuses, before it is decoded, an image GL or GLU cannot take.
bool FitsATexture(const RawImage* raw, unsigned pixelSize) {
    GLint largest = 0;
    if (glGetIntegerv) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest > 0 && (raw->sizeX > largest || raw->sizeY > largest)) {
        ReportFile(RawImagePath(raw), "image of %u x %u pixels, larger than this context's textures (at most %d x %d)",
                   unsigned(raw->sizeX), unsigned(raw->sizeY), largest, largest);
        return false;
    }
    const std::uint64_t bytes = std::uint64_t(raw->sizeX) * raw->sizeY * pixelSize;
    if (bytes > kGluLargestImage) {
        ReportFile(RawImagePath(raw), "image of %u x %u pixels, larger than gluBuild2DMipmaps takes (at most %llu bytes of pixels)",
                   unsigned(raw->sizeX), unsigned(raw->sizeY),
                   static_cast<unsigned long long>(kGluLargestImage));
        return false;
    }
    return true;
}

GLboolean LoadMipmaps(const ImageSource& source, GLenum target, GLint internalFormat,
                      GLint* width, GLint* height) {
    return OneReaderCall([&]() -> GLboolean {
        RawImage* raw = OpenRGBOrRGBAImage(source, "LoadRGBMipmaps");
        if (!raw) return GL_FALSE;
        const unsigned pixelSize = RawImagePixelSize(raw->channels);
        // GLU would refuse an image of no pixel without a word; it is decoded all the same, so that
        // its size is stored.
        const bool empty = raw->sizeX == 0 || raw->sizeY == 0;
        if (empty) {
            ReportFile(RawImagePath(raw), "empty SGI image: %u x %u pixels", unsigned(raw->sizeX),
                       unsigned(raw->sizeY));
        }
        LoadedImage* image = empty || FitsATexture(raw, pixelSize) ? DecodeImage(raw) : nullptr;
        RawImageRelease(raw);
        if (!image) return GL_FALSE;
        *width = image->width;
        *height = image->height;
        if (empty) {
            FreeImage(image);
            return GL_FALSE;
        }
        const GLenum format = RawImagePixelSize(image->components) == 4 ? GL_RGBA : GL_RGB;

        // The rows are packed with no gap. GL's default unpack alignment of 4 would skew rows whose
        // length is not a multiple of 4, so for those alone it is 1 during the upload.
        const bool packed = (std::size_t(image->width) * pixelSize) % 4 != 0;
        GLint alignment = 4;
        if (packed) {
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        }
        const GLint error = gluBuild2DMipmaps(target, internalFormat, image->width, image->height,
                                              format, GL_UNSIGNED_BYTE, image->pixels);
        if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        FreeImage(image);
        return error == 0 ? GL_TRUE : GL_FALSE;
    });
}

}  // namespace

GLboolean LoadRGBMipmapsForTarget(const char* filename, GLenum target, GLint internalFormat,
                                  GLint* width, GLint* height, ReadtexLookup lookup) {
    return LoadMipmaps(FileSource(filename, lookup), target, internalFormat, width, height);
}

GLboolean LoadRGBMipmapsForTargetMemory(const void* bytes, std::size_t length, const char* name,
                                        GLenum target, GLint internalFormat, GLint* width,
                                        GLint* height) {
    return LoadMipmaps(MemorySource(bytes, length, name), target, internalFormat, width, height);
}

GLboolean LoadRGBMipmaps(const char* filename, GLint internalFormat, ReadtexLookup lookup) {
    GLint width, height;
    return LoadRGBMipmapsForTarget(filename, GL_TEXTURE_2D, internalFormat, &width, &height, lookup);
}

GLboolean LoadRGBMipmapsMemory(const void* bytes, std::size_t length, const char* name,
                               GLint internalFormat) {
    GLint width, height;
    return LoadRGBMipmapsForTargetMemory(bytes, length, name, GL_TEXTURE_2D, internalFormat, &width,
                                         &height);
}

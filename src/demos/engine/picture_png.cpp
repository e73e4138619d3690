// picture_png.cpp: RGB pictures to and from PNG files, through libpng's simplified API.

#include "run.h"

#include "files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

bool WritePngTo(OutputFile* out, const Picture& picture, std::string* error) {
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != size_t(picture.Width) * size_t(picture.Height) * 3) {
        *error = "no frame to write";
        DiscardOutput(out);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.Width);
    image.height = png_uint_32(picture.Height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    if (!png_image_write_to_stdio(&image, out->Stream, 0, picture.Rgb.data(), 0, nullptr)) {
        // A failed write is the system's to name ("No space left on device"), not libpng's.
        *error = std::ferror(out->Stream) && errno ? std::strerror(errno)
                                                   : std::string("cannot write the PNG: ") + image.message;
        DiscardOutput(out);
        return false;
    }
    return FinishOutput(out, error);
}

bool ReadPng(const char* path, Picture* picture, std::string* error, int32_t largestWidth,
             int32_t largestHeight) {
    unsigned long long fileBytes = 0;
    std::FILE* file = OpenRegularInput(path, &fileBytes, error);
    if (!file) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        *error = image.message[0] ? image.message : "cannot read";
        std::fclose(file);
        return false;
    }
    // The header's size is checked before a byte is allocated for it.
    const unsigned long long w = image.width, h = image.height;
    if (!PictureSizeIsPlausible(w, h, fileBytes, largestWidth, largestHeight, error)) {
        png_image_free(&image);
        std::fclose(file);
        return false;
    }
    // Whatever the file holds (grey, palette, alpha, 16 bits) comes as 8-bit RGB; alpha is
    // composed on black, which a frame never needs (the demo writes opaque RGB).
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc&) {
        *error = "out of memory for a picture of " + std::to_string(w) + "x" + std::to_string(h);
        png_image_free(&image);
        std::fclose(file);
        return false;
    }
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    std::fclose(file);
    if (!read) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    picture->Width = int32_t(w);
    picture->Height = int32_t(h);
    picture->Rgb = std::move(rgb);
    return true;
}

// picture_png.cpp: RGB pictures to and from PNG files, through libpng's simplified API.

#include "run.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

bool WritePng(const char* path, const Picture& picture, std::string* error) {
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != size_t(picture.Width) * size_t(picture.Height) * 3) {
        *error = "no frame to write";
        return false;
    }
    // Beside the target, renamed over it at the end: a failure leaves what was there.
    const std::string temp = std::string(path) + ".part";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.Width);
    image.height = png_uint_32(picture.Height);
    image.format = PNG_FORMAT_RGB;
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        *error = std::string("cannot create ") + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written =
        png_image_write_to_stdio(&image, file, 0, picture.Rgb.data(), 0, nullptr) != 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = written ? std::string("cannot write: ") + std::strerror(errno)
                         : std::string("cannot write the PNG: ") + image.message;
        unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        *error = std::string("cannot rename ") + temp + " over it: " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadPng(const char* path, Picture* picture, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        *error = image.message[0] ? image.message : "cannot read";
        return false;
    }
    // Whatever the file holds (grey, palette, alpha, 16 bits) comes as 8-bit RGB; alpha is
    // composed on black, which a frame never needs (the demo writes opaque RGB).
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    picture->Width = int32_t(image.width);
    picture->Height = int32_t(image.height);
    picture->Rgb = std::move(rgb);
    return true;
}

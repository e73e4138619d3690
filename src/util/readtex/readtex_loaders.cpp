// Whole images: ReadImageFile and the loaders to memory.
#include "readtex.h"
#include "readtex_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace readtex_internal {

namespace {

// BT.601 studio range. The coefficients have three decimals and act on components / 255, so
// scaled by 255000 they become integers and truncation gives the formula's exact value;
// single-precision floats miss it at some inputs (white's Cr comes out as 127.99998).
constexpr std::int32_t kYuvScale = 255000;

// Clamping comes before the conversion to unsigned, so a negative sum becomes 0 instead of
// wrapping. Components of 0 to 255 stay inside the clamp anyway: luma runs from 16 to 235 and
// chroma from 16 to 240. The division drops the fraction, so 81.48 gives 81.
unsigned ScaledToByte(std::int32_t scaled) {
    return unsigned(std::clamp(scaled, 0, 254 * kYuvScale) / kYuvScale);
}

// Packs luma into the high byte and one chroma, Cr or Cb, into the low byte of a native 16-bit
// value. White gives 235 and 128, so 0xEB80; pure red with cr set gives 81 and 240, so 0x51F0.
std::uint16_t LumaChroma(unsigned r, unsigned g, unsigned b, bool cr) {
    const std::int32_t R = std::int32_t(r), G = std::int32_t(g), B = std::int32_t(b);
    // The largest sum for byte components is 61,200,000 (chroma 240 times the scale), far inside
    // 32 bits. The luma weights add up to 219000 and each chroma's weights to zero, which is why
    // greys get exactly 128 for chroma.
    const std::int32_t luma = 16 * kYuvScale + 65481 * R + 128553 * G + 24966 * B;
    const std::int32_t chroma = cr ? 128 * kYuvScale + 112000 * R - 93786 * G - 18214 * B
                                   : 128 * kYuvScale - 37797 * R - 74203 * G + 112000 * B;
    return std::uint16_t(ScaledToByte(luma) << 8 | ScaledToByte(chroma));
}

// What ReadtexSetPixelLimit set, 0 for the default.
std::atomic<std::uint64_t> gPixelLimit{0};

// Decodes an image the loaders have opened and releases the reader, whatever happens.
LoadedImage* DecodeAndRelease(RawImage* raw) {
    // The decoded image has its own allocations, so it outlives the reader released on the next
    // line.
    LoadedImage* image = DecodeImage(raw);
    RawImageRelease(raw);
    return image;
}

}  // namespace

// Needs a non-null image, but its pixels may be null. The pixels go first because their pointer
// lives in the struct.
void FreeImage(LoadedImage* image) {
    std::free(image->pixels);
    std::free(image);
}

LoadedImage* DecodeImage(RawImage* raw) {
    return DecodeImageOnThreads(raw, DecodeThreads(raw));
}

// Returns a complete image or null, and leaves raw open for the caller to release either way. The
// checks run from cheap to costly, before any allocation. A verbatim file needs at least one
// channel here, since the probe's channel index is the count minus one; the probe looks no further
// than the fourth channel.
LoadedImage* DecodeImageOnThreads(RawImage* raw, unsigned threads) {
    const unsigned pixelSize = RawImagePixelSize(raw->channels);
    // Verbatim rows lie in file order, so the last one proves the rest are there: a truncated
    // file is refused before the pixel buffer its header claims is allocated.
    if (!IsRle(raw) && raw->sizeY > 0 &&
        !RawImageGetRow(raw, raw->redRow, raw->sizeY - 1, std::min<unsigned>(raw->channels, 4) - 1)) {
        return nullptr;
    }
    // Run-length encoded, a few hundred kilobytes of header and tables can claim gigabytes of
    // pixels.
    const std::uint64_t pixels = std::uint64_t(raw->sizeX) * raw->sizeY;
    // The product was widened to 64 bits first, so large sizes cannot wrap below the limit. An
    // image of exactly the limit passes.
    if (pixels > ReadtexPixelLimit()) {
        ReportFile(RawImagePath(raw),
                   "image of %u x %u pixels, more than the %llu pixels an image may have here",
                   unsigned(raw->sizeX), unsigned(raw->sizeY),
                   static_cast<unsigned long long>(ReadtexPixelLimit()));
        return nullptr;
    }

    LoadedImage* image = static_cast<LoadedImage*>(std::calloc(1, sizeof(LoadedImage)));
    if (!image) {
        SayOutOfMemory();
        return nullptr;
    }
    image->width = raw->sizeX;
    image->height = raw->sizeY;
    image->components = raw->channels;
    // Room for one more column and row than the image has, at four bytes a pixel whatever the
    // channel count: a 2 x 2 image gets 3 * 3 * 4 = 36 bytes. The size is never zero, so a null
    // from malloc can only mean failure.
    const std::size_t pixelBytes = (std::size_t(raw->sizeX) + 1) * (std::size_t(raw->sizeY) + 1) * 4;
    image->pixels = static_cast<unsigned char*>(std::malloc(pixelBytes));
    if (!image->pixels) {
        SayOutOfMemory();
        std::free(image);
        return nullptr;
    }

    // The lambda captures nothing and works only through the reader and job passed to it. Rows are
    // sizeX * pixelSize bytes apart, without padding, which LoadRGB and LoadYUV rely on when they
    // walk the pixels as one block. The false stands where ReadNative passes its top-down choice.
    const RowJob job = {[](RawImage* reader, const RowJob& j, unsigned y) {
                            return RawImageGetPixelRow(reader, j.Row(reader, y), y, j.pixelSize);
                        },
                        image->pixels, std::size_t(raw->sizeX) * pixelSize, pixelSize, false, true};
    // One failed decode discards the whole image; callers never see partly filled pixels.
    if (!DecodeRows(raw, job, threads)) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// A non-null result belongs to the caller, who must release it. On a wrong channel count the
// reader is released here, so null leaves nothing to clean up.
RawImage* OpenRGBOrRGBAImage(const ImageSource& source, const char* loader) {
    RawImage* raw = OpenImage(source);
    if (raw && raw->channels != 3 && raw->channels != 4) {
        char line[128];
        std::snprintf(line, sizeof line, "Error in %s %d-component images not implemented\n", loader,
                      int(raw->channels));
        SayReaderMessage(line);
        RawImageRelease(raw);
        return nullptr;
    }
    return raw;
}

namespace {

// Channel counts above four are let through to the decoder. The zero test has to come before
// decoding, because DecodeImageOnThreads subtracts one from the count.
LoadedImage* ReadImage(const ImageSource& source) {
    return OneReaderCall([&]() -> LoadedImage* {
        RawImage* raw = OpenImage(source);
        if (!raw) return nullptr;
        // Without a channel, the header's sizes are backed by no byte of the file at all.
        if (raw->channels == 0) {
            ReportFile(RawImagePath(raw), "empty SGI image: it has no channel");
            RawImageRelease(raw);
            return nullptr;
        }
        return DecodeAndRelease(raw);
    });
}

// The result is a malloc block of its own that the caller must free. Width, height and format are
// written only after decoding succeeds, so a failed open or decode leaves them untouched.
unsigned char* LoadRGB(const ImageSource& source, int* width, int* height, unsigned* format) {
    return OneReaderCall([&]() -> unsigned char* {
        RawImage* raw = OpenRGBOrRGBAImage(source, "LoadRGBImage");
        if (!raw) return nullptr;
        LoadedImage* image = DecodeAndRelease(raw);
        if (!image) return nullptr;
        *format = image->components == 4 ? kReadtexRGBA : kReadtexRGB;
        *width = image->width;
        *height = image->height;

        // Counts only real pixels, leaving out the decoder's spare row and column: a 2 x 2 RGB
        // image copies 12 of its 36 bytes.
        const std::size_t bytes =
            std::size_t(image->width) * std::size_t(image->height) * std::size_t(image->components);
        // An empty image still asks for one byte, because malloc(0) may return null and would look
        // like a failure.
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        if (copy) std::memcpy(copy, image->pixels, bytes);
        FreeImage(image);
        return copy;
    });
}

// Gives one 16-bit word per pixel. Each word's chroma comes from its own pixel, with no averaging
// between neighbours, and alpha is ignored.
std::uint16_t* LoadYUV(const ImageSource& source, int* width, int* height) {
    return OneReaderCall([&]() -> std::uint16_t* {
        RawImage* raw = OpenRGBOrRGBAImage(source, "LoadYUVImage");
        if (!raw) return nullptr;
        LoadedImage* image = DecodeAndRelease(raw);
        if (!image) return nullptr;
        *width = image->width;
        *height = image->height;

        const std::size_t count = std::size_t(image->width) * std::size_t(image->height);
        std::uint16_t* yuv =
            static_cast<std::uint16_t*>(std::malloc(count ? count * sizeof(std::uint16_t) : 1));
        if (!yuv) {
            FreeImage(image);
            return nullptr;
        }
        // Both pointers run straight through the image, in stepping by the component count so that
        // a fourth byte is skipped. The chroma choice follows the column, not the position in the
        // output: at width 3, word 3 starts the second row and carries Cb again, although its
        // index is odd.
        const unsigned char* in = image->pixels;
        std::uint16_t* out = yuv;
        for (std::int32_t i = 0; i < image->height; i++) {
            // Cb on even columns, Cr on odd ones, starting afresh on every row.
            for (std::int32_t j = 0; j < image->width; j++) {
                *out++ = LumaChroma(in[0], in[1], in[2], j % 2 == 1);
                in += image->components;
            }
        }
        FreeImage(image);
        return yuv;
    });
}

// Keeps every channel and the stored width of the values. The tests form one else-if chain so that
// each outcome after a successful open reaches the single release at the end. Their order matters:
// the zero-channel test guards the channel index in the next one, and the allocation comes last.
NativeImage* ReadNative(const ImageSource& source, ReadtexRows rows) {
    return OneReaderCall([&]() -> NativeImage* {
        RawImage* raw = OpenImage(source);
        if (!raw) return nullptr;
        NativeImage* image = nullptr;
        const std::uint64_t pixels = std::uint64_t(raw->sizeX) * raw->sizeY;
        // Read once, so the tests and their messages agree even if another thread changes the
        // limit meanwhile. Beyond four channels the limit counts values: with a limit of 1000
        // pixels, a five-channel image may have at most 800.
        const std::uint64_t limit = ReadtexPixelLimit();
        if (raw->channels == 0) {
            ReportFile(RawImagePath(raw), "empty SGI image: it has no channel");
        } else if (!IsRle(raw) && raw->sizeY > 0 &&
                   !RawImageGetRow(raw, raw->redRow, raw->sizeY - 1, raw->channels - 1)) {
            // Verbatim rows lie in file order: the last one proves the rest are there.
        } else if (pixels > limit) {
            ReportFile(RawImagePath(raw),
                       "image of %u x %u pixels, more than the %llu pixels an image may have here",
                       unsigned(raw->sizeX), unsigned(raw->sizeY), static_cast<unsigned long long>(limit));
        } else if (raw->channels > 4 && pixels * raw->channels > limit * 4) {
            // Tables of a few hundred kilobytes can claim 65535 channels.
            ReportFile(RawImagePath(raw),
                       "image of %u x %u pixels in %u channels, more values than %llu pixels of four",
                       unsigned(raw->sizeX), unsigned(raw->sizeY), unsigned(raw->channels),
                       static_cast<unsigned long long>(limit));
        } else if (!(image = static_cast<NativeImage*>(std::calloc(1, sizeof(NativeImage))))) {
            SayOutOfMemory();
        } else {
            // Only the low byte of storage holds the value size; the mask drops the rest.
            const unsigned bytesPerValue = raw->storage & 0xFF;
            // The distance between output rows: 100 pixels of three two-byte channels take 600
            // bytes.
            const std::size_t rowBytes = std::size_t(raw->sizeX) * raw->channels * bytesPerValue;
            image->width = raw->sizeX;
            image->height = raw->sizeY;
            image->channels = raw->channels;
            image->bytesPerValue = std::int32_t(bytesPerValue);
            // Every byte is written: no need to clear them first.
            const std::size_t bytes = rowBytes * raw->sizeY;
            image->pixels = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
            // The pixel size is 0 because this row function, unlike the one in
            // DecodeImageOnThreads, does not use it.
            const RowJob job = {[](RawImage* reader, const RowJob& j, unsigned y) {
                                    return GetNativeRow(reader, j.Row(reader, y), y);
                                },
                                image->pixels, rowBytes, 0, rows == ReadtexRows::TopDown, true};
            const unsigned threads = DecodeThreads(raw);
            if (!image->pixels) SayOutOfMemory();
            // Verbatim rows of no pixel hold no byte to read, however many rows and channels
            // the header claims; run-length ones are as many as their tables, which the file holds.
            const bool nothingToRead = !IsRle(raw) && raw->sizeX == 0;
            // The null test comes first, so DecodeRows never gets a missing buffer. With nothing
            // to read, decoding is skipped and the empty image counts as a success. On failure the
            // pointer is cleared, as the shared return below hands it out.
            if (!image->pixels || (!nothingToRead && !DecodeRows(raw, job, threads))) {
                std::free(image->pixels);
                std::free(image);
                image = nullptr;
            }
        }
        RawImageRelease(raw);
        return image;
    });
}

}  // namespace

}  // namespace readtex_internal

using namespace readtex_internal;

NativeImage* ReadNativeImage(const char* filename, ReadtexRows rows, ReadtexLookup lookup) {
    return ReadNative(FileSource(filename, lookup), rows);
}

// The result has its own memory, so the caller's bytes are needed only until this returns.
NativeImage* ReadNativeImageMemory(const void* bytes, std::size_t length, const char* name,
                                   ReadtexRows rows) {
    return ReadNative(MemorySource(bytes, length, name), rows);
}

LoadedImage* ReadImageFile(const char* filename, ReadtexLookup lookup) {
    return ReadImage(FileSource(filename, lookup));
}

LoadedImage* ReadImageMemory(const void* bytes, std::size_t length, const char* name) {
    return ReadImage(MemorySource(bytes, length, name));
}

unsigned char* LoadRGBImage(const char* filename, int* width, int* height, unsigned* format,
                            ReadtexLookup lookup) {
    return LoadRGB(FileSource(filename, lookup), width, height, format);
}

unsigned char* LoadRGBImageMemory(const void* bytes, std::size_t length, const char* name,
                                  int* width, int* height, unsigned* format) {
    return LoadRGB(MemorySource(bytes, length, name), width, height, format);
}

std::uint16_t* LoadYUVImage(const char* filename, int* width, int* height, ReadtexLookup lookup) {
    return LoadYUV(FileSource(filename, lookup), width, height);
}

std::uint16_t* LoadYUVImageMemory(const void* bytes, std::size_t length, const char* name,
                                  int* width, int* height) {
    return LoadYUV(MemorySource(bytes, length, name), width, height);
}

// Passing 0 restores the default, so a limit of zero pixels cannot be set. Relaxed order is enough
// because the number stands alone and no other data is published with it.
void ReadtexSetPixelLimit(std::uint64_t pixels) {
    gPixelLimit.store(pixels, std::memory_order_relaxed);
}

// Loads once into a local, so the value tested is the value returned even when a store happens in
// between.
std::uint64_t ReadtexPixelLimit() {
    const std::uint64_t set = gPixelLimit.load(std::memory_order_relaxed);
    return set ? set : kReadtexDefaultPixelLimit;
}

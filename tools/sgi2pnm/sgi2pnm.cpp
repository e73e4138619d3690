// sgi2pnm IN.rgb OUT.pnm: an SGI image as a binary PGM (P5) or PPM (P6), decoded by the
// project's reader. Any viewer or netpbm tool takes the result.
//
// One channel becomes PGM; two channels (grey and alpha) become the PGM of the grey channel;
// three or more become PPM of the first three. PNM has no alpha: it is dropped, as ImageMagick
// and netpbm do. Files of one byte per value give maxval 255, files of two bytes maxval 65535
// with every value whole, byte for byte as netpbm's sgitopnm writes them. PNM runs top to bottom
// while SGI stores the bottom row first, so rows are decoded from the top down, a few at a time:
// memory stays a few rows whatever the image's size.
//
// Only IN itself is read, never a file of the same name in the working directory. IN may be
// "-" for standard input: a pipe is held in a temporary file first (the reader needs to seek),
// for images of at most kHeldPixelLimit pixels, once its header has been read and checked, and
// no more of it than that header's image can take.
//
// OUT is written by the rules of files.h, as `cp` writes its target: "-", "/dev/stdout",
// "/dev/fd/N" and the like are the caller's descriptors, written in place with devices and
// FIFOs; a regular OUT is replaced only once the whole image is decoded, keeping its inode,
// owner, links and mode. What `cp` refuses is refused before anything is decoded: an OUT that
// may not be written, a symbolic link loop, a dangling symbolic link, and OUT that is IN.
//
// Exit status: 0 on success, 1 when the image cannot be read or the output not written,
// 2 on a usage error.
#include "files.h"
#include "input.h"
#include "readtex.h"
#include "readtex_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: sgi2pnm IN.rgb OUT.pnm\n"
    "Converts an SGI image to a binary PGM or PPM; values of two bytes stay 16-bit.\n"
    "IN may be - for standard input, OUT - for standard output.\n";

constexpr std::size_t kBatchBytes = std::size_t(256) << 10;  // rows per write: a few hundred KB

// Standard input is held whole: at most this many pixels (the limit of the reader's in-memory
// loaders, Pillow's).
constexpr std::uint64_t kHeldPixelLimit = kReadtexDefaultPixelLimit;

constexpr unsigned kSgiMagic = 474;
constexpr unsigned kSgiHeaderBytes = 512;

constexpr char kStandardInput[] = "sgi2pnm: standard input";
constexpr char kStandardOutput[] = "sgi2pnm: standard output";

void SayError(const char* name, int error) {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}

// ---------------------------------------------------------------------------------------------
// Standard input.

// The most bytes an SGI file of this header can need: verbatim rows, or run-length rows stored
// at their largest (a control per value, as no encoder does) after their tables. 0 when the
// header is not an SGI file's.
std::uint64_t LargestFile(const unsigned char* header) {
    const auto be16 = [&](int at) { return std::uint64_t(header[at] << 8 | header[at + 1]); };
    const std::uint64_t storage = header[2], bytes = header[3], x = be16(6), y = be16(8), z = be16(10);
    if (be16(0) != kSgiMagic || storage > 1 || (bytes != 1 && bytes != 2)) return 0;
    if (storage == 0) return kSgiHeaderBytes + x * y * z * bytes;
    return kSgiHeaderBytes + y * z * (8 + (2 * x + 2) * bytes);
}

// The reader of standard input: the file itself when it is one read from its start, else a
// held copy of no more than the header says the image can take. The header is read and checked
// first: what is not an SGI file is refused before anything more is read.
RawImage* OpenStandardInput() {
    if (StandardStreamWasClosed(0)) {
        SayError(kStandardInput, EBADF);
        return nullptr;
    }
    bool fromStart = false;
    if (!StandardInputIsFileFromStart(&fromStart)) {
        SayError(kStandardInput, errno);
        return nullptr;
    }
    if (fromStart) return RawImageOpenDescriptor(DuplicateStandardInput(), kStandardInput);

    std::vector<unsigned char> buffer(kBatchBytes);
    const long long header = ReadStandardInput(buffer.data(), kSgiHeaderBytes);
    if (header < 0) {
        SayError(kStandardInput, errno);
        return nullptr;
    }
    // A short header is the reader's to name.
    std::uint64_t limit = std::uint64_t(header);
    if (header >= 12) {
        limit = LargestFile(buffer.data());
        if (limit == 0) {
            std::fprintf(stderr, "%s: not an SGI file\n", kStandardInput);
            return nullptr;
        }
        const auto be16 = [&](int at) { return std::uint64_t(buffer[at] << 8 | buffer[at + 1]); };
        const std::uint64_t x = be16(6), y = be16(8);
        if (x * y > kHeldPixelLimit) {
            std::fprintf(stderr, "%s: an image of %llu x %llu pixels, more than the %llu held from standard input\n",
                         kStandardInput, (unsigned long long)x, (unsigned long long)y,
                         (unsigned long long)kHeldPixelLimit);
            return nullptr;
        }
        limit = std::max<std::uint64_t>(limit, std::uint64_t(header));
    }
    const int fd = OpenScratchFile();
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot hold it in a temporary file: %s\n", kStandardInput, std::strerror(errno));
        return nullptr;
    }
    std::uint64_t held = 0;
    for (long long got = header; got > 0;) {
        if (!WriteAll(fd, buffer.data(), std::size_t(got))) {
            std::fprintf(stderr, "%s: cannot hold it in a temporary file: %s\n", kStandardInput, std::strerror(errno));
            CloseInput(fd);
            return nullptr;
        }
        held += std::uint64_t(got);
        got = ReadStandardInput(buffer.data(), std::size_t(std::min<std::uint64_t>(buffer.size(), limit - held)));
        if (got < 0) {
            SayError(kStandardInput, errno);
            CloseInput(fd);
            return nullptr;
        }
    }
    return RawImageOpenDescriptor(fd, kStandardInput);
}

// ---------------------------------------------------------------------------------------------
// The PNM.

enum class Outcome { Done, ReadFailed, WriteFailed };

bool Put(std::FILE* out, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, out) == count;
}

// The PNM of `raw`, top row first, on `out`.
Outcome WritePnm(RawImage* raw, std::FILE* out) {
    const unsigned samples = ReadtexColoursOf(raw->channels).colours;
    const bool wide = (raw->storage & 0xFF) == 2;
    const std::size_t width = raw->sizeX;
    const std::size_t rowBytes = width * samples * (wide ? 2 : 1);
    char header[64];
    const int headerBytes = std::snprintf(header, sizeof header, "P%c\n%u %u\n%u\n", samples == 3 ? '6' : '5',
                                          unsigned(raw->sizeX), unsigned(raw->sizeY), wide ? 65535u : 255u);
    if (!Put(out, header, std::size_t(headerBytes))) return Outcome::WriteFailed;

    // No more rows than the image has, and not cleared: at 256 x 256 the zeroed pages of a
    // full batch cost more than the decode.
    const std::size_t rowsPerBatch = std::clamp<std::size_t>(kBatchBytes / rowBytes, 1, raw->sizeY);
    const std::unique_ptr<unsigned char, void (*)(void*)> batchBytes(
        static_cast<unsigned char*>(std::malloc(rowsPerBatch * rowBytes)), std::free);
    unsigned char* const batch = batchBytes.get();
    if (!batch) {
        errno = ENOMEM;
        return Outcome::WriteFailed;
    }
    std::vector<unsigned char> words(wide && samples == 3 ? 2 * width : 0);
    for (unsigned top = raw->sizeY; top > 0;) {
        std::size_t filled = 0;
        for (; filled < rowsPerBatch && top > 0; ++filled) {
            unsigned char* row = batch + filled * rowBytes;
            --top;
            if (!wide) {
                if (!RawImageGetPixelRow(raw, row, top, samples)) return Outcome::ReadFailed;
            } else if (samples == 1) {
                if (!RawImageGetWordRow(raw, row, top, 0)) return Outcome::ReadFailed;
            } else {
                for (unsigned z = 0; z < 3; z++) {
                    if (!RawImageGetWordRow(raw, words.data(), top, z)) return Outcome::ReadFailed;
                    for (std::size_t x = 0; x < width; x++) std::memcpy(row + 6 * x + 2 * z, &words[2 * x], 2);
                }
            }
        }
        if (!Put(out, batch, filled * rowBytes)) return Outcome::WriteFailed;
    }
    return Outcome::Done;
}

// The PNM into `out`, put in place on success.
int Convert(RawImage* raw, OutputFile* out, const char* name) {
    const Outcome outcome = WritePnm(raw, out->Stream);
    const int error = errno;
    std::string why;
    if (outcome == Outcome::Done && FinishOutput(out, &why)) return 0;
    if (outcome == Outcome::Done) {
        std::fprintf(stderr, "%s: %s\n", name, why.c_str());
        return 1;
    }
    DiscardOutput(out);
    if (outcome == Outcome::WriteFailed) SayError(name, error);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    TakeStandardStreams();
    PrepareArguments(&argc, &argv);
    std::vector<const char*> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "sgi2pnm: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto [inPath, outPath, fromStandardInput, inName, outName] =
        NameConverterPaths(paths[0], paths[1], kStandardInput, kStandardOutput);

    OutputFile out;
    bool descriptor = false;
    if (!StartOutput(outPath, outName, &out, &descriptor)) return 1;
    std::string why;

    RawImage* raw = nullptr;
    if (fromStandardInput) {
        raw = OpenStandardInput();
    } else {
        // The reader's own open: a FIFO never waits, and on Windows the path is UTF-8.
        const int fd = readtex_internal::OpenFileForReading(inPath);
        if (fd < 0) {
            std::perror(inPath);
        } else {
            raw = RawImageOpenDescriptor(fd, inPath);  // prints its own message on failure
        }
    }
    int status = 1;
    if (!raw) {
        // said already
    } else if (raw->channels == 0) {
        std::fprintf(stderr, "%s: empty SGI image: it has no channel\n", inName);
    } else if (raw->sizeX == 0 || raw->sizeY == 0) {
        std::fprintf(stderr, "%s: empty SGI image: %u x %u pixels, nothing to convert\n", inName,
                     unsigned(raw->sizeX), unsigned(raw->sizeY));
    } else if (!descriptor && !OpenOutput(outPath, &out, &why)) {
        std::fprintf(stderr, "%s: %s\n", outName, why.c_str());
    } else if (OutputIsFileOf(out, raw->stream)) {
        // Written in place, it would overwrite what is still to be read; cp refuses it too.
        if (descriptor)
            std::fprintf(stderr, "%s: is the input file, not written\n", outName);
        else
            std::fprintf(stderr, "sgi2pnm: '%s' and '%s' are the same file\n", inPath, outPath);
    } else {
        status = Convert(raw, &out, outName);
    }
    if (out.Stream) DiscardOutput(&out);
    RawImageRelease(raw);
    return status;
}

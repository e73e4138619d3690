// pnm2sgi [--verbatim] [--name=TEXT] IN.pnm OUT.rgb: a binary PGM (P5), PPM (P6) or PAM (P7)
// as an SGI image, written by the project's writer; sgi2pnm's converse.
//
// PGM gives one channel, PPM three; a PAM gives its DEPTH of 1 to 4 channels (GRAYSCALE_ALPHA
// two, RGB_ALPHA four). A maxval of 255 gives one byte per value and 65535 two, every value
// whole, so that sgi2pnm gives the PNM back byte for byte; any other maxval is scaled to the
// nearest value of 255 (up to 255) or 65535 (above). The file is run-length encoded unless
// --verbatim is given; --name fills its 79-byte name field. Plain (ASCII) PNM is refused.
//
// IN may be "-" for standard input; only IN itself is read. OUT is written as sgi2pnm writes
// its OUT (files.h): "-" and the descriptor paths in place, a regular OUT replaced only once
// the whole image is encoded, keeping its inode, owner, links and mode, and OUT that is IN
// refused. Images of more than kReadtexDefaultPixelLimit pixels are refused. A regular OUT is
// written a band of rows at a time as they are read; any other gets the file once it is whole.
//
// Exit status: 0 on success, 1 when the image cannot be read or the output not written,
// 2 on a usage error.
#include "files.h"
#include "input.h"
#include "readtex.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: pnm2sgi [--verbatim] [--name=TEXT] IN.pnm OUT.rgb\n"
    "Converts a binary PGM, PPM or PAM to an SGI image, run-length encoded unless --verbatim;\n"
    "values of two bytes stay 16-bit. IN may be - for standard input, OUT - for standard output.\n";

constexpr char kStandardInput[] = "pnm2sgi: standard input";
constexpr char kStandardOutput[] = "pnm2sgi: standard output";

// ---------------------------------------------------------------------------------------------
// The PNM.

struct Pnm {
    unsigned width = 0, height = 0, depth = 0, maxval = 0;
};

// Reads one header token (skipping white space and comments) into `token`, and the one
// white-space character behind it into `after`; false at the end.
bool Token(std::FILE* in, std::string* token, int* after = nullptr) {
    token->clear();
    int c = std::fgetc(in);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') c = std::fgetc(in);
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = std::fgetc(in);
    }
    while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
        token->push_back(char(c));
        if (token->size() > 64) return false;
        c = std::fgetc(in);
    }
    // One white-space character ends the header; the samples follow it.
    if (after) *after = c;
    return !token->empty();
}

bool Number(const std::string& text, unsigned* value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = unsigned(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// The header of a P5, P6 or P7 file, the stream left at its first sample. Null, else the reason.
const char* ReadHeader(std::FILE* in, Pnm* pnm) {
    std::string magic, token;
    if (!Token(in, &magic) || magic.size() != 2 || magic[0] != 'P') return "not a PNM or PAM file";
    if (magic == "P1" || magic == "P2" || magic == "P3") return "a plain (ASCII) PNM, which is not read: convert it with pnmtopnm first";
    if (magic == "P4") return "a PBM, which is not read: convert it with pbmtopgm first";
    if (magic == "P5" || magic == "P6") {
        if (!Token(in, &token) || !Number(token, &pnm->width) || !Token(in, &token) || !Number(token, &pnm->height) ||
            !Token(in, &token) || !Number(token, &pnm->maxval))
            return "a malformed PNM header";
        pnm->depth = magic == "P6" ? 3 : 1;
        return nullptr;
    }
    if (magic != "P7") return "not a PNM or PAM file";
    for (;;) {
        if (!Token(in, &token)) return "a malformed PAM header";
        if (token == "ENDHDR") break;
        std::string value;
        int after = 0;
        if (!Token(in, &value, &after)) return "a malformed PAM header";
        if (token == "TUPLTYPE") {
            // The rest of the line names the tuple; the depth says what matters.
            for (int c = after; c != '\n' && c != EOF;) c = std::fgetc(in);
            continue;
        }
        unsigned* field = token == "WIDTH" ? &pnm->width : token == "HEIGHT" ? &pnm->height
                          : token == "DEPTH" ? &pnm->depth : token == "MAXVAL" ? &pnm->maxval : nullptr;
        if (!field || !Number(value, field)) return "a malformed PAM header";
    }
    return nullptr;
}

// Whether the header describes an image pnm2sgi writes; false after a message naming `name`.
bool Writable(const char* name, const Pnm& pnm) {
    if (pnm.width == 0 || pnm.height == 0 || pnm.width > 65535 || pnm.height > 65535) {
        std::fprintf(stderr, "%s: an image of %u x %u pixels, where an SGI image has 1 to 65535 a side\n", name,
                     pnm.width, pnm.height);
        return false;
    }
    if (pnm.depth < 1 || pnm.depth > 4) {
        std::fprintf(stderr, "%s: %u samples a pixel, where an SGI image has 1 to 4 channels\n", name, pnm.depth);
        return false;
    }
    if (pnm.maxval < 1 || pnm.maxval > 65535) {
        std::fprintf(stderr, "%s: a maxval of %u, where 1 to 65535 exist\n", name, pnm.maxval);
        return false;
    }
    if (std::uint64_t(pnm.width) * pnm.height > kReadtexDefaultPixelLimit) {
        std::fprintf(stderr, "%s: an image of %u x %u pixels, more than the %llu pnm2sgi takes\n", name, pnm.width,
                     pnm.height, static_cast<unsigned long long>(kReadtexDefaultPixelLimit));
        return false;
    }
    return true;
}

// The samples of `in` (its header read), handed to the writer a band of rows at a time, top row
// first, values scaled to 255 or 65535 and left big-endian, as the SGI file stores them.
struct Samples {
    std::FILE* in;
    const char* name;
    Pnm pnm;
    unsigned bytes;      // per value
    std::size_t total;   // bytes of samples
};

bool FillRows(unsigned char* pixels, unsigned first, unsigned count, void* context) {
    const Samples& samples = *static_cast<const Samples*>(context);
    const Pnm& pnm = samples.pnm;
    const std::size_t rowBytes = std::size_t(pnm.width) * pnm.depth * samples.bytes;
    const std::size_t size = std::size_t(count) * rowBytes;
    const std::size_t got = std::fread(pixels, 1, size, samples.in);
    if (got != size) {
        if (std::ferror(samples.in)) {
            std::fprintf(stderr, "%s: %s\n", samples.name, std::strerror(errno));
        } else {
            std::fprintf(stderr, "%s: truncated: it ends after %zu of its %zu bytes of samples\n", samples.name,
                         std::size_t(first) * rowBytes + got, samples.total);
        }
        return false;
    }
    const unsigned top = samples.bytes == 2 ? 65535 : 255;
    if (pnm.maxval == top) return true;
    for (std::size_t i = 0; i < size; i += samples.bytes) {
        unsigned char* p = pixels + i;
        unsigned v = samples.bytes == 2 ? unsigned(p[0] << 8 | p[1]) : *p;
        if (v > pnm.maxval) {
            std::fprintf(stderr, "%s: a sample of %u, above the maxval %u\n", samples.name, v, pnm.maxval);
            return false;
        }
        v = unsigned((std::uint64_t(v) * top + pnm.maxval / 2) / pnm.maxval);
        if (samples.bytes == 2) {
            p[0] = static_cast<unsigned char>(v >> 8);
            p[1] = static_cast<unsigned char>(v);
        } else {
            *p = static_cast<unsigned char>(v);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TakeStandardStreams();
    PrepareArguments(&argc, &argv);
    std::vector<const char*> paths;
    ReadtexWriteOptions options;
    options.rows = ReadtexRows::TopDown;
    options.bigEndian = true;  // as the PNM holds them
    std::string name;
    bool named = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnd && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (!optionsEnd && std::strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else if (!optionsEnd && std::strcmp(arg, "--verbatim") == 0) {
            options.storage = ReadtexStorage::Verbatim;
        } else if (!optionsEnd && std::strncmp(arg, "--name=", 7) == 0) {
            name = arg + 7;
            named = true;
        } else if (!optionsEnd && arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "pnm2sgi: unknown option %s\n%s", arg, kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (named) options.name = name.c_str();
    const auto [inPath, outPath, fromStandardInput, inName, outName] =
        NameConverterPaths(paths[0], paths[1], kStandardInput, kStandardOutput);

    OutputFile out;
    bool descriptor = false;
    if (!StartOutput(outPath, outName, &out, &descriptor)) return 1;
    std::string why;

    std::FILE* in = nullptr;
    if (fromStandardInput) {
        if (StandardStreamWasClosed(0)) {
            std::fprintf(stderr, "%s: %s\n", kStandardInput, std::strerror(EBADF));
        } else {
            in = stdin;
        }
    } else {
        unsigned long long bytes = 0;
        in = OpenRegularInput(inPath, &bytes, &why);
        if (!in) std::fprintf(stderr, "%s: %s\n", inPath, why.c_str());
    }
    int status = 1;
    Pnm pnm;
    const char* wrong = in ? ReadHeader(in, &pnm) : nullptr;
    if (!in) {
        // said already
    } else if (wrong) {
        std::fprintf(stderr, "%s: %s\n", inName, wrong);
    } else if (!descriptor && !OpenOutput(outPath, &out, &why)) {
        std::fprintf(stderr, "%s: %s\n", outName, why.c_str());
    } else if (OutputIsFileOf(out, in)) {
        if (descriptor)
            std::fprintf(stderr, "%s: is the input file, not written\n", outName);
        else
            std::fprintf(stderr, "pnm2sgi: '%s' and '%s' are the same file\n", inPath, outPath);
    } else if (Writable(inName, pnm)) {
        const unsigned bytes = pnm.maxval > 255 ? 2 : 1;
        Samples samples = {in, inName, pnm, bytes, std::size_t(pnm.width) * pnm.height * pnm.depth * bytes};
        const NativeImage shape = {int(pnm.width), int(pnm.height), int(pnm.depth), int(bytes), nullptr};
        // A file of its own (the temporary one) is written as the rows come; any other output
        // only once the whole file is there, so that a short PNM leaves nothing in it.
        if (!WriteImageRows(out.Stream, OutputIsReplaced(out), outName, shape, options, FillRows, &samples)) {
            // said already
        } else if (!FinishOutput(&out, &why)) {
            std::fprintf(stderr, "%s: %s\n", outName, why.c_str());
        } else {
            status = 0;
        }
    }
    if (out.Stream) DiscardOutput(&out);
    if (in && in != stdin) std::fclose(in);
    return status;
}

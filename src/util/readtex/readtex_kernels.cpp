// The reader's inner loops. Each has a plain loop; on x86 the wide steps take 16 bytes at a time
// (SSE2 is part of x86-64, the RGB shuffle needs SSSE3 and is chosen at run time), unless the
// build asks for the plain loops alone (READTEX_NO_SIMD).
#include "readtex_kernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(READTEX_NO_SIMD)
#include <immintrin.h>
#define READTEX_X86 1
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// A C header: its _Bool is C++'s bool (g++ knows _Bool, clang++ does not).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define READTEX_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace readtex_internal {

namespace {

void InterleaveRgbPlain(unsigned char* out, const unsigned char* r, const unsigned char* g,
                        const unsigned char* b, std::size_t from, std::size_t count) {
    out += 3 * from;
    for (std::size_t x = from; x < count; x++, out += 3) {
        out[0] = r[x];
        out[1] = g[x];
        out[2] = b[x];
    }
}

#ifdef READTEX_X86
bool HasSsse3() {
#ifdef READTEX_GLIBC_CPU_FEATURES
    // What glibc read at start-up: asking the processor again (cpuid, which libgcc's
    // __builtin_cpu_supports does in a constructor) costs microseconds a question in a virtual
    // machine, a tenth of a small conversion.
    return CPU_FEATURE_ACTIVE(SSSE3);
#else
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
#endif
}

[[gnu::target("ssse3")]] void InterleaveRgbSsse3(unsigned char* out, const unsigned char* r,
                                                 const unsigned char* g, const unsigned char* b,
                                                 std::size_t count) {
    // Sixteen pixels are three vectors; each takes its bytes from the three planes by shuffle.
    // -1 (0x80) selects zero.
    const __m128i r0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i b0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i b1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i b2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i* to = reinterpret_cast<__m128i*>(out + 3 * x);
        _mm_storeu_si128(to, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, r0), _mm_shuffle_epi8(G, g0)),
                                          _mm_shuffle_epi8(B, b0)));
        _mm_storeu_si128(to + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, r1), _mm_shuffle_epi8(G, g1)),
                                              _mm_shuffle_epi8(B, b1)));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, r2), _mm_shuffle_epi8(G, g2)),
                                              _mm_shuffle_epi8(B, b2)));
    }
    InterleaveRgbPlain(out, r, g, b, x, count);
}
#endif

#ifdef READTEX_X86
// The shuffle with one plane in all three places: sixteen pixels from one vector.
[[gnu::target("ssse3")]] std::size_t SpreadGreySsse3(unsigned char* out, const unsigned char* r,
                                                     std::size_t count) {
    const __m128i r0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i r1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i r2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        __m128i* to = reinterpret_cast<__m128i*>(out + 3 * x);
        _mm_storeu_si128(to, _mm_shuffle_epi8(R, r0));
        _mm_storeu_si128(to + 1, _mm_shuffle_epi8(R, r1));
        _mm_storeu_si128(to + 2, _mm_shuffle_epi8(R, r2));
    }
    return x;
}
#endif

#ifdef READTEX_X86
// One channel of pixels of 2 to 4 bytes: sixteen pixels are `channels` vectors, each giving the
// channel's bytes it holds to their places by shuffle (0x80 gives zero elsewhere).
[[gnu::target("ssse3")]] std::size_t GatherChannelSsse3(unsigned char* out, const unsigned char* in,
                                                        unsigned channels, unsigned z, std::size_t count) {
    // Every mask is set, those past `channels` to zero bytes, so that no load reads unset ones.
    alignas(16) unsigned char masks[4][16] = {};  // set below; GCC 12 at -O3 cannot see it
    for (unsigned v = 0; v < 4; v++) {
        for (unsigned i = 0; i < 16; i++) {
            const unsigned at = channels * i + z;
            masks[v][i] = at / 16 == v ? static_cast<unsigned char>(at % 16) : 0x80;
        }
    }
    const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[0]));
    const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[1]));
    const __m128i m2 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[2]));
    const __m128i m3 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[3]));
    const auto at = [&](std::size_t x, unsigned v) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + channels * x + 16 * v));
    };
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        __m128i gathered = _mm_or_si128(_mm_shuffle_epi8(at(x, 0), m0), _mm_shuffle_epi8(at(x, 1), m1));
        if (channels >= 3) gathered = _mm_or_si128(gathered, _mm_shuffle_epi8(at(x, 2), m2));
        if (channels == 4) gathered = _mm_or_si128(gathered, _mm_shuffle_epi8(at(x, 3), m3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), gathered);
    }
    return x;
}
#endif

}  // namespace

std::size_t FindTriple(const unsigned char* row, std::size_t from, std::size_t end, std::size_t count) {
    std::size_t i = from;
#ifdef READTEX_X86
    // Sixteen places at a time: where a byte equals the next two.
    for (; i + 18 <= count && i < end; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 2));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
        if (mask) return std::min(end, i + std::size_t(std::countr_zero(mask)));
    }
#endif
    for (; i < end; i++) {
        if (i + 2 < count && row[i] == row[i + 1] && row[i] == row[i + 2]) return i;
    }
    return end;
}

std::size_t RunLength(const unsigned char* row, std::size_t from, std::size_t end) {
    std::size_t i = from + 1;
#ifdef READTEX_X86
    // Sixteen places at a time: where a byte differs from the run's.
    const __m128i value = _mm_set1_epi8(static_cast<char>(row[from]));
    for (; i + 16 <= end; i += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, value))) & 0xFFFF;
        if (differ) return i + std::size_t(std::countr_zero(differ)) - from;
    }
#endif
    while (i < end && row[i] == row[from]) i++;
    return i - from;
}

void GatherChannel(unsigned char* out, const unsigned char* in, unsigned channels, unsigned z,
                   std::size_t count) {
    std::size_t x = 0;
#ifdef READTEX_X86
    if (HasSsse3() && channels >= 2 && channels <= 4) x = GatherChannelSsse3(out, in, channels, z, count);
#endif
    for (in += std::size_t(channels) * x + z; x < count; x++, in += channels) out[x] = *in;
}

// The shift form rounds without dividing by 257. For 385 (1.498 times 257), t = 513 and (513 - 2)
// >> 8 = 1; for 386 (1.502 times 257), t = 514 and (514 - 2) >> 8 = 2.
void WordsToBytes(unsigned char* out, const unsigned char* words, std::size_t count) {
    std::size_t i = 0;
#ifdef READTEX_X86
    // In 16-bit lanes: t = v + 128, saturated (at 65535 the result is 255 all the same), then
    // (t - (t >> 8)) >> 8, which is v / 257 rounded.
    const __m128i half = _mm_set1_epi16(128);
    const auto scale = [&](__m128i bigEndian) {
        // The lanes load as little-endian, so the two bytes of each stored word are swapped back
        // before any arithmetic.
        const __m128i v = _mm_or_si128(_mm_slli_epi16(bigEndian, 8), _mm_srli_epi16(bigEndian, 8));
        // A wrapping add would turn 65535 into 127 and so full intensity into 0.
        const __m128i t = _mm_adds_epu16(v, half);
        return _mm_srli_epi16(_mm_sub_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * i + 16));
        // Every lane is at most 255 by now, so the pack's saturation changes nothing; `a` fills
        // the low half, which keeps the values in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(scale(a), scale(b)));
    }
#endif
    // Takes what is left below 16 values, and the whole job when DecodePackets converts the single
    // value of a run. The minimum mirrors the saturated add above.
    for (; i < count; i++) {
        const unsigned t = std::min(unsigned(words[2 * i] << 8 | words[2 * i + 1]) + 128, 65535u);
        out[i] = static_cast<unsigned char>((t - (t >> 8)) >> 8);
    }
}

void InterleaveRgb(unsigned char* out, const unsigned char* r, const unsigned char* g,
                   const unsigned char* b, std::size_t count) {
#ifdef READTEX_X86
    if (HasSsse3()) return InterleaveRgbSsse3(out, r, g, b, count);
#endif
    InterleaveRgbPlain(out, r, g, b, 0, count);
}

void SpreadGrey(unsigned char* out, const unsigned char* grey, std::size_t count) {
    std::size_t x = 0;
#ifdef READTEX_X86
    if (HasSsse3()) x = SpreadGreySsse3(out, grey, count);
#endif
    for (; x < count; x++) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[x];
}

void InterleaveRgba(unsigned char* out, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b, const unsigned char* a, std::size_t count) {
    std::size_t x = 0;
#ifdef READTEX_X86
    // Needs SSE2 alone, hence no check of the processor at run time as in InterleaveRgb.
    for (; x + 16 <= count; x += 16) {
        const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        // Two rounds of interleaving: bytes first, giving r0 g0 r1 g1 and b0 a0 b1 a1, then 16-bit
        // pairs, giving r0 g0 b0 a0. The low halves carry pixels 0 to 7, the high halves 8 to 15,
        // so the four stores below are in pixel order.
        const __m128i rgLow = _mm_unpacklo_epi8(R, G), rgHigh = _mm_unpackhi_epi8(R, G);
        const __m128i baLow = _mm_unpacklo_epi8(B, A), baHigh = _mm_unpackhi_epi8(B, A);
        __m128i* to = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(rgLow, baLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rgLow, baLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
    }
#endif
    for (; x < count; x++) {
        // One 32-bit store per pixel, its bytes in memory order red, green, blue, alpha.
        const std::uint32_t pixel =
            std::endian::native == std::endian::little
                ? std::uint32_t(r[x]) | std::uint32_t(g[x]) << 8 | std::uint32_t(b[x]) << 16 |
                      std::uint32_t(a[x]) << 24
                : std::uint32_t(r[x]) << 24 | std::uint32_t(g[x]) << 16 | std::uint32_t(b[x]) << 8 |
                      std::uint32_t(a[x]);
        std::memcpy(out + 4 * x, &pixel, 4);
    }
}

// With one-byte values, 83 0A 0B 0C 02 FF 00 is a literal packet of three, a run of two and the
// end: 0A 0B 0C FF FF, `produced` 5. A row that ends short of `width` is no fault here, so the
// caller has to compare `produced` with the width it wants. After a fault, `produced` counts the
// whole packets before it.
template <unsigned Bytes, bool Words>
RowFault DecodePackets(const unsigned char* in, std::size_t length, unsigned char* out,
                       std::size_t width, std::size_t* produced) {
    std::size_t read = 0, written = 0;
    *produced = 0;
    while (read < length) {
        // Only two-byte packets can fail here, when a single odd byte is left where a control
        // should be.
        if (length - read < Bytes) return RowFault::InsideAPacket;
        // A two-byte control is big-endian: its high byte must be zero, and flag and count are in
        // the low byte, read next.
        if (Bytes == 2 && in[read] != 0) return RowFault::WideControl;
        const unsigned control = in[read + Bytes - 1];
        read += Bytes;
        const std::size_t count = control & 0x7F;
        // Only the count is tested, so 0x80 ends the row just as 0x00 does. Bytes stored behind it
        // are ignored.
        if (count == 0) break;
        // Refused at the first packet that passes the width, before anything is written.
        if (count > width - written) return RowFault::PastTheWidth;
        if (control & 0x80) {
            // Counts whole values left: with 5 bytes remaining and two-byte values, a literal
            // packet of 2 passes and one of 3 is refused.
            if (count > (length - read) / Bytes) return RowFault::InsideAPacket;
            // Here `out` is indexed in words, so it must hold 2 * width bytes; in the other
            // branches one byte per value is enough.
            if (Words) {
                std::memcpy(out + 2 * written, in + read, 2 * count);
            } else if (Bytes == 2) {
                WordsToBytes(out + written, in + read, count);
            } else {
                std::memcpy(out + written, in + read, count);
            }
            read += count * Bytes;
        } else {
            if (length - read < Bytes) return RowFault::InsideAPacket;
            if (Words) {
                for (std::size_t i = written; i < written + count; i++) std::memcpy(out + 2 * i, in + read, 2);
            } else {
                unsigned char value = in[read];
                // The run's value is scaled once, and the resulting byte is then repeated.
                if (Bytes == 2) WordsToBytes(&value, in + read, 1);
                std::memset(out + written, value, count);
            }
            read += Bytes;
        }
        written += count;
        *produced = written;
    }
    return RowFault::None;
}

// Packets are checked by their true counts, but copied in blocks. A packet of 3 writes 16 bytes
// and the next one starts at byte 3, over the surplus; only the surplus of the last packet stays,
// behind the values produced.
RowFault DecodePacketsInBlocks(const unsigned char* in, std::size_t length, unsigned char* out,
                               std::size_t width, std::size_t* produced) {
    // The run branch fills a block with exactly two 8-byte stores, so another block size would
    // leave gaps or overrun the room callers provide.
    static_assert(kBlock == 16, "a block is two words");
    std::size_t read = 0, written = 0;
    RowFault fault = RowFault::None;
    while (read < length) {
        const unsigned control = in[read++];
        const std::size_t count = control & 0x7F;
        if (count == 0) break;
        // `written` does not pass `width`, so the subtraction cannot wrap. Faults leave by break
        // instead of return, so that `produced` is still set below.
        if (count > width - written) {
            fault = RowFault::PastTheWidth;
            break;
        }
        // A branch on the packet's kind, not a select: the next control byte's place then
        // waits on no load where packets of one kind follow each other.
        if (control & 0x80) {
            if (count > length - read) {
                fault = RowFault::InsideAPacket;
                break;
            }
            // For a count of 17 this copies 32 bytes, reading and writing 15 more than the packet
            // has; that is the most the padding has to cover.
            for (std::size_t i = 0; i < count; i += kBlock) std::memcpy(out + written + i, in + read + i, kBlock);
            read += count;
        } else {
            if (read >= length) {
                fault = RowFault::InsideAPacket;
                break;
            }
            // The multiplication puts the byte in all eight places: 0xAB becomes
            // 0xABABABABABABABAB. No place carries into the next, and the result is the same in
            // either byte order.
            const std::uint64_t repeated = in[read] * 0x0101010101010101ull;
            for (std::size_t i = 0; i < count; i += kBlock) {
                std::memcpy(out + written + i, &repeated, 8);
                std::memcpy(out + written + i + 8, &repeated, 8);
            }
            read += 1;
        }
        written += count;
    }
    *produced = written;
    return fault;
}

// The template's body is in this source file only, so other files can link just to the forms
// instantiated here. A new combination of `Bytes` and `Words` needs its own line.
template RowFault DecodePackets<1>(const unsigned char*, std::size_t, unsigned char*, std::size_t,
                                   std::size_t*);
template RowFault DecodePackets<2>(const unsigned char*, std::size_t, unsigned char*, std::size_t,
                                   std::size_t*);
template RowFault DecodePackets<2, true>(const unsigned char*, std::size_t, unsigned char*, std::size_t,
                                         std::size_t*);

}  // namespace readtex_internal

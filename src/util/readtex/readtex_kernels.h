// The reader's inner loops: packed rows to values, two-byte values to bytes, and channel rows to
// interleaved pixels. Internal to src/util/readtex. They trust nothing of the bytes they are
// given and know nothing of files or messages.
#pragma once

#include <cstddef>

namespace readtex_internal {

// Zeros behind every window and behind sizeX in every row buffer, so that packets can be copied
// in whole blocks of this size without a short tail.
constexpr std::size_t kBlock = 16;

enum class RowFault { None, PastTheWidth, InsideAPacket, WideControl };

// Decodes a packed row of `Bytes`-byte values (and controls, Bytes 1 or 2) into `out`, at most
// `width` values, and sets `produced` to the values written. A control's count is its low seven
// bits, 0 ends the row, and the end of the stored bytes ends it too. Writes nothing behind the
// values it produces. `Words` keeps two-byte values whole, as the big-endian words stored.
template <unsigned Bytes, bool Words = false>
RowFault DecodePackets(const unsigned char* in, std::size_t length, unsigned char* out,
                       std::size_t width, std::size_t* produced);

// DecodePackets<1>, faster where packets are short: every packet is written as at least one
// whole block of kBlock bytes, taken from the literal bytes or the run's byte.
// It may write up to kBlock - 1 bytes behind the values produced and read as far behind the
// stored bytes: `out` and `in` must have that room.
RowFault DecodePacketsInBlocks(const unsigned char* in, std::size_t length, unsigned char* out,
                               std::size_t width, std::size_t* produced);

// out[i] = big-endian word i scaled to a byte and rounded, round(word * 255 / 65535), as
// ImageMagick and pamdepth reduce 16-bit values.
void WordsToBytes(unsigned char* out, const unsigned char* words, std::size_t count);

// `count` pixels of three or four bytes from channel rows.
void InterleaveRgb(unsigned char* out, const unsigned char* r, const unsigned char* g,
                   const unsigned char* b, std::size_t count);
void InterleaveRgba(unsigned char* out, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b, const unsigned char* a, std::size_t count);

// The first place i in [from, end) of a row of `count` bytes where row[i], row[i + 1] and
// row[i + 2] are equal (the writer's next run), else `end`.
std::size_t FindTriple(const unsigned char* row, std::size_t from, std::size_t end, std::size_t count);

// How many of row[from..end) equal row[from] before the first that does not (at least 1, for
// from < end): the writer's runs.
std::size_t RunLength(const unsigned char* row, std::size_t from, std::size_t end);

// Channel z of `count` pixels of `channels` bytes: the writer's plane rows.
void GatherChannel(unsigned char* out, const unsigned char* in, unsigned channels, unsigned z,
                   std::size_t count);

// RGB pixels of one grey plane: red = green = blue.
void SpreadGrey(unsigned char* out, const unsigned char* grey, std::size_t count);

}  // namespace readtex_internal

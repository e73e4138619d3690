// The reader's inner loops on their own: the two one-byte packet decoders agree on every row,
// and the value kernels give what a plain loop gives at every length around their wide steps
// (in a READTEX_NO_SIMD build these run the plain loops alone).
#include "readtex_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace readtex_internal;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PacketRow {
    const char* name;
    Bytes packets;
    std::size_t width;
};

void PrintTo(const PacketRow& c, std::ostream* out) {
    *out << c.name;
}

Bytes Literal(std::size_t count, std::uint8_t first) {
    Bytes packet{std::uint8_t(0x80 | count)};
    for (std::size_t i = 0; i < count; i++) packet.push_back(std::uint8_t(first + 7 * i));
    return packet;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const PacketRow kPacketRows[] = {
    {"empty", {}, 8},
    {"run_literal_end", {0x03, 0x07, 0x82, 0x01, 0x02, 0x00}, 8},
    {"control_0x80_ends", {0x02, 0x09, 0x80, 0x05, 0x05}, 8},
    {"no_end_control", {0x04, 0x11}, 4},
    {"exactly_the_width", Join({Literal(5, 1), {0x03, 0xEE}}), 8},
    {"run_past_the_width", {0x05, 0x01, 0x04, 0x02}, 8},
    {"literal_past_the_width", Join({{0x01, 0x09}, Literal(8, 3)}), 8},
    {"literal_cut_short", {0x02, 0x04, 0x85, 0x01, 0x02}, 16},
    {"run_without_its_byte", {0x83, 0x01, 0x02, 0x03, 0x05}, 16},
    {"longest_packets", Join({Literal(127, 0), {0x7F, 0xAB}, Literal(127, 9)}), 381},
    {"packets_of_a_block_and_around", Join({Literal(15, 1), {0x10, 0x33}, Literal(16, 2), {0x11, 0x44},
                                            Literal(17, 3), {0x0F, 0x55}}), 96},
    {"width_zero", {0x01, 0x01}, 0},
};

// Each decoder's fault, count and values for one row; the room behind the row's bytes and
// behind the width that the block decoder may use is there, as in the reader's buffers.
struct Decoded {
    RowFault fault;
    std::size_t produced;
    Bytes out;
};

Decoded Decode(const Bytes& packets, std::size_t width, bool inBlocks) {
    Bytes in = packets;
    in.resize(packets.size() + kBlock, 0);
    Decoded d{RowFault::None, 0, Bytes(width + kBlock, 0xCD)};
    d.fault = inBlocks ? DecodePacketsInBlocks(in.data(), packets.size(), d.out.data(), width, &d.produced)
                       : DecodePackets<1>(in.data(), packets.size(), d.out.data(), width, &d.produced);
    return d;
}

void ExpectSameDecoding(const Bytes& packets, std::size_t width) {
    const Decoded exact = Decode(packets, width, false);
    const Decoded blocks = Decode(packets, width, true);
    EXPECT_EQ(int(blocks.fault), int(exact.fault));
    ASSERT_EQ(blocks.produced, exact.produced);
    EXPECT_TRUE(std::equal(exact.out.begin(), exact.out.begin() + long(exact.produced), blocks.out.begin()));
    // The exact decoder leaves every byte behind what it produced as it was.
    for (std::size_t i = exact.produced; i < exact.out.size(); i++) ASSERT_EQ(exact.out[i], 0xCD) << i;
}

class PacketDecoders : public testing::TestWithParam<PacketRow> {};

TEST_P(PacketDecoders, GiveTheSameRowAndFault) {
    ExpectSameDecoding(GetParam().packets, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Rows, PacketDecoders, testing::ValuesIn(kPacketRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketDecoders, AgreeOnRandomRowsOfEveryFault) {
    const Decoded known = Decode(kPacketRows[1].packets, 8, false);
    ASSERT_EQ(known.produced, 5u);
    EXPECT_EQ(Bytes(known.out.begin(), known.out.begin() + 5), (Bytes{7, 7, 7, 1, 2}));

    std::mt19937 random(2024);
    for (int round = 0; round < 3000; round++) {
        const std::size_t width = random() % 300;
        Bytes packets;
        const std::size_t count = random() % 12;
        for (std::size_t p = 0; p < count; p++) {
            const std::uint8_t control = std::uint8_t(random());
            packets.push_back(control);
            const std::size_t follows = (control & 0x80) ? (control & 0x7F) : 1;
            for (std::size_t i = 0; i < follows; i++) packets.push_back(std::uint8_t(random()));
        }
        // Cut some rows short, inside or between packets.
        if (round % 3 == 0 && !packets.empty()) packets.resize(random() % packets.size());
        SCOPED_TRACE(round);
        ExpectSameDecoding(packets, width);
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Value kernels at every length around the 16-byte steps

Bytes Plane(std::size_t count, std::uint8_t seed) {
    Bytes plane(count + kBlock);
    for (std::size_t i = 0; i < plane.size(); i++) plane[i] = std::uint8_t(seed + 31 * i + (i >> 3));
    return plane;
}

constexpr std::size_t kLongest = 70;

TEST(ValueKernels, InterleaveAsPlainLoopsDo) {
    for (std::size_t count = 0; count <= kLongest; count++) {
        SCOPED_TRACE(count);
        const Bytes r = Plane(count, 1), g = Plane(count, 2), b = Plane(count, 3), a = Plane(count, 4);
        Bytes rgb(3 * count + 1, 0xCD), rgba(4 * count + 1, 0xCD), grey(3 * count + 1, 0xCD);
        InterleaveRgb(rgb.data(), r.data(), g.data(), b.data(), count);
        InterleaveRgba(rgba.data(), r.data(), g.data(), b.data(), a.data(), count);
        SpreadGrey(grey.data(), r.data(), count);
        Bytes rgbWanted, rgbaWanted, greyWanted;
        for (std::size_t x = 0; x < count; x++) {
            rgbWanted.insert(rgbWanted.end(), {r[x], g[x], b[x]});
            rgbaWanted.insert(rgbaWanted.end(), {r[x], g[x], b[x], a[x]});
            greyWanted.insert(greyWanted.end(), {r[x], r[x], r[x]});
        }
        for (Bytes* wanted : {&rgbWanted, &rgbaWanted, &greyWanted}) wanted->push_back(0xCD);
        EXPECT_EQ(rgb, rgbWanted);
        EXPECT_EQ(rgba, rgbaWanted);
        EXPECT_EQ(grey, greyWanted);
    }
}

// The nearest byte to v * 255 / 65535, as ImageMagick reduces 16-bit values.
std::uint8_t Nearest(unsigned v) {
    return std::uint8_t(std::lround(v * 255.0 / 65535.0));
}

// The writer's kernels against the plain rule, on rows of few values (so that triples come
// often) of every length around the sixteen-byte steps, from every start and to every end.
TEST(WriterKernels, FindTripleRunLengthAndGatherChannelAsPlainLoopsDo) {
    std::mt19937 random(11);
    for (std::size_t count = 0; count < 70; count++) {
        // Odd lengths in runs of up to 40, so that runs span the sixteen-byte steps too.
        Bytes row;
        while (row.size() < count) row.insert(row.end(), count % 2 ? 1 + random() % 40 : 1, std::uint8_t(random() % 3));
        row.resize(count);
        for (std::size_t from = 0; from <= count; from++) {
            for (std::size_t end = from; end <= count; end += 7) {
                std::size_t expected = from;
                while (expected < end && !(expected + 2 < count && row[expected] == row[expected + 1] &&
                                           row[expected] == row[expected + 2])) {
                    expected++;
                }
                ASSERT_EQ(FindTriple(row.data(), from, end, count), expected) << count << " " << from << " " << end;
                if (from == end) continue;
                std::size_t run = 1;
                while (from + run < end && row[from + run] == row[from]) run++;
                ASSERT_EQ(RunLength(row.data(), from, end), run) << count << " " << from << " " << end;
            }
        }
    }
    for (unsigned channels = 1; channels <= 4; channels++) {
        Bytes pixels(53 * channels);
        for (auto& v : pixels) v = std::uint8_t(random());
        for (unsigned z = 0; z < channels; z++) {
            Bytes out(53);
            GatherChannel(out.data(), pixels.data(), channels, z, 53);
            for (unsigned x = 0; x < 53; x++) ASSERT_EQ(out[x], pixels[x * channels + z]) << channels << " " << z;
        }
    }
}

TEST(ValueKernels, WordsRoundToTheNearestByte) {
    for (std::size_t count = 0; count <= kLongest; count++) {
        SCOPED_TRACE(count);
        const Bytes words = Plane(2 * count, 9);
        Bytes out(count + 1, 0xCD), wanted;
        WordsToBytes(out.data(), words.data(), count);
        for (std::size_t i = 0; i < count; i++) wanted.push_back(Nearest(words[2 * i] << 8 | words[2 * i + 1]));
        wanted.push_back(0xCD);
        EXPECT_EQ(out, wanted);
    }
    // Every value, the ends and the halfway points among them.
    Bytes words;
    for (unsigned v = 0; v < 65536; v++) words.insert(words.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    Bytes out(65536);
    WordsToBytes(out.data(), words.data(), 65536);
    for (unsigned v = 0; v < 65536; v++) ASSERT_EQ(out[v], Nearest(v)) << v;
}

}  // namespace

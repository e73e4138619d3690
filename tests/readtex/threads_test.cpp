// Large images are decoded on several threads: the same pixels and the same one message as a
// single pass, whatever the number of threads, the processors or the memory.
#include "readtex.h"
#include "readtex_internal.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

using namespace readtex_internal;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 64 is more than the rows of any image in ThreadFiles or FaultCases (40 at most), so some threads
// find no row to take. 3 and 7 do not divide 40, so those rows cannot be shared out evenly.
constexpr unsigned kThreadCounts[] = {1, 2, 3, 7, 64};

// Owns `image` by convention alone: there is no destructor, so Release has to be called. A null
// image means that the open or the decode failed.
struct Decoded {
    LoadedImage* image = nullptr;
    std::string messages;
};

// Passes the count straight to DecodeImageOnThreads, past the limits that DecodeThreads sets by
// size, processors and environment. The open lies inside the capture too, so a file refused there
// leaves its text in `messages`.
Decoded DecodeOnThreads(const std::string& path, unsigned threads) {
    Decoded out;
    out.messages = StderrOf([&] {
        RawImage* raw = RawImageOpen(path.c_str());
        if (!raw) return;
        out.image = DecodeImageOnThreads(raw, threads);
        // The raw image goes before the caller compares pixels, so a LoadedImage must not point
        // into it.
        RawImageRelease(raw);
    });
    return out;
}

// Accepts the null of a failed decode, and clears the pointer so that a second call frees nothing.
void Release(Decoded& decoded) {
    if (decoded.image) FreeImage(decoded.image);
    decoded.image = nullptr;
}

// The cast comes first so that the whole product is computed in size_t.
std::size_t PixelBytes(const LoadedImage& image) {
    return std::size_t(image.width) * image.height * RawImagePixelSize(image.components);
}

// ---------------------------------------------------------------------------------------------
// Good files

struct ThreadFile {
    // Also the suffix of the test's name, so it is limited to letters, digits and underscores and
    // must be unique in its table.
    const char* name;
    // A function rather than the bytes, so that a file is built when its test runs and not while
    // the program initialises its globals.
    std::function<Bytes()> make;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would print
// as raw bytes.
void PrintTo(const ThreadFile& c, std::ostream* out) {
    *out << c.name;
}

Bytes Pattern(unsigned sizeX, unsigned sizeY, unsigned channels, unsigned bytesPerValue,
              const SgiWriteOptions& options) {
    SgiImage image = MakeSgiImage(sizeX, sizeY, channels, bytesPerValue);
    // A stretch of 11 makes the pattern repeat every 33 values, so in the 37-wide image each row
    // starts 4 values further into it than the row below, and packets break at different places
    // from row to row.
    FillTestPattern(image, sizeX * 7 + sizeY, 11);
    return EncodeSgi(image, options);
}

// Rows that stop short of the width, of every length, so that pixels are left to zero fill.
Bytes ShortRows() {
    std::vector<Bytes> rows;
    for (unsigned z = 0; z < 3; z++) {
        for (unsigned y = 0; y < 40; y++) {
            // y * 3 % 9 is 0, 3 or 6 and z adds 0 to 2, so the counts cover 0 to 8 and at least
            // one of the nine pixels stays unwritten.
            const unsigned count = (y * 3 + z) % 9;
            Bytes row;
            // One run packet: y = 4, z = 1 gives count 4 and value 21, so the row is {4, 21, 0}
            // and five pixels are left over. A count of zero would itself be the end mark, so such
            // a row holds nothing but its terminator.
            if (count) row = {std::uint8_t(count), std::uint8_t(y * 5 + z)};
            row.push_back(0);
            rows.push_back(row);
        }
    }
    return BuildRleFile(9, 40, 3, rows);
}

// Between them the entries cover both storages, one and two bytes per value, and one to five
// channels. The single row is the extreme case of more threads than work.
const ThreadFile ThreadFiles[] = {
    {"rle_rgb_rows_out_of_order", [] { return Pattern(37, 29, 3, 1, {.shuffleSeed = 17}); }},
    {"verbatim_rgba", [] { return Pattern(23, 17, 4, 1, {.storage = SgiStorage::Verbatim}); }},
    {"rle16_5_channels", [] { return Pattern(9, 13, 5, 2, {}); }},
    {"verbatim16_gray_alpha", [] { return Pattern(15, 10, 2, 2, {.storage = SgiStorage::Verbatim}); }},
    {"rle_gray", [] { return Pattern(31, 11, 1, 1, {}); }},
    {"rle_short_rows", ShortRows},
    {"one_row", [] { return Pattern(50, 1, 3, 1, {}); }},
};

class ThreadFileTest : public testing::TestWithParam<ThreadFile> {};

// The reference comes from the same decoder with one thread, so this shows that the counts agree
// with each other. That the pixels are right is checked against the source planes in
// LargeImageOnThreadsIsEveryPixelAndLeavesNoThread.
TEST_P(ThreadFileTest, EveryThreadCountGivesTheImageOfOnePass) {
    TempDir dir;
    const std::string path = dir.Write("image.rgb", GetParam().make());
    Decoded single = DecodeOnThreads(path, 1);
    ASSERT_NE(single.image, nullptr) << single.messages;
    for (unsigned threads : kThreadCounts) {
        Decoded threaded = DecodeOnThreads(path, threads);
        EXPECT_EQ(threaded.messages, "") << threads << " threads";
        ASSERT_NE(threaded.image, nullptr) << threads << " threads";
        EXPECT_EQ(threaded.image->width, single.image->width);
        EXPECT_EQ(threaded.image->height, single.image->height);
        EXPECT_EQ(threaded.image->components, single.image->components);
        EXPECT_EQ(std::memcmp(threaded.image->pixels, single.image->pixels, PixelBytes(*single.image)), 0)
            << threads << " threads";
        Release(threaded);
    }
    Release(single);
}

INSTANTIATE_TEST_SUITE_P(Files, ThreadFileTest, testing::ValuesIn(ThreadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Corrupt files: whichever threads meet faults, the message is that of the first failing row
// from the bottom, channel by channel, as a single pass meets it.

struct Fault {
    // `y` counts from the bottom row, `z` is the channel. The first two kinds damage the row's
    // packets; PastTheEnd leaves them good and damages the row's entry in the offset table.
    unsigned y, z;
    enum Kind { PastTheWidth, InsideAPacket, PastTheEnd } kind;
};

struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    std::string message;  // behind "<path>: "
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr unsigned kFaultWidth = 8, kFaultHeight = 40, kFaultChannels = 3;

// Builds an image whose rows are good except those listed. Packet faults go in before the file is
// built, so the table records their real sizes; offset faults are patched in afterwards, because
// the table does not exist until then.
Bytes WithFaults(const std::vector<Fault>& faults) {
    // 0x88 is a literal packet of 8 values (high bit set, count in the low seven bits), which
    // fills the width of 8 exactly before the terminating 0.
    std::vector<Bytes> rows(kFaultHeight * kFaultChannels, Bytes{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 0});
    for (const Fault& f : faults) {
        // Rows are ordered channel by channel: row 12 of channel 2 is entry 12 + 2 * 40 = 92 of
        // 120.
        Bytes& row = rows[f.y + f.z * kFaultHeight];
        // A run of 5 and a run of 4 make 9 values, one more than the width.
        if (f.kind == Fault::PastTheWidth) row = {0x05, 1, 0x04, 2, 0};
        // The packet announces three literals, but the row ends after two.
        if (f.kind == Fault::InsideAPacket) row = {0x83, 1, 2};
    }
    Bytes file = BuildRleFile(kFaultWidth, kFaultHeight, kFaultChannels, rows);
    for (const Fault& f : faults) {
        if (f.kind == Fault::PastTheEnd) {
            PutBe32(file, SgiOffsetEntryAt(rows.size(), f.y + f.z * kFaultHeight), 0xFFFFFF00u);
        }
    }
    return file;
}

const FaultCase FaultCases[] = {
    {"two_faults", {{30, 0, Fault::PastTheWidth}, {12, 2, Fault::InsideAPacket}},
     "corrupt SGI file: row 12 of channel 2 ends inside a packet"},
    {"a_fault_in_every_stretch",
     {{3, 1, Fault::InsideAPacket}, {9, 0, Fault::PastTheWidth}, {17, 2, Fault::PastTheEnd},
      {26, 0, Fault::InsideAPacket}, {35, 1, Fault::PastTheWidth}},
     "corrupt SGI file: row 3 of channel 1 ends inside a packet"},
    {"later_channel_of_the_same_row", {{20, 2, Fault::PastTheWidth}, {20, 1, Fault::PastTheEnd}},
     "truncated SGI file: row 20 of channel 1 ends past the end of the file"},
    {"only_the_top_row", {{39, 2, Fault::PastTheWidth}},
     "corrupt SGI file: row 39 of channel 2 runs past the image width"},
    {"only_the_bottom_row", {{0, 0, Fault::PastTheEnd}},
     "truncated SGI file: row 0 of channel 0 ends past the end of the file"},
};

class ThreadFaultTest : public testing::TestWithParam<FaultCase> {};

// The comparison is with the whole captured text, so a second message from another thread fails
// the test just as a wrong one does.
TEST_P(ThreadFaultTest, OneMessageForTheFirstFailingRow) {
    TempDir dir;
    const std::string path = dir.Write("bad.rgb", WithFaults(GetParam().faults));
    for (unsigned threads : kThreadCounts) {
        Decoded decoded = DecodeOnThreads(path, threads);
        EXPECT_EQ(decoded.messages, path + ": " + GetParam().message + "\n") << threads << " threads";
        EXPECT_EQ(decoded.image, nullptr) << threads << " threads";
        // The check above does not stop the test, so an image that was decoded against expectation
        // is still freed.
        Release(decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ThreadFaultTest, testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// ReadImageFile itself

// Rows enough for several stretches on every thread a test asks for.
Bytes LargeRgba() {
    // 2048 x 1024 is below the size from which DecodeThreads allows more than one thread, so tests
    // that want this image decoded on threads have to ask DecodeImageOnThreads for them. Flat
    // stretches of 300 exceed the 127 values a packet can hold, so runs are split.
    SgiImage image = MakeSgiImage(2048, 1024, 4);
    FillTestPattern(image, 2048, 300);
    return EncodeSgi(image, {.shuffleSeed = 4});
}

TEST(ReadImageFile, LargeImageOnThreadsIsEveryPixelAndLeavesNoThread) {
    TempDir dir;
    // The least image that ReadImageFile decodes on threads.
    constexpr unsigned kWidth = 4096, kHeight = 2048;
    SgiImage image = MakeSgiImage(kWidth, kHeight, 3);
    FillTestPattern(image, 2048, 300);
    const std::string path = dir.Write("large.rgb", EncodeSgi(image, {.shuffleSeed = 4}));
    // A first decode starts whatever helper threads a sanitizer keeps.
    if (LoadedImage* first = ReadImageFile(path.c_str())) FreeImage(first);
    // Both baselines are taken after the first decode, so that whatever it leaves running for good
    // is not counted as a leak of the second.
    const std::size_t threads = ThreadCount(), openFiles = OpenFileCount();
    LoadedImage* loaded = nullptr;
    EXPECT_EQ(StderrOf([&] { loaded = ReadImageFile(path.c_str()); }), "");
    ASSERT_NE(loaded, nullptr);
    std::vector<std::uint8_t> expected(std::size_t(kWidth) * kHeight * 3);
    for (unsigned y = 0; y < kHeight; y++) {
        for (unsigned x = 0; x < kWidth; x++) {
            // The planes are stored channel after channel, the loaded pixels interleaved. For x =
            // 1, y = 0, z = 2, byte 5 of the pixels comes from plane value 2 * 2048 * 4096 + 1 =
            // 16777217.
            for (unsigned z = 0; z < 3; z++) expected[(std::size_t(y) * kWidth + x) * 3 + z] =
                std::uint8_t(image.planes[(std::size_t(z) * kHeight + y) * kWidth + x]);
        }
    }
    EXPECT_EQ(std::memcmp(loaded->pixels, expected.data(), expected.size()), 0);
    FreeImage(loaded);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenFileCount(), openFiles);
}

// The native read of large images on threads: every value as stored, rows either way.
TEST(ReadNativeImage, LargeImagesOnThreadsAreEveryValueAsStored) {
    constexpr unsigned kWidth = 4096, kHeight = 2048;
    struct Case {
        unsigned channels, bytesPerValue;
        SgiStorage storage;
        ReadtexRows rows;
    } cases[] = {{1, 1, SgiStorage::Rle, ReadtexRows::BottomUp},
                 {2, 2, SgiStorage::Verbatim, ReadtexRows::TopDown},
                 {4, 1, SgiStorage::Rle, ReadtexRows::TopDown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bytesPerValue));
        SgiImage image = MakeSgiImage(kWidth, kHeight, c.channels, c.bytesPerValue);
        FillTestPattern(image, c.channels, 300);
        const Bytes file = EncodeSgi(image, {.storage = c.storage, .shuffleSeed = 2});
        ReadtexSetThreads(4);
        NativeImage* native = ReadNativeImageMemory(file.data(), file.size(), "large", c.rows);
        ReadtexSetThreads(0);
        ASSERT_NE(native, nullptr);
        const auto* words = reinterpret_cast<const std::uint16_t*>(native->pixels);
        std::size_t wrong = 0;
        for (unsigned y = 0; y < kHeight; y++) {
            const unsigned stored = c.rows == ReadtexRows::TopDown ? kHeight - 1 - y : y;
            for (unsigned x = 0; x < kWidth; x++) {
                for (unsigned z = 0; z < c.channels; z++) {
                    const std::size_t i = (std::size_t(y) * kWidth + x) * c.channels + z;
                    wrong += (c.bytesPerValue == 2 ? words[i] : native->pixels[i]) != SgiAt(image, x, stored, z);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        std::free(native->pixels);
        std::free(native);
    }
}

TEST(DecodeThreads, OnePerProcessorAllowedAndOnlyForLargeImages) {
    RawImage header{};
    header.sizeX = 4096;
    header.sizeY = 4096;
    header.channels = 3;
    {
        Pinned one(1);
        EXPECT_EQ(DecodeThreads(&header), 1u) << "a program pinned to one processor";
    }
    if (ProcessorsHere() >= 3) {
        Pinned three(3);
        EXPECT_EQ(DecodeThreads(&header), 3u);
    }
    EXPECT_LE(DecodeThreads(&header), 4u);
    // Threads only from 4096 x 2048 pixels, where the image's pages are fresh at every call.
    struct Size {
        std::uint16_t sizeX, sizeY;
        bool threaded;
    };
    for (const Size& size : {Size{4096, 2048, true}, Size{2048, 4096, true}, Size{4095, 2048, false},
                             Size{2048, 2048, false}, Size{2047, 1024, false}}) {
        header.sizeX = size.sizeX;
        header.sizeY = size.sizeY;
        EXPECT_EQ(DecodeThreads(&header), size.threaded ? std::min(4u, ProcessorsHere()) : 1u)
            << size.sizeX << " x " << size.sizeY;
    }
    // Grey images, whose decode is mostly the image's fresh pages, take up to five.
    header.sizeX = 4096;
    header.sizeY = 2048;
    for (std::uint16_t channels : {1, 2, 3, 4}) {
        header.channels = channels;
        EXPECT_EQ(DecodeThreads(&header), std::min(channels < 3 ? 5u : 4u, ProcessorsHere()))
            << channels << " channels";
    }
    header.sizeX = 2048;
    header.channels = 1;
    EXPECT_EQ(DecodeThreads(&header), 1u) << "a grey image below 4096 x 2048";
}

#ifdef _WIN32
// The C runtime's environment, which getenv reads; an empty value unsets there, and READTEX_THREADS
// reads an empty value as unset anyway.
int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

// READTEX_THREADS for the scope (null: unset), and ReadtexSetThreads back at its default after.
class ThreadsSetting {
public:
    explicit ThreadsSetting(const char* environment) {
        // Copied into a string, because the pointer from getenv may not outlive the setenv below.
        if (const char* before = std::getenv("READTEX_THREADS")) before_ = before;
        if (environment) {
            setenv("READTEX_THREADS", environment, 1);
        } else {
            unsetenv("READTEX_THREADS");
        }
    }
    ~ThreadsSetting() {
        // A count set by the call outranks the environment, so it would carry over into later
        // tests if restoring the variable were all that happened here.
        ReadtexSetThreads(0);
        if (before_) {
            setenv("READTEX_THREADS", before_->c_str(), 1);
        } else {
            unsetenv("READTEX_THREADS");
        }
    }

private:
    // Empty when the variable was unset, which differs from its being set to an empty string.
    std::optional<std::string> before_;
};

struct ThreadsCase {
    const char* environment;  // READTEX_THREADS, or null for none
    unsigned call;            // ReadtexSetThreads's argument, 0 for no call
    unsigned most;            // the threads a 4096 x 4096 decode may then use, before processors
};

constexpr ThreadsCase kThreadsCases[] = {
    {nullptr, 0, 4},   // the default
    {"1", 0, 1},       // none started
    {"2", 0, 2},
    {"16", 0, 16},     // more than the default, where the processors allow
    {"0", 0, 4},
    {"", 0, 4},        // not a count: ignored
    {"three", 0, 4},
    {"-2", 0, 4},
    {"2x", 0, 4},
    {" 2", 0, 4},
    {"0016", 0, 16},
    {"1000000", 0, kReadtexLargestThreadRequest},  // as many as may be, as the call takes it
    {"123456789012345678901234567890", 0, kReadtexLargestThreadRequest},
    {nullptr, 1, 1},
    {nullptr, 1000000, kReadtexLargestThreadRequest},
    {nullptr, 3, 3},
    {"1", 2, 2},       // the call wins over the environment
    {"2", 1, 1},
};

TEST(DecodeThreads, AtMostWhatTheCallerOrTheEnvironmentAllows) {
    RawImage header{};
    header.sizeX = 4096;
    header.sizeY = 4096;  // 16 Mi pixels: decoded on threads
    header.channels = 3;
    for (const ThreadsCase& c : kThreadsCases) {
        SCOPED_TRACE(std::string("READTEX_THREADS=") + (c.environment ? c.environment : "(unset)") +
                     ", call " + std::to_string(c.call));
        // Made anew for each case, so its destructor clears one case's call before the next case
        // starts.
        ThreadsSetting setting(c.environment);
        if (c.call) ReadtexSetThreads(c.call);
        EXPECT_EQ(DecodeThreads(&header), std::min(c.most, ProcessorsHere()));
    }
    // Small images stay on the calling thread, whatever is allowed.
    ThreadsSetting setting(nullptr);
    ReadtexSetThreads(16);
    header.sizeX = 2047;
    header.sizeY = 1024;
    EXPECT_EQ(DecodeThreads(&header), 1u);
}

TEST(ReadImageFile, OneThreadAllowedDecodesTheSame) {
    TempDir dir;
    const std::string path = dir.Write("large.rgb", LargeRgba());
    // The count is given outright here, so the setting made below has no part in this decode.
    Decoded threaded = DecodeOnThreads(path, 3);
    ASSERT_NE(threaded.image, nullptr);
    ThreadsSetting setting("1");
    LoadedImage* single = ReadImageFile(path.c_str());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(std::memcmp(single->pixels, threaded.image->pixels, PixelBytes(*single)), 0);
    FreeImage(single);
    Release(threaded);
}

// Without room for the threads' stacks or their readers, the calling thread decodes the rows
// the others could not take, and nothing is said.
TEST(ReadImageFile, ThreadsWithoutMemoryForTheirStacksDecodeAllTheSame) {
    if (!CanCapAddressSpace()) GTEST_SKIP() << "no address space to cap under a sanitizer or valgrind";
    TempDir dir;
    const std::string path = dir.Write("large.rgb", LargeRgba());
    Decoded whole = DecodeOnThreads(path, 1);
    ASSERT_NE(whole.image, nullptr);
    for (std::size_t spare : {std::size_t(2) << 20, std::size_t(6) << 20, std::size_t(12) << 20}) {
        // The pixels (2049 x 1025 x 4 bytes), then `spare`: at most one thread's stack of 8 MiB.
        const std::size_t headroom = std::size_t(2049) * 1025 * 4 + spare;
        Decoded threaded;
        threaded.messages = StderrOf([&] {
            RawImage* raw = RawImageOpen(path.c_str());
            if (!raw) return;
            CapAddressSpace(AddressSpaceInUse() + headroom);
            threaded.image = DecodeImageOnThreads(raw, 8);
            UncapAddressSpace();
            RawImageRelease(raw);
        });
        EXPECT_EQ(threaded.messages, "") << spare << " bytes to spare";
        ASSERT_NE(threaded.image, nullptr) << spare << " bytes to spare";
        EXPECT_EQ(std::memcmp(threaded.image->pixels, whole.image->pixels, PixelBytes(*whole.image)), 0);
        Release(threaded);
    }
    Release(whole);
}

}  // namespace

// The reader's failure text for its caller: ReadtexLastError on the thread that failed, and a
// handler that takes the lines instead of stderr. Images in memory where they differ from files.
#include "readtex.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void FreeImage(LoadedImage* image) {
    if (!image) return;
    std::free(image->pixels);
    std::free(image);
}

// The lines a handler was given, each with the context it was given with.
struct Heard {
    std::vector<std::string> lines;
    std::vector<void*> contexts;
};

void Hear(const char* line, void* context) {
    Heard* heard = static_cast<Heard*>(context);
    heard->lines.push_back(line);
    heard->contexts.push_back(context);
}

// A handler for the scope, stderr again after.
struct HandlerSet {
    explicit HandlerSet(Heard* heard) { ReadtexSetMessageHandler(Hear, heard); }
    ~HandlerSet() { ReadtexSetMessageHandler(nullptr, nullptr); }
};

TEST(LastError, HoldsEveryLineOfTheLastFailureUntilTheNextOne) {
    TempDir dir;
    const std::string missing = dir.File("missing.rgb");
    const std::string good = dir.Write("good.rgb", EncodeSgi(MakeSgiImage(3, 2, 3)));
    const std::string bad = dir.Write("bad.rgb", Bytes{1, 2, 3});

    const std::string said = StderrOf([&] { FreeImage(ReadImageFile(missing.c_str(), ReadtexLookup::Exact)); });
    EXPECT_EQ(said, missing + ": No such file or directory\nFile not found\n");
    EXPECT_EQ(ReadtexLastError() + std::string("\n"), said);

    // A success leaves the last failure as it was.
    LoadedImage* image = ReadImageFile(good.c_str(), ReadtexLookup::Exact);
    ASSERT_NE(image, nullptr);
    FreeImage(image);
    EXPECT_EQ(ReadtexLastError() + std::string("\n"), said);

    // The next failure replaces it whole.
    StderrOf([&] { EXPECT_EQ(RawImageOpen(bad.c_str(), ReadtexLookup::Exact), nullptr); });
    EXPECT_EQ(std::string(ReadtexLastError()),
              bad + ": truncated SGI file: it ends inside the header, after 3 of its 12 bytes");
}

TEST(LastError, BelongsToTheThreadThatFailed) {
    TempDir dir;
    const std::string missing = dir.File("elsewhere.rgb");
    StderrOf([&] { EXPECT_EQ(RawImageOpen(dir.File("here.rgb").c_str()), nullptr); });
    const std::string mine = ReadtexLastError();
    std::string theirs, theirsBefore = "unset";
    std::thread other([&] {
        theirsBefore = ReadtexLastError();
        RawImageRelease(RawImageOpen(missing.c_str()));
        theirs = ReadtexLastError();
    });
    StderrOf([&] { other.join(); });
    EXPECT_EQ(theirsBefore, "");
    EXPECT_EQ(theirs, missing + ": No such file or directory");
    EXPECT_EQ(std::string(ReadtexLastError()), mine);
}

TEST(MessageHandler, TakesEveryLineInsteadOfStderrUntilItIsCleared) {
    TempDir dir;
    const std::string grey = dir.Write("grey.rgb", EncodeSgi(MakeSgiImage(2, 2, 1)));
    const std::string missing = dir.File("missing.rgb");
    Heard heard;
    {
        HandlerSet set(&heard);
        int w = 0, h = 0;
        unsigned format = 0;
        EXPECT_EQ(StderrOf([&] { EXPECT_EQ(LoadRGBImage(grey.c_str(), &w, &h, &format), nullptr); }), "");
        EXPECT_EQ(StderrOf([&] { EXPECT_EQ(ReadImageFile(missing.c_str()), nullptr); }), "");
    }
    const std::vector<std::string> expected = {
        "Error in LoadRGBImage 1-component images not implemented",
        missing + ": No such file or directory",
        "File not found",
    };
    EXPECT_EQ(heard.lines, expected);
    for (void* context : heard.contexts) EXPECT_EQ(context, &heard);
    EXPECT_EQ(std::string(ReadtexLastError()), missing + ": No such file or directory\nFile not found");
    // Cleared, the lines go to stderr again.
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(ReadImageFile(missing.c_str()), nullptr); }),
              missing + ": No such file or directory\nFile not found\n");
    EXPECT_EQ(heard.lines.size(), expected.size());
}

// A failure on a decode's other threads is said once, by the calling thread, to the handler.
TEST(MessageHandler, HearsADecodeOnThreadsOnce) {
    const unsigned width = 4096, height = 2048;
    std::vector<Bytes> rows(std::size_t(height) * 3, Bytes{0x7F, 9, 0x7F, 9, 0});
    for (unsigned y = 0; y < height; y++) rows[y] = {0x7F, 1, 0};  // a short row: zeros behind
    rows[1500 + height] = {0x83, 1, 2};  // ends inside a packet
    const Bytes file = BuildRleFile(width, height, 3, rows);
    Heard heard;
    HandlerSet set(&heard);
    ReadtexSetThreads(4);
    LoadedImage* image = ReadImageMemory(file.data(), file.size(), "large");
    ReadtexSetThreads(0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(heard.lines, std::vector<std::string>{"large: corrupt SGI file: row 1500 of channel 1 ends inside a packet"});
}

// ---------------------------------------------------------------------------------------------
// Images in memory

TEST(Memory, RowsAndTheNameOfAnImageWithoutOne) {
    SgiImage picture = MakeSgiImage(5, 3, 3, 2);
    FillTestPattern(picture, 4);
    const Bytes bytes = EncodeSgi(picture);
    RawImage* raw = RawImageOpenMemory(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->stream, nullptr);
    EXPECT_EQ(raw->sizeX, 5);
    unsigned char words[10];
    ASSERT_TRUE(RawImageGetWordRow(raw, words, 2, 1));
    for (unsigned x = 0; x < 5; x++) EXPECT_EQ(unsigned(words[2 * x] << 8 | words[2 * x + 1]), SgiAt(picture, x, 2, 1));
    RawImageRelease(raw);

    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(ReadImageMemory(bytes.data(), 100, nullptr), nullptr); }),
              std::string(kReadtexMemoryName) + ": truncated SGI file: the row tables end past the end of the file\n");
    // No bytes at all, even at a null address, read as an empty file.
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(RawImageOpenMemory(nullptr, 0, "nothing"), nullptr); }),
              "nothing: truncated SGI file: it ends inside the header, after 0 of its 12 bytes\n");
}

}  // namespace

// The reader on Windows: files named by UTF-8 paths, and the system's errors in the words of
// the reader's other systems.
#include "readtex.h"

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A UTF-8 name as the file system library takes it.
std::filesystem::path Utf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

struct Named {
    const char* what;
    const char* name;  // UTF-8
};

// Letters of several scripts, and a character beyond the Basic Multilingual Plane (a
// surrogate pair in UTF-16).
constexpr Named kNames[] = {
    {"accents", "caf\xC3\xA9 \xC3\xBC.rgb"},
    {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC.rgb"},
    {"outside_the_bmp", "\xF0\x9F\x98\x80.rgb"},
};

class Utf8Path : public testing::TestWithParam<Named> {};

TEST_P(Utf8Path, OpensTheFileOfThatName) {
    TempDir dir;
    const std::filesystem::path folder = Utf8(dir.Path() + "/\xC3\xA5r");
    std::filesystem::create_directory(folder);
    const std::string path = dir.Path() + "/\xC3\xA5r/" + GetParam().name;
    SgiImage image = MakeSgiImage(5, 3, 4);
    FillTestPattern(image, 7, 2);
    const std::vector<std::uint8_t> bytes = EncodeSgi(image, {.storage = SgiStorage::Rle});
    {
        std::ofstream file(Utf8(path), std::ios::binary);
        ASSERT_TRUE(file.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size())));
    }
    LoadedImage* loaded = nullptr;
    EXPECT_EQ(StderrOf([&] { loaded = ReadImageFileExact(path.c_str()); }), "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 5);
    EXPECT_EQ(loaded->height, 3);
    EXPECT_EQ(loaded->pixels[0], image.planes[0]);
    EXPECT_EQ(loaded->pixels[3], image.planes[3 * 5 * 3]) << "alpha of the first pixel";
    free(loaded->pixels);
    free(loaded);
    // The same name under another spelling of the folder is another file.
    const std::string other = dir.Path() + "/ar/" + GetParam().name;
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(ReadImageFileExact(other.c_str()), nullptr); }),
              other + ": No such file or directory\nFile not found\n");
}

INSTANTIATE_TEST_SUITE_P(Names, Utf8Path, testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.what); });

// Bytes that are no UTF-8 name no file: the open fails as for a missing one.
TEST(Utf8Path, TextThatIsNotUtf8NamesNoFile) {
    const std::string path = "caf\xE9.rgb";
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(ReadImageFileExact(path.c_str()), nullptr); }),
              path + ": No such file or directory\nFile not found\n");
}

// A file the reader holds open can still be renamed and replaced by others, as on POSIX systems.
TEST(OpenFile, LeavesOthersFreeToReplaceIt) {
    TempDir dir;
    const std::string path = dir.Write("held.rgb", EncodeSgi(MakeSgiImage(2, 2, 3)));
    RawImage* raw = RawImageOpenExact(path.c_str());
    ASSERT_NE(raw, nullptr);
    std::error_code error;
    std::filesystem::rename(path, dir.File("moved.rgb"), error);
    EXPECT_FALSE(error) << error.message();
    RawImageRelease(raw);
}

}  // namespace

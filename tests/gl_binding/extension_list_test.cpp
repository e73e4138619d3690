// Reading the extension list and testing names against it, on a scripted context: the single
// string's word matching, the indexed list's copies, and the indexed test answering exactly as
// a scan of the copies would.
#include "scripted_context.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace {

class ExtensionList : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Reset();
        glGetString = &scripted::GetString;
        glGetIntegerv = &scripted::GetIntegerv;
        glGetStringi = &scripted::GetStringi;
    }
    void TearDown() override { ReleaseExtensionList(); }
};

struct WordCase {
    const char* extensions;
    const char* name;
    int found;
};
void PrintTo(const WordCase& c, std::ostream* out) {
    *out << (c.name ? c.name : "(null)") << " in [" << (c.extensions ? c.extensions : "(null)")
         << ']';
}

// clang-format off
const WordCase WordCases[] = {
    {"GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multisample", 1},
    {"GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multitexture", 1},
    {"GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multi", 0},
    {"GL_ARB_multitexture GL_ARB_multisample", "ARB_multisample", 0},
    {"GL_ARB_multitexture GL_ARB_multisample", "GL_ARB_multisample GL", 0},
    // First inside a longer name, then on its own: the search goes on past the rejected one.
    {"GL_EXT_texture_sRGB_decode GL_EXT_texture_sRGB", "GL_EXT_texture_sRGB", 1},
    {"GL_EXT_texture_sRGB_decode", "GL_EXT_texture_sRGB", 0},
    {"XGL_ARB_window_pos GL_ARB_window_pos", "GL_ARB_window_pos", 1},
    {"XGL_ARB_window_pos", "GL_ARB_window_pos", 0},
    {"GL_ARB_window_posX", "GL_ARB_window_pos", 0},
    {"GL_ARB_window_pos", "GL_ARB_window_pos", 1},
    {"  GL_A   GL_B  ", "GL_A", 1},
    {"  GL_A   GL_B  ", "GL_B", 1},
    {"GL_A GL_B", "GL_a", 0},
    {"", "GL_A", 0},
    {nullptr, "GL_A", 0},
    {"GL_A", nullptr, 0},
    {"GL_A ", "", 0},
};
// clang-format on

class SingleString : public ExtensionList, public ::testing::WithParamInterface<WordCase> {};

TEST_P(SingleString, FindsWholeWordsOnly) {
    const WordCase& c = GetParam();
    scripted::Context.extensions = c.extensions;
    ExtensionQueryMajor = 2;
    ASSERT_EQ(BuildExtensionList(), 1);
    EXPECT_EQ(ExtensionString, c.extensions);
    EXPECT_EQ(ExtensionSupported(c.name), c.found);
}

INSTANTIATE_TEST_SUITE_P(Words, SingleString, ::testing::ValuesIn(WordCases));

TEST_F(ExtensionList, IndexedNamesAreWholeNamesAndPrivateCopies) {
    char reported[] = "GL_ARB_multitexture";
    scripted::Context.indexed = {reported, nullptr, "GL_ARB_multisample", "GL_KHR_debug"};
    ExtensionQueryMajor = 3;
    ASSERT_EQ(BuildExtensionList(), 1);
    ASSERT_EQ(ExtensionCount, 4);
    ASSERT_NE(ExtensionNames, nullptr);
    EXPECT_NE(ExtensionNames[0], reported);
    EXPECT_STREQ(ExtensionNames[0], "GL_ARB_multitexture");
    EXPECT_EQ(ExtensionNames[1], nullptr) << "GL gave no name for index 1";
    reported[0] = 'X';  // the driver's string may change; the copy does not
    EXPECT_EQ(ExtensionSupported("GL_ARB_multitexture"), 1);
    EXPECT_EQ(ExtensionSupported("GL_ARB_multisample"), 1);
    EXPECT_EQ(ExtensionSupported("GL_KHR_debug"), 1);
    EXPECT_EQ(ExtensionSupported("GL_ARB_multi"), 0);
    EXPECT_EQ(ExtensionSupported("GL_KHR_debug "), 0);
    EXPECT_EQ(ExtensionSupported("gl_khr_debug"), 0);
    EXPECT_EQ(ExtensionSupported(nullptr), 0);
    EXPECT_EQ(scripted::IndexedReads, 4);

    ReleaseExtensionList();
    EXPECT_EQ(ExtensionNames, nullptr);
    EXPECT_EQ(ExtensionCount, 4) << "the count stays";
    EXPECT_EQ(ExtensionSupported("GL_KHR_debug"), 0) << "no list, no extension";
}

TEST_F(ExtensionList, IndexedTestAgreesWithAScanOfTheCopies) {
    // Real names in shuffled order with repeats, gaps, prefixes and near misses.
    std::vector<std::string> pool;
    for (int i = 0; i < gltables::FlagCount; i += 3) pool.push_back(gltables::Flags[i].name);
    for (int i = 1; i < gltables::FlagCount; i += 11)
        pool.push_back(std::string(gltables::Flags[i].name) + "_x");
    for (int i = 2; i < gltables::FlagCount; i += 13)
        pool.push_back(std::string(gltables::Flags[i].name).substr(1));
    pool.push_back(pool[0]);
    pool.push_back("");
    std::mt19937 random(42);
    std::shuffle(pool.begin(), pool.end(), random);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        scripted::Context.indexed.push_back(i % 17 == 5 ? nullptr : pool[i].c_str());
    }
    ExtensionQueryMajor = 4;
    ASSERT_EQ(BuildExtensionList(), 1);

    const auto scan = [](const char* name) {
        for (int i = 0; i < ExtensionCount; ++i) {
            if (ExtensionNames[i] && std::strcmp(ExtensionNames[i], name) == 0) return 1;
        }
        return 0;
    };
    std::vector<std::string> questions(pool);
    for (const gltables::Flag& f : gltables::Flags) {
        questions.push_back(f.name);
        questions.push_back(std::string(f.name) + "_x");
        questions.push_back(std::string(f.name).substr(0, std::strlen(f.name) - 1));
    }
    int found = 0;
    for (const std::string& q : questions) {
        EXPECT_EQ(ExtensionSupported(q.c_str()), scan(q.c_str())) << q;
        found += scan(q.c_str());
    }
    EXPECT_GT(found, 200) << "the questions should hit as well as miss";
}

TEST_F(ExtensionList, EmptyOrUnreadableIndexedListFails) {
    ExtensionQueryMajor = 3;
    scripted::Context.numExtensions = 0;
    EXPECT_EQ(BuildExtensionList(), 0);
    scripted::Context.numExtensions = -5;
    EXPECT_EQ(BuildExtensionList(), 0);
    EXPECT_EQ(ExtensionCount, -5);
    scripted::Context.numExtensions = 3;
    glGetIntegerv = nullptr;
    EXPECT_EQ(BuildExtensionList(), 0) << "no way to read the count reads as none";
    EXPECT_EQ(ExtensionCount, 0);
    EXPECT_EQ(ExtensionNames, nullptr);
}

TEST_F(ExtensionList, DetectionWritesTheDesktopFlagsAndReleasesTheCopies) {
    for (const gltables::Flag& f : gltables::Flags) *f.value = 7;
    ExtensionQueryMajor = 4;
    scripted::Context.indexed = {"GL_ARB_window_pos", "GL_OES_vertex_array_object"};
    ASSERT_EQ(DetectGLExtensions(), 1);
    EXPECT_EQ(ExtensionNames, nullptr);
    EXPECT_EQ(Has_GL_ARB_window_pos, 1);
    EXPECT_EQ(Has_GL_ARB_multitexture, 0);
    EXPECT_EQ(Has_GL_OES_vertex_array_object, 7) << "a GL ES extension: not desktop detection's";

    scripted::Context.numExtensions = 0;
    EXPECT_EQ(DetectGLExtensions(), 0);
    EXPECT_EQ(Has_GL_ARB_window_pos, 1) << "a failed detection changes no flag";
}

}  // namespace

// Reading the extension list and testing names against it, on a scripted context: the single
// string's word matching, the indexed list's copies, and the indexed test answering exactly as
// a scan of the copies would.
#include "scripted_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

namespace {

// Runs the extension list code without a real context: the three query slots point at scripted
// functions that answer from scripted::Context. A test fills that context, sets
// ExtensionQueryMajor to choose between the single string and the indexed list, and only then
// builds or detects. The slots, the list and the flags are globals, so the slots are set anew
// before each test and the list is released after it.
class ExtensionList : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Reset();
        glGetString = &scripted::GetString;
        glGetIntegerv = &scripted::GetIntegerv;
        glGetStringi = &scripted::GetStringi;
    }
    // Runs even when an ASSERT has left the test body early. After a test that has released the
    // list itself this is a second release, which must do no harm.
    void TearDown() override { ReleaseExtensionList(); }
};

// A null extensions stands for a glGetString that answers null. The result is compared for
// equality, so found is exactly 1 or 0, not just any true value.
struct WordCase {
    const char* extensions;
    const char* name;
    int found;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WordCase. Streaming a null const char* is undefined, hence the two substitutes.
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

// Major version 2 selects the single string. Building succeeds here even for a null or empty
// string, whereas an indexed list with a count of 0 fails.
TEST_P(SingleString, FindsWholeWordsOnly) {
    const WordCase& c = GetParam();
    scripted::Context.extensions = c.extensions;
    ExtensionQueryMajor = 2;
    ASSERT_EQ(BuildExtensionList(), 1);
    // Compares addresses, not text: the string is kept as the driver gave it, without a copy.
    EXPECT_EQ(ExtensionString, c.extensions);
    EXPECT_EQ(ExtensionSupported(c.name), c.found);
}

INSTANTIATE_TEST_SUITE_P(Words, SingleString, ::testing::ValuesIn(WordCases));

TEST_F(ExtensionList, IndexedNamesAreWholeNamesAndPrivateCopies) {
    // A writable array rather than a literal, because the test overwrites it after the list is
    // built.
    char reported[] = "GL_ARB_multitexture";
    scripted::Context.indexed = {reported, nullptr, "GL_ARB_multisample", "GL_KHR_debug"};
    ExtensionQueryMajor = 3;
    ASSERT_EQ(BuildExtensionList(), 1);
    ASSERT_EQ(ExtensionCount, 4);
    ASSERT_NE(ExtensionNames, nullptr);
    // An address comparison: equal pointers would mean that the driver's string was kept instead
    // of copied.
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
    // One read for each index, the null one included. The seven lookups above add none, so they
    // are answered from the copies.
    EXPECT_EQ(scripted::IndexedReads, 4);

    ReleaseExtensionList();
    EXPECT_EQ(ExtensionNames, nullptr);
    // With the count still 4 and the names gone, a lookup cannot rely on the count alone; it has
    // to notice the missing array.
    EXPECT_EQ(ExtensionCount, 4) << "the count stays";
    EXPECT_EQ(ExtensionSupported("GL_KHR_debug"), 0) << "no list, no extension";
}

TEST_F(ExtensionList, ManyAndLongNamesAreCopiedWhole) {
    // More names than one block of copies holds, and names longer than a block.
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) names.push_back("GL_TEST_extension_" + std::to_string(i));
    // Lands between extension 699 and 700, so a block has to be left partly filled or passed over
    // in mid-list, and the short names after it must still come out right.
    names.insert(names.begin() + 700, std::string(5000, 'L'));
    names.push_back(std::string(9000, 'M'));
    // Pointers are taken only once names is complete, since a later insert or push_back could move
    // the strings and leave them dangling.
    for (const std::string& name : names) scripted::Context.indexed.push_back(name.c_str());
    ExtensionQueryMajor = 3;
    ASSERT_EQ(BuildExtensionList(), 1);
    ASSERT_EQ(ExtensionCount, int(names.size()));
    for (int i = 0; i < ExtensionCount; ++i) {
        ASSERT_NE(ExtensionNames[i], nullptr);
        EXPECT_NE(ExtensionNames[i], names[i].c_str());
        EXPECT_EQ(ExtensionNames[i], names[i]);
    }
    EXPECT_EQ(ExtensionSupported(std::string(9000, 'M').c_str()), 1);
    EXPECT_EQ(ExtensionSupported("GL_TEST_extension_1499"), 1);
    // 4999 letters are a proper prefix of the 5000-letter name, so a comparison that stops at the
    // end of the question would wrongly answer 1.
    EXPECT_EQ(ExtensionSupported(std::string(4999, 'L').c_str()), 0);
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
        // Leaves gaps at 5, 22, 39 and so on. The names dropped there stay in pool and are still
        // asked for below.
        scripted::Context.indexed.push_back(i % 17 == 5 ? nullptr : pool[i].c_str());
    }
    ExtensionQueryMajor = 4;
    ASSERT_EQ(BuildExtensionList(), 1);

    // The plain answer to measure against: a linear search that skips the gaps and accepts only an
    // exact match.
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
        // The name without its last character, a near miss from the short side as "_x" is from the
        // long side.
        questions.push_back(std::string(f.name).substr(0, std::strlen(f.name) - 1));
    }
    int found = 0;
    for (const std::string& q : questions) {
        EXPECT_EQ(ExtensionSupported(q.c_str()), scan(q.c_str())) << q;
        found += scan(q.c_str());
    }
    // Without this, a list that matched nothing would pass, as both sides would agree on 0
    // throughout.
    EXPECT_GT(found, 200) << "the questions should hit as well as miss";
}

// Detection looks each reported name up once instead of asking ExtensionSupported for every
// name of the list; the flags must come out the same, for every binding's list and both ways of
// reading it.
struct DetectionCase {
    const char* name;
    const gltables::Api* names;  // the list, as records
    const gldata::Api* api;      // the same list, as the binding walks it
    int queryMajor;
};
void PrintTo(const DetectionCase& c, std::ostream* out) {
    *out << c.name;
}

const DetectionCase DetectionCases[] = {
    {"DesktopString", &gltables::DesktopApi, &gldata::DesktopApi, 2},
    {"DesktopIndexed", &gltables::DesktopApi, &gldata::DesktopApi, 4},
    {"GLES1String", &gltables::GLES1Api, &gldata::GLES1Api, 1},
    {"GLES2String", &gltables::GLES2Api, &gldata::GLES2Api, 2},
    {"GLES2Indexed", &gltables::GLES2Api, &gldata::GLES2Api, 3},
};

class Detection : public ExtensionList, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(Detection, SetsWhatExtensionSupportedAnswers) {
    const DetectionCase& c = GetParam();
    // Every third name of every list (this one's and the others'), near misses of the rest,
    // repeats, and what a sloppy driver might put between them.
    std::vector<std::string> reported;
    // The conditions overlap on purpose: index 3 reports both the name and its "X" form, index 9
    // both the name and its shortened form, index 10 only the "_x" form.
    for (int i = 0; i < gltables::FlagCount; ++i) {
        const std::string name = gltables::Flags[i].name;
        if (i % 3 == 0) reported.push_back(name);
        if (i % 3 == 1) reported.push_back(name + "_x");
        if (i % 7 == 2) reported.push_back(name.substr(0, name.size() - 1));
        if (i % 11 == 3) reported.push_back("X" + name);
    }
    reported.push_back(reported[0]);
    reported.push_back("");
    std::mt19937 random(7);
    std::shuffle(reported.begin(), reported.end(), random);
    std::string single = "  ";
    for (std::size_t i = 0; i < reported.size(); ++i) {
        // The tab is tested first, so index 56, which meets both conditions, gets a tab. No
        // meaning is fixed for the tab here, only that detection and ExtensionSupported take it
        // alike.
        single += reported[i] + (i % 13 == 4 ? "\t" : i % 5 == 1 ? "   " : " ");
    }
    // Both forms are scripted from the same names, so queryMajor alone decides which one is read.
    for (const std::string& name : reported) scripted::Context.indexed.push_back(name.c_str());
    scripted::Context.extensions = single.c_str();
    ExtensionQueryMajor = c.queryMajor;
    // 7 is neither answer, so a flag that detection fails to write shows up as a mismatch instead
    // of passing for a 0.
    for (const gltables::Flag& f : gltables::Flags) *f.value = 7;

    ASSERT_EQ(DetectExtensions(*c.api), 1);

    std::vector<int> detected;
    for (int i = 0; i < c.names->extensionCount; ++i)
        detected.push_back(*c.names->extensions[i].flag);
    // ExtensionSupported needs a built list, and detection does not leave its indexed copies
    // behind, so the list is read again from the same script.
    ASSERT_EQ(BuildExtensionList(), 1);
    int found = 0;
    for (int i = 0; i < c.names->extensionCount; ++i) {
        const char* name = c.names->extensions[i].name;
        EXPECT_EQ(detected[i], ExtensionSupported(name)) << name;
        found += detected[i];
    }
    EXPECT_GT(found, c.names->extensionCount / 5) << "the list should hit as well as miss";
}

INSTANTIATE_TEST_SUITE_P(Lists, Detection, ::testing::ValuesIn(DetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtensionList, EmptyOrUnreadableIndexedListFails) {
    ExtensionQueryMajor = 3;
    scripted::Context.numExtensions = 0;
    EXPECT_EQ(BuildExtensionList(), 0);
    scripted::Context.numExtensions = -5;
    EXPECT_EQ(BuildExtensionList(), 0);
    // The count is kept as reported even when the build fails, so a negative value can remain in
    // it.
    EXPECT_EQ(ExtensionCount, -5);
    // A valid count, so that the 0 expected below can only come from the missing slot and not from
    // the script.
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

    // Overrides the count of the two names still scripted, so detection fails before it gets to
    // write a flag.
    scripted::Context.numExtensions = 0;
    EXPECT_EQ(DetectGLExtensions(), 0);
    EXPECT_EQ(Has_GL_ARB_window_pos, 1) << "a failed detection changes no flag";
}

}  // namespace

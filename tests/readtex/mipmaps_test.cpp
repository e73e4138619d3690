// LoadRGBMipmaps on the real Mesa driver, in a GLUT window under the test's X display.
#include "readtex_mipmaps.h"

#include <GL/glu.h>
#include <GL/freeglut.h>

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// At exit LeakSanitizer reports memory of driver modules that are unloaded by then. The loader's
// leaks are looked for before that, while the driver's memory is still reachable.
extern "C" const char* __lsan_default_options() {
    // This switches off just the automatic check at exit; leak detection itself stays on, so the
    // explicit check made in LeakCheck::TearDown still finds the loader's leaks.
    return "leak_check_at_exit=0";
}

namespace {
// Google Test tears a global environment down after the last test and before main returns, which
// is early enough for the driver's modules to be loaded still. The recoverable form of the check
// returns non-zero instead of ending the process, so a leak is reported as an ordinary test
// failure.
class LeakCheck : public testing::Environment {
    void TearDown() override { EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks"; }
};
// Registered during static initialization, because an environment has to be known before
// RUN_ALL_TESTS starts. Google Test takes ownership of the object, so nothing here deletes it.
testing::Environment* const TheLeakCheck = testing::AddGlobalTestEnvironment(new LeakCheck);
}  // namespace
#endif

namespace {

// Gives a test its own texture object, bound to GL_TEXTURE_2D, so that a level the test did not
// build reads back as 0 wide. The window and its context are shared by the whole process, so
// pixel-store state that one test sets, such as a pack alignment of 1, is still set in the next.
class Mipmaps : public testing::Test {
protected:
    // Runs for each suite built on this fixture; there is one window for the whole process.
    static void SetUpTestSuite() {
        // Google Test calls this once for the suite on Mipmaps and once for the one on
        // TextureTest, and freeglut ends the program on a second glutInit.
        if (WindowMade) return;
        WindowMade = true;
        int argc = 1;
        // glutInit takes pointers to writable characters and may rearrange argv, so the name is an
        // array and not a string literal.
        char name[] = "readtex_mesa_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(64, 64);
        glutCreateWindow("readtex mesa test");
        // Comes after glutCreateWindow, which makes the new window's context current. The result
        // is kept because this body runs once, while SetUp has to check it before every test.
        Bound = BindGLEntryPoints();
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with entry
        // points that were not bound.
        ASSERT_EQ(Bound, 1);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    void TearDown() override {
        // The name is still 0 when SetUp stopped at its assertion, and then GL is not called here
        // either.
        if (texture) glDeleteTextures(1, &texture);
    }
    // The start value of -1 tells a query that stored nothing from GL's own answer of 0, which
    // means that the level has no image.
    static GLint LevelParameter(GLint level, GLenum name) {
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
        return value;
    }
    static inline bool WindowMade = false;
    static inline int Bound = 0;
    GLuint texture = 0;
    TempDir dir;
};

// One file to write and the texture expected from it. The loader is given internalFormat, while
// the texels are read back as format, which must have as many components as channels says because
// the read-back buffer is sized from that.
struct TextureCase {
    const char* name;
    unsigned sizeX, sizeY, channels;
    SgiWriteOptions options;
    GLint internalFormat;
    GLenum format;
    GLint lastLevel;  // log2 of the larger size: the 1 x 1 level
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TextureCase& c, std::ostream* out) {
    *out << c.name;
}

// For 32 x 16 the levels are 32, 16, 8, 4, 2 and 1 wide, so the last one is 5. The shorter side is
// down to 1 at level 4 and stays there.
const TextureCase TextureCases[] = {
    {"rgb_rle_32x16", 32, 16, 3, {}, GL_RGB8, GL_RGB, 5},
    {"rgba_verbatim_16x16", 16, 16, 4, {.storage = SgiStorage::Verbatim}, GL_RGBA8, GL_RGBA, 4},
    {"rgb_rows_out_of_order_8x64", 8, 64, 3, {.shuffleSeed = 21}, GL_RGB8, GL_RGB, 6},
    // Rows of 6 and 3 bytes, which GL's default unpack alignment of 4 would skew.
    {"rgb_rows_of_6_bytes_2x8", 2, 8, 3, {}, GL_RGB8, GL_RGB, 3},
    {"rgb_rows_of_3_bytes_1x4", 1, 4, 3, {.storage = SgiStorage::Verbatim}, GL_RGB8, GL_RGB, 2},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one Mipmaps already has.
class TextureTest : public Mipmaps, public testing::WithParamInterface<TextureCase> {};

TEST_P(TextureTest, BuildsTheFileAndAFullMipmapChain) {
    const TextureCase& c = GetParam();
    SgiImage image = MakeSgiImage(c.sizeX, c.sizeY, c.channels);
    FillTestPattern(image, c.sizeX, 5);
    const std::string path = dir.Write("texture.rgb", EncodeSgi(image, c.options));

    GLint width = -1, height = -1;
    // The load runs inside the capture, so a warning on stderr fails the test even when the load
    // succeeds.
    EXPECT_EQ(StderrOf([&] {
                  EXPECT_EQ(LoadRGBMipmapsForTarget(path.c_str(), GL_TEXTURE_2D, c.internalFormat,
                                                    &width, &height),
                            GL_TRUE);
              }),
              "");
    EXPECT_EQ(width, GLint(c.sizeX));
    EXPECT_EQ(height, GLint(c.sizeY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // 4 is GL's initial value, and the one test here that changes it puts 4 back, so this holds in
    // whatever order the tests run.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the unpack alignment as it was";

    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), GLint(c.sizeX));
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_HEIGHT), GLint(c.sizeY));
    EXPECT_EQ(LevelParameter(c.lastLevel, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(LevelParameter(c.lastLevel, GL_TEXTURE_HEIGHT), 1);
    // The first and last levels are checked above. The 8 x 64 file needs the max: at level 4 its
    // width is 8 >> 4 = 0, where GL keeps 1.
    for (GLint level = 1; level < c.lastLevel; level++) {
        EXPECT_EQ(LevelParameter(level, GL_TEXTURE_WIDTH), std::max(1, GLint(c.sizeX) >> level));
    }

    // Level 0 holds the file's pixels, row 0 first.
    const unsigned pixelSize = c.channels;
    std::vector<GLubyte> texels(std::size_t(c.sizeX) * c.sizeY * pixelSize);
    // The vector has no room for row padding. At the default pack alignment of 4 the 1 x 4 RGB
    // texture would have rows starting at 0, 4, 8 and 12, and the last would be written behind the
    // 12 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, texels.data());
    for (unsigned y = 0; y < c.sizeY; y++) {
        for (unsigned x = 0; x < c.sizeX; x++) {
            for (unsigned z = 0; z < pixelSize; z++) {
                ASSERT_EQ(texels[(std::size_t(y) * c.sizeX + x) * pixelSize + z],
                          SgiAt(image, x, y, z))
                    << x << "," << y << "," << z;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TextureTest, testing::ValuesIn(TextureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the loader asks of the unpack alignment, through the binding's slots.
std::vector<GLint> AlignmentsSet;
// The replacement put in the slot has to be a lambda without captures to convert to a plain
// function pointer, so it reaches the real function and the log through these two globals.
void (*RealPixelStorei)(GLenum, GLint) = nullptr;

// Rows of other than a multiple of 4 bytes go up at alignment 1, which is then set back to
// whatever the caller had; other rows leave the pixel-store state alone, without a call.
TEST_F(Mipmaps, UnpackAlignmentIsOneForOddRowsAndThenAsItWas) {
    // The last member lists the alignments the loader is expected to set, in order. A width of 2
    // gives rows of 6 bytes, hence 1 and then the old value, and both calls are expected even
    // where the old value was 1 already. A width of 256 gives 768 bytes, a multiple of 4, hence no
    // call.
    const struct {
        unsigned sizeX;
        GLint before;
        std::vector<GLint> set;
    } cases[] = {
        {2, 4, {1, 4}},
        {2, 8, {1, 8}},
        {2, 1, {1, 1}},
        {4, 4, {}},  // 12 bytes a row
        {256, 4, {}},  // the demo's texture
    };
    // Saved before the slot is overwritten; taken afterwards, the replacement would call itself
    // without end.
    RealPixelStorei = glPixelStorei;
    glPixelStorei = [](GLenum name, GLint value) {
        if (name == GL_UNPACK_ALIGNMENT) AlignmentsSet.push_back(value);
        RealPixelStorei(name, value);
    };
    // The slot and GL's default come back however the test ends.
    const std::unique_ptr<void, void (*)(void*)> restore(&RealPixelStorei, [](void*) {
        glPixelStorei = RealPixelStorei;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    });
    // The setup and the read-back call RealPixelStorei directly, so what ends up in AlignmentsSet
    // comes from the loader. The assertion in the pixel loop can leave the test early, which is
    // why the slot is restored by a destructor and not by a last statement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeX);
        SCOPED_TRACE(c.before);
        SgiImage image = MakeSgiImage(c.sizeX, 4, 3);
        FillTestPattern(image, 3, 2);
        const std::string path = dir.Write("texture.rgb", EncodeSgi(image));
        RealPixelStorei(GL_UNPACK_ALIGNMENT, c.before);
        AlignmentsSet.clear();
        EXPECT_EQ(LoadRGBMipmaps(path.c_str(), GL_RGB8), GL_TRUE);
        EXPECT_EQ(AlignmentsSet, c.set);
        GLint after = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        EXPECT_EQ(after, c.before);
        std::vector<GLubyte> texels(std::size_t(c.sizeX) * 4 * 3);
        RealPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        for (unsigned y = 0; y < 4; y++)
            for (unsigned x = 0; x < c.sizeX; x++)
                for (unsigned z = 0; z < 3; z++)
                    ASSERT_EQ(texels[(std::size_t(y) * c.sizeX + x) * 3 + z], SgiAt(image, x, y, z));
    }
}

// The working directory holds a loadable rose.rgb as a decoy. The exact forms must fail on the
// missing path in spite of it and still open the same file when given its relative name, while the
// plain form, given the missing path, falls back on the last component and finds the decoy.
TEST_F(Mipmaps, ExactFormsOpenOnlyThePathGiven) {
    TempDir cwd;
    cwd.Write("rose.rgb", EncodeSgi(MakeSgiImage(4, 4, 3)));
    WorkingDirectory inside(cwd.Path());
    const std::string missing = dir.Path() + "/no/such/dir/rose.rgb";
    GLint width = -1, height = -1;
    EXPECT_EQ(StderrOf([&] {
                  EXPECT_EQ(LoadRGBMipmapsForTargetExact(missing.c_str(), GL_TEXTURE_2D, GL_RGB, &width,
                                                         &height),
                            GL_FALSE);
                  EXPECT_EQ(LoadRGBMipmapsExact(missing.c_str(), GL_RGB), GL_FALSE);
              }),
              missing + ": No such file or directory\nFile not found\n" + missing +
                  ": No such file or directory\nFile not found\n");
    EXPECT_EQ(width, -1);
    EXPECT_EQ(LoadRGBMipmapsExact("rose.rgb", GL_RGB), GL_TRUE);
    EXPECT_EQ(LoadRGBMipmaps(missing.c_str(), GL_RGB), GL_TRUE) << "the demo's search";
}

TEST_F(Mipmaps, ImagesAboveThePixelLimitAreRefusedByName) {
    const std::string path = dir.Write("texture.rgb", EncodeSgi(MakeSgiImage(4, 4, 3)));
    // The picture has 4 x 4 = 16 pixels, one above the limit. The limit outlasts the call, so it
    // is set back to 0 before the first check, and the load at the end shows that 0 lets the same
    // file through.
    ReadtexSetPixelLimit(15);
    GLboolean loaded = GL_TRUE;
    const std::string said = StderrOf([&] { loaded = LoadRGBMipmaps(path.c_str(), GL_RGB); });
    ReadtexSetPixelLimit(0);
    EXPECT_EQ(loaded, GL_FALSE);
    EXPECT_EQ(said, path + ": image of 4 x 4 pixels, more than the 15 pixels an image may have here\n");
    EXPECT_EQ(LoadRGBMipmaps(path.c_str(), GL_RGB), GL_TRUE);
}

// From memory, the same texels as from the file, and the same refusals by the given name.
TEST_F(Mipmaps, AnImageInMemoryBuildsTheSameTexture) {
    SgiImage image = MakeSgiImage(8, 4, 4);  // GLU scales other sizes to powers of two
    FillTestPattern(image, 6, 3);
    const std::vector<std::uint8_t> bytes = EncodeSgi(image);
    GLint width = -1, height = -1;
    EXPECT_EQ(LoadRGBMipmapsForTargetMemory(bytes.data(), bytes.size(), "held", GL_TEXTURE_2D,
                                            GL_RGBA, &width, &height),
              GL_TRUE);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    std::vector<GLubyte> texels(8 * 4 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // i runs over packed RGBA texels, 4 bytes a pixel and 32 a row. For i = 45, x is 45 / 4 % 8 =
    // 3, y is 45 / 32 = 1 and the channel is 45 % 4 = 1.
    for (unsigned i = 0; i < texels.size(); i++) {
        ASSERT_EQ(texels[i], SgiAt(image, i / 4 % 8, i / 32, i % 4)) << i;
    }
    const std::vector<std::uint8_t> grey = EncodeSgi(MakeSgiImage(2, 2, 1));
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(LoadRGBMipmapsMemory(grey.data(), grey.size(), "grey", GL_RGB), GL_FALSE); }),
              "Error in LoadRGBMipmaps 1-component images not implemented\n");
    // 40 bytes hold the 12 header bytes but stop short of the row tables, which start at 512. The
    // buffer behind the pointer is longer, so the size argument alone must stop the reader.
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(LoadRGBMipmapsMemory(bytes.data(), 40, "cut", GL_RGB), GL_FALSE); }),
              "cut: truncated SGI file: the row tables end past the end of the file\n");
}

TEST_F(Mipmaps, LoadRGBMipmapsFillsTheBoundTexture2D) {
    const std::string path = dir.Write("texture.rgb", EncodeSgi(MakeSgiImage(64, 32, 3)));
    EXPECT_EQ(LoadRGBMipmaps(path.c_str(), GL_RGB), GL_TRUE);
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_HEIGHT), 32);
    // 64 >> 6 is 1, so level 6 exists only if the whole chain was built.
    EXPECT_EQ(LevelParameter(6, GL_TEXTURE_WIDTH), 1);
}

TEST_F(Mipmaps, TheBuildsReflectionTextureLoads) {
    GLint width = 0, height = 0;
    EXPECT_EQ(
        LoadRGBMipmapsForTarget(READTEX_REFLECT_TEXTURE, GL_TEXTURE_2D, GL_RGB, &width, &height),
        GL_TRUE);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    EXPECT_EQ(LevelParameter(8, GL_TEXTURE_WIDTH), 1);
}

// An empty image is refused naming the file and its size, which is stored all the same.
TEST_F(Mipmaps, EmptyImageIsRefusedByNameStillStoringTheSize) {
    // One side is zero in each pair, so both the width and the height are tried. Unlike a refusal
    // for the component count, this one leaves the sizes in the outputs.
    for (auto [sizeX, sizeY] : {std::pair{0u, 4u}, std::pair{8u, 0u}}) {
        const std::string path =
            dir.Write("empty.rgb",
                      EncodeSgi(MakeSgiImage(sizeX, sizeY, 3), {.storage = SgiStorage::Verbatim}));
        GLint width = -1, height = -1;
        EXPECT_EQ(StderrOf([&] {
                      EXPECT_EQ(LoadRGBMipmapsForTarget(path.c_str(), GL_TEXTURE_2D, GL_RGB, &width,
                                                        &height),
                                GL_FALSE);
                  }),
                  path + ": empty SGI image: " + std::to_string(sizeX) + " x " + std::to_string(sizeY) +
                      " pixels\n");
        EXPECT_EQ(width, GLint(sizeX));
        EXPECT_EQ(height, GLint(sizeY));
    }
}

TEST_F(Mipmaps, OtherComponentCountsAreRefusedWithoutTouchingTheSize) {
    // These lie on both sides of the accepted 3 and 4. The starting sizes of -1 must survive, so
    // the count has to be refused before the outputs are written.
    for (unsigned channels : {1u, 2u, 5u}) {
        const std::string path = dir.Write("image.rgb", EncodeSgi(MakeSgiImage(8, 8, channels)));
        GLint width = -1, height = -1;
        EXPECT_EQ(StderrOf([&] {
                      EXPECT_EQ(LoadRGBMipmapsForTarget(path.c_str(), GL_TEXTURE_2D, GL_RGB, &width,
                                                        &height),
                                GL_FALSE);
                  }),
                  "Error in LoadRGBMipmaps " + std::to_string(channels) +
                      "-component images not implemented\n");
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
        EXPECT_EQ(StderrOf([&] { EXPECT_EQ(LoadRGBMipmaps(path.c_str(), GL_RGB), GL_FALSE); }),
                  "Error in LoadRGBMipmaps " + std::to_string(channels) +
                      "-component images not implemented\n");
    }
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 0) << "nothing was built";
}

// Stands in for a context with textures of up to 65536 pixels a side.
void APIENTRY LargeTextures(GLenum name, GLint* value) {
    *value = name == GL_MAX_TEXTURE_SIZE ? 65536 : 0;
}

// Images GL or GLU cannot take are refused before anything is decoded, and nothing is built.
TEST_F(Mipmaps, ImagesTooLargeForTheContextOrForGluAreRefusedBeforeDecoding) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // One pixel more than the context takes is enough to be refused. Both files count on a limit
    // below 65535, since an SGI header keeps each size in 16 bits.
    const std::string wide =
        dir.Write("wide.rgb", BuildSharedRowRleFile(unsigned(largest) + 1, 2, 3, 0x40));
    const std::string huge = dir.Write("huge.rgb", BuildSharedRowRleFile(65535, 10924, 3, 0x40));
    for (const std::string& path : {wide, huge}) {
        GLint width = -1, height = -1;
        const std::string sizes = path == wide ? std::to_string(largest + 1) + " x 2" : "65535 x 10924";
        EXPECT_EQ(StderrOf([&] {
                      EXPECT_EQ(LoadRGBMipmapsForTarget(path.c_str(), GL_TEXTURE_2D, GL_RGB, &width, &height),
                                GL_FALSE);
                  }),
                  path + ": image of " + sizes + " pixels, larger than this context's textures (at most " +
                      std::to_string(largest) + " x " + std::to_string(largest) + ")\n");
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
    }

    // Where the context would take it, 65535 x 10924 x 3 bytes still overflow GLU's arithmetic.
    const auto real = glGetIntegerv;
    glGetIntegerv = LargeTextures;
    std::string err;
    GLboolean built = GL_TRUE;
    err = StderrOf([&] { built = LoadRGBMipmaps(huge.c_str(), GL_RGB); });
    glGetIntegerv = real;
    EXPECT_EQ(built, GL_FALSE);
    EXPECT_EQ(err, huge + ": image of 65535 x 10924 pixels, larger than gluBuild2DMipmaps takes (at most "
                          "2147483647 bytes of pixels)\n");
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 0) << "nothing was built";
}

TEST_F(Mipmaps, MissingFileIsFalseWithTheReadersLines) {
    const std::string path = dir.Path() + "/none/texture.rgb";
    // The plain loader also looks for the last component in the working directory, so the test
    // moves to a fresh directory that has no texture.rgb.
    WorkingDirectory inside(dir.Path());
    GLint width = -1, height = -1;
    EXPECT_EQ(StderrOf([&] {
                  EXPECT_EQ(
                      LoadRGBMipmapsForTarget(path.c_str(), GL_TEXTURE_2D, GL_RGB, &width, &height),
                      GL_FALSE);
              }),
              path + ": No such file or directory\nFile not found\n");
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

}  // namespace

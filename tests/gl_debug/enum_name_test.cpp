// GLEnumName against the registry's own list of enums, and the precedence among shared values.
#include "gl_debug.h"
#include "gl_debug_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

TEST(GLEnumName, EveryRegistryValueGivesANameThatMapsBackToIt) {
    std::map<std::string, std::set<unsigned long long>> values;
    for (const RegistryEnum& e : RegistryEnums) values[e.name].insert(e.value);
    int checked = 0;
    for (const RegistryEnum& e : RegistryEnums) {
        if (e.value > 0xFFFFFFFFu) continue;  // GL_TIMEOUT_IGNORED and the like: not a GLenum
        const char* name = GLEnumName(unsigned(e.value));
        ASSERT_NE(name, nullptr) << e.name << " = 0x" << std::hex << e.value;
        const auto it = values.find(name);
        ASSERT_NE(it, values.end()) << name << " is not a registry name";
        EXPECT_TRUE(it->second.count(e.value))
            << e.name << " = 0x" << std::hex << e.value << " gives " << name;
        ++checked;
    }
    EXPECT_GT(checked, 5000);  // the whole registry, not an empty list
}

struct NameCase {
    unsigned value;
    const char* name;  // null: no name
};

// clang-format off
const NameCase NameCases[] = {
    {0x0DE1, "GL_TEXTURE_2D"},
    {0x0500, "GL_INVALID_ENUM"},
    {0x8B31, "GL_VERTEX_SHADER"},
    {0x0000, "GL_FALSE"},                  // among GL_NONE, GL_ZERO, GL_POINTS, GL_NO_ERROR
    {0x0001, "GL_TRUE"},
    {0x4000, "GL_LIGHT0"},                 // before the bitmask GL_COLOR_BUFFER_BIT
    {0x0100, "GL_ACCUM"},                  // before GL_DEPTH_BUFFER_BIT
    {0x8D40, "GL_FRAMEBUFFER"},            // core before _EXT and _OES
    {0x84C0, "GL_TEXTURE0"},               // core before _ARB
    {0x812F, "GL_CLAMP_TO_EDGE"},          // core before _SGIS
    {0x8642, "GL_VERTEX_PROGRAM_POINT_SIZE"},  // two core names: the registry's first
    {0x8C2E, "GL_TEXTURE_BUFFER_FORMAT_ARB"},  // ARB before EXT
    {0x8CDA, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES"},  // OES before EXT
    {0x9285, "GL_BLEND_ADVANCED_COHERENT_KHR"},  // KHR before NV
    {0x80A1, "GL_1PASS_EXT"},              // EXT before SGIS
    {0x92E0, "GL_DEBUG_OUTPUT"},           // core before _KHR
    {0x8620, "GL_VERTEX_PROGRAM_ARB"},     // ARB before NV
    {0x9160, "GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD"},  // a vendor's name where it is the only one
    {0x8D65, "GL_TEXTURE_EXTERNAL_OES"},
    {0xFFFFFFFE, "GL_NEXT_BUFFER_NV"},     // -2 in the registry
    {0x0DE3, nullptr},
    {0x12345678, nullptr},
};
// clang-format on

TEST(GLEnumName, SharedValuesFollowThePrecedence) {
    for (const NameCase& c : NameCases) {
        const char* name = GLEnumName(c.value);
        if (c.name)
            EXPECT_STREQ(name, c.name) << "0x" << std::hex << c.value;
        else
            EXPECT_EQ(name, nullptr) << "0x" << std::hex << c.value << " gives " << name;
    }
}

}  // namespace

namespace {

// An error as glGetError returns it: 0 is GL_NO_ERROR there, whatever GLEnumName(0) says.
TEST(GLErrorName, NamesErrorsByTheErrorCodeGroup) {
    const NameCase cases[] = {
        {0x0000, "GL_NO_ERROR"},
        {0x0500, "GL_INVALID_ENUM"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x0507, "GL_CONTEXT_LOST"},
        {0x9999, nullptr},
    };
    for (const NameCase& c : cases) {
        if (c.name)
            EXPECT_STREQ(GLErrorName(c.value), c.name) << "0x" << std::hex << c.value;
        else
            EXPECT_EQ(GLErrorName(c.value), nullptr);
    }
    EXPECT_STREQ(GLEnumName(0), "GL_FALSE");
}

}  // namespace

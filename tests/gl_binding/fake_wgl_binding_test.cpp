// BindGLEntryPoints on Windows against a stand-in opengl32.dll loaded from beside this program:
// the values drivers return from wglGetProcAddress for a name they lack (1, 2, 3 and -1 as
// well as null) leave null slots, GL 1.1 comes from the exports, and the library's reference is
// dropped again.
#include "gl_binding.h"
#include "gl_binding_internal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

using namespace gl_binding_internal;

namespace {

void* AddressIn(HMODULE library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

TEST(FakeOpenGL32, FailureValuesOfWglGetProcAddressLeaveNullSlots) {
    ASSERT_EQ(GetModuleHandleA("opengl32.dll"), nullptr) << "this program links no GL";
    ASSERT_EQ(BindGLEntryPoints(), 1);
    EXPECT_EQ(ContextVersion.Major, 4);
    EXPECT_EQ(ContextVersion.Minor, 6);
    EXPECT_EQ(Has_GL_ARB_vertex_buffer_object, 1) << "read by index through glGetStringi";
    EXPECT_EQ(Has_GL_ARB_debug_output, 0);
    // 1, 2, 3 and -1, and null where neither wglGetProcAddress nor the exports have the name.
    EXPECT_EQ(glGenBuffers, nullptr);
    EXPECT_EQ(glBindBuffer, nullptr);
    EXPECT_EQ(glBufferData, nullptr);
    EXPECT_EQ(glDeleteBuffers, nullptr);
    EXPECT_EQ(glDrawArrays, nullptr);
    EXPECT_EQ(GLLibraryHandle, nullptr);
    EXPECT_EQ(GetModuleHandleA("opengl32.dll"), nullptr) << "the binding's reference was its only one";

    const HMODULE fake = LoadLibraryA("opengl32.dll");
    ASSERT_NE(fake, nullptr);
    // An address that wglGetProcAddress gives is taken as it is; GL 1.1 comes from the exports.
    using Ask = void*(APIENTRY*)(const char*);
    const auto ask = reinterpret_cast<Ask>(AddressIn(fake, "wglGetProcAddress"));
    EXPECT_EQ(reinterpret_cast<void*>(glIsBuffer), ask("glIsBuffer"));
    EXPECT_EQ(reinterpret_cast<void*>(glClear), AddressIn(fake, "glClear"));
    EXPECT_EQ(reinterpret_cast<void*>(glGetString), AddressIn(fake, "glGetString"));
    EXPECT_NE(glIsBuffer, nullptr);
    EXPECT_NE(glClear, nullptr);
    FreeLibrary(fake);
}

}  // namespace

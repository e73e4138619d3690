// The three bindings through a caller's lookup, on a scripted context with no GL library at
// all: the names asked for and their order, the versions and the way extensions are read, and
// which slots and flags each binding writes and leaves alone.
#include "scripted_context.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <map>
#include <ostream>

namespace {

using BindFunction = int (*)(EntryPointLookup);

// Builds the single string that a context without indexed queries reports: names separated by one
// space, none before the first. An empty list gives an empty string.
std::string JoinAll(const gltables::Api& api) {
    std::string text;
    for (int i = 0; i < api.extensionCount; ++i)
        text += std::string(i ? " " : "") + api.extensions[i].name;
    return text;
}

// The pointers are borrowed from the api's table, so nothing is copied and the result is good for
// as long as the table is.
std::vector<const char*> NamesOf(const gltables::Api& api) {
    std::vector<const char*> names;
    for (int i = 0; i < api.extensionCount; ++i) names.push_back(api.extensions[i].name);
    return names;
}

// Which flags belong to api: its version flags and the flags of its extension list.
std::set<const int*> FlagsOf(const gltables::Api& api) {
    // Flags are compared by address, so one that several bindings share, such as the flag of
    // GL_KHR_debug, counts as belonging to each of them.
    std::set<const int*> flags;
    for (int i = 0; i < api.versionCount; ++i) flags.insert(api.versions[i].flag);
    for (int i = 0; i < api.extensionCount; ++i) flags.insert(api.extensions[i].flag);
    return flags;
}

// ---- Every extension of a binding's list reported ----

struct WholeList {
    const char* name;
    BindFunction bind;
    const gltables::Api* api;
    // Chosen together with indexed: the 1.1 context reports one string, the 3.2 and 4.6 contexts
    // answer name by name.
    const char* version;
    bool indexed;          // how a context of this version reports its extensions
    // The sums below start with 1 for the glGetString asked before the version is known, then add
    // the names of the version groups, then those of the extension groups. Desktop is 1 + 1053 +
    // 2553 = 3607 requests for 3002 distinct names, so 605 requests repeat an earlier name. GLES2
    // lists its four version groups separately: 142 + 104 + 68 + 44.
    std::size_t asked;     // names asked for, repeats included
    std::size_t distinct;  // distinct names asked for
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of its type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const WholeList& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const WholeList WholeLists[] = {
    {"Desktop", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "4.6.0 NVIDIA 550.54.14", true,
     1 + 1053 + 2553, 3002},
    {"GLES1", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api, "OpenGL ES-CM 1.1", false,
     1 + 144 + 267, 407},
    {"GLES2", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api, "OpenGL ES 3.2 Mesa 23.2.1",
     true, 1 + 142 + 104 + 68 + 44 + 576, 902},
};
// clang-format on

class EveryExtension : public ::testing::TestWithParam<WholeList> {};

// Reports every extension the binding knows under a version that turns on all its version flags,
// so each group in the tables has to be asked for. The totals catch a changed table, and the
// comparison with ExpectedSequence catches a changed order.
TEST_P(EveryExtension, AsksForEveryGroupInOrder) {
    const WholeList& c = GetParam();
    scripted::Reset();
    // A local that outlives the bind call, because the scripted context is handed only the pointer
    // from c_str() and not the text.
    const std::string all = JoinAll(*c.api);
    scripted::Context.version = c.version;
    if (c.indexed)
        scripted::Context.indexed = NamesOf(*c.api);
    else
        scripted::Context.extensions = all.c_str();

    // Fatal on failure, since all the checks below presuppose a binding that ran to its end.
    ASSERT_EQ(c.bind(&scripted::Lookup), 1);

    for (int i = 0; i < c.api->versionCount; ++i) EXPECT_EQ(*c.api->versions[i].flag, 1);
    for (int i = 0; i < c.api->extensionCount; ++i) {
        EXPECT_EQ(*c.api->extensions[i].flag, 1) << c.api->extensions[i].name;
    }
    EXPECT_EQ(scripted::Asked.size(), c.asked);
    // Putting the names in a set drops the repeats, which leaves the second of the two totals.
    EXPECT_EQ(std::set<std::string>(scripted::Asked.begin(), scripted::Asked.end()).size(),
              c.distinct);
    EXPECT_EQ(scripted::Asked, scripted::ExpectedSequence(*c.api));
    EXPECT_EQ(scripted::Asked.front(), "glGetString");
    EXPECT_EQ(std::count(scripted::Asked.begin(), scripted::Asked.end(), "glGetString"), 2)
        << "once before the version is read, once in the first version group";
    // The indexed way costs one read for each extension, while the string is fetched once and then
    // searched. A second fetch of the string would fail here.
    EXPECT_EQ(c.indexed ? scripted::IndexedReads : scripted::ExtensionStringReads,
              c.indexed ? c.api->extensionCount : 1);

    // Every slot holds the answer for its own name, or is null when its name was not asked.
    const std::set<std::string> asked(scripted::Asked.begin(), scripted::Asked.end());
    // Reset has been called without a starting value, so a slot whose name is never requested is
    // expected to be null. Comparing with the answer for the slot's own name also catches two
    // slots whose addresses were swapped.
    for (int i = 0; i < gltables::SlotCount; ++i) {
        const char* name = gltables::SlotNames[i];
        EXPECT_EQ(scripted::SlotValue(i), asked.count(name) ? scripted::Answer(name) : nullptr)
            << name;
    }
    // No library was opened, and the copied list is gone.
    EXPECT_EQ(GLLibraryHandle, nullptr);
    EXPECT_EQ(ExtensionNames, nullptr);
#ifdef _WIN32
    EXPECT_EQ(GetModuleHandleA("opengl32.dll"), nullptr);
#else
    // RTLD_NOLOAD only reports a library that is already in the process, so the check itself
    // cannot bring libGL in.
    EXPECT_EQ(dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr);
#endif
}

// Pins a few positions by literal name, independently of ExpectedSequence, so that an error shared
// by the tables and that helper still shows.
TEST(EveryExtensionDesktop, ListsGroupsInRegistryOrder) {
    scripted::Reset();
    scripted::Context.version = "4.6";
    scripted::Context.indexed = NamesOf(gltables::DesktopApi);
    ASSERT_EQ(BindGLEntryPointsWithLookup(&scripted::Lookup), 1);
    const std::vector<std::string>& asked = scripted::Asked;
    // 1.0 opens with glCullFace; 4.1 asks for glProgramParameteri twice.
    EXPECT_EQ(asked[1], "glCullFace");
    // The range covers index 0, the early glGetString, and the 1053 version names after it.
    // Extension groups start at index 1054 and stay out of the count.
    EXPECT_EQ(std::count(asked.begin(), asked.begin() + 1 + 1053, "glProgramParameteri"), 2);
    // GL_KHR_debug: its 11 desktop commands, then their KHR forms, in one run.
    const auto debug = std::find(asked.begin() + 1 + 1053, asked.end(), "glDebugMessageControl");
    // The loop reads debug[0] to debug[21], so 22 names have to remain from the position found.
    ASSERT_LE(debug + 22, asked.end());
    // For i = 0 this compares debug[11], glDebugMessageControlKHR, with debug[0],
    // glDebugMessageControl, plus the suffix.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(debug[11 + i], debug[i] + "KHR");
}

// The case name becomes the last part of the test's name, so gtest needs it to be unique within
// the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bindings, EveryExtension, ::testing::ValuesIn(WholeLists),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Versions and how extensions are read ----

struct VersionCase {
    const char* name;
    BindFunction bind;
    const gltables::Api* api;
    const char* version;
    // What the binding returns. It is 0 only in the rows whose version reads as 0.0; version 0.9
    // still gives 1 although it turns on no version flag.
    int result;
    // The version as the context states it, not limited to what the binding knows: GLES1 on a 3.2
    // context leaves 3.2 here.
    GLContextVersion parsed;
    int gles;  // ContextIsGLES afterwards
    // The major number of the highest version flag that was set, which can be lower than the
    // context's own. GLES2 on desktop 4.6 tops out at 3.2 and gives 3, and GLES1 on 3.2 gives 1.
    // In these rows extensions are read by index exactly where this is 3 or more.
    int queryMajor;
    // Desktop has 19 digits, for 1.0 to 1.5, 2.0, 2.1, 3.0 to 3.3 and 4.0 to 4.6. A 2.1 context
    // sets the first 8 and a 3.3 context the first 12. GLES2 has four, for 2.0, 3.0, 3.1 and 3.2,
    // so 3.1 gives 1110.
    const char* versionFlags;  // one digit per version the binding knows, lowest first
    bool indexed;
};
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const VersionCase VersionCases[] = {
    {"GLES1CommonProfile11", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api,
     "OpenGL ES-CM 1.1", 1, {1, 1}, 1, 1, "1", false},
    {"GLES1CommonLite10", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api,
     "OpenGL ES-CL 1.0 vendor", 1, {1, 0}, 1, 1, "1", false},
    {"GLES1Below10", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api, "OpenGL ES-CM 0.9",
     1, {0, 9}, 1, 0, "0", false},
    {"GLES1AboveItsVersionStaysOnTheString", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api,
     "OpenGL ES 3.2", 1, {3, 2}, 1, 1, "1", false},
    {"GLES2Version32WithDriverText", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES 3.2 Mesa 23.2.1", 1, {3, 2}, 1, 3, "1111", true},
    {"GLES2Version31", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api, "OpenGL ES 3.1",
     1, {3, 1}, 1, 3, "1110", true},
    {"GLES2Version30", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api, "OpenGL ES 3.0",
     1, {3, 0}, 1, 3, "1100", true},
    {"GLES2Version20", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES 2.0 Mesa 23.2.1", 1, {2, 0}, 1, 2, "1000", false},
    {"GLES2OnDesktop46", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "4.6.0 NVIDIA 550.54.14", 1, {4, 6}, 0, 3, "1111", true},
    {"GLES2UnreadableVersion", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES unknown", 0, {0, 0}, 1, 0, "0000", false},
    {"Desktop46", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "4.6.0 NVIDIA", 1, {4, 6},
     0, 4, "1111111111111111111", true},
    {"Desktop33", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "3.3 Mesa", 1, {3, 3}, 0, 3,
     "1111111111110000000", true},
    {"DesktopOnGLES32", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "OpenGL ES 3.2", 1,
     {3, 2}, 1, 3, "1111111111100000000", true},
    {"Desktop21", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "2.1 Mesa", 1, {2, 1}, 0, 2,
     "1111111100000000000", false},
    // Not one of the three prefixes: read as a desktop string, which has no version.
    {"DesktopOnAnUnknownESPrefix", &BindGLEntryPointsWithLookup, &gltables::DesktopApi,
     "OpenGL ES-XX 3.0", 0, {0, 0}, 0, 0, "0000000000000000000", false},
};
// clang-format on

class Versions : public ::testing::TestWithParam<VersionCase> {};

// Both ways of reporting extensions are filled with the same two names, so the flags come out
// alike whichever one is used, and only the read counters tell which it was.
TEST_P(Versions, SetTheBindingsFlagsAndReadExtensionsAccordingly) {
    const VersionCase& c = GetParam();
    scripted::Reset();
    scripted::Context.version = c.version;
    scripted::Context.extensions = "GL_EXT_foo GL_KHR_debug";
    scripted::Context.indexed = {"GL_EXT_foo", "GL_KHR_debug"};
    // Neither 0 nor 1, so an expected 0 proves that the binding wrote it.
    ContextIsGLES = 7;

    // Not fatal, because the rows that expect 0 have their state checked as well.
    EXPECT_EQ(c.bind(&scripted::Lookup), c.result);
    EXPECT_EQ(ContextVersion.Major, c.parsed.Major);
    EXPECT_EQ(ContextVersion.Minor, c.parsed.Minor);
    EXPECT_EQ(ContextIsGLES, c.gles);
    EXPECT_EQ(ExtensionQueryMajor, c.queryMajor);
    std::string flags;
    for (int i = 0; i < c.api->versionCount; ++i) flags += char('0' + *c.api->versions[i].flag);
    EXPECT_EQ(flags, c.versionFlags);
    // Holds for the rows that return 0 too: an unreadable version turns off every version group,
    // but the extension string is still read and its flags are set.
    EXPECT_EQ(Has_GL_KHR_debug, 1);
    EXPECT_EQ(scripted::ExtensionStringReads, c.indexed ? 0 : 1);
    // One read for each of the two reported names. The other counter has to stay at 0, which rules
    // out falling back from one way to the other.
    EXPECT_EQ(scripted::IndexedReads, c.indexed ? 2 : 0);
    EXPECT_EQ(scripted::Asked, scripted::ExpectedSequence(*c.api));
}

INSTANTIATE_TEST_SUITE_P(Bindings, Versions, ::testing::ValuesIn(VersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What each binding writes, and what it leaves alone ----

using BindWithFunctions = int (*)(EntryPointFunctionLookup);

// One row per binding, with a version that turns on every version group it has.
struct BindingCase {
    const char* name;
    BindFunction bind;
    BindWithFunctions bindWithFunctions;  // the same binding, given a function-pointer lookup
    const gltables::Api* api;
    const char* version;
};
void PrintTo(const BindingCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const BindingCase Bindings[] = {
    {"Desktop", &BindGLEntryPointsWithLookup, &BindGLEntryPointsWithLookup, &gltables::DesktopApi,
     "4.6.0"},
    {"GLES1", &BindGLES1EntryPointsWithLookup, &BindGLES1EntryPointsWithLookup,
     &gltables::GLES1Api, "OpenGL ES-CM 1.1"},
    {"GLES2", &BindGLES2EntryPointsWithLookup, &BindGLES2EntryPointsWithLookup,
     &gltables::GLES2Api, "OpenGL ES 3.2"},
};
// clang-format on

class EachBinding : public ::testing::TestWithParam<BindingCase> {
protected:
    // Every slot holds an address of its own and every flag 7, so that a write shows.
    void SetUp() override {
        scripted::Reset(7);
        // Each slot gets a different address, so the tests can tell a slot left alone from one
        // that received another slot's old value.
        for (int i = 0; i < gltables::SlotCount; ++i) scripted::SetSlot(i, &Before[i]);
        scripted::Context.version = GetParam().version;
        scripted::Context.extensions = Reported;
        // The same names as in Reported, since GLES1 reads the string and the other two read by
        // index. The list mixes extensions of different APIs, so each binding also meets names it
        // may not know.
        scripted::Context.indexed = {"GL_KHR_debug", "GL_OES_fixed_point", "GL_EXT_memory_object",
                                     "GL_ARB_window_pos", "GL_OES_vertex_array_object"};
        // Values no row's version produces, so the failure test can see that the version is
        // cleared while the query version is left as it was.
        ContextVersion = {7, 7};
        ExtensionQueryMajor = 9;
    }
    static constexpr const char* Reported =
        "GL_KHR_debug GL_OES_fixed_point GL_EXT_memory_object GL_ARB_window_pos "
        "GL_OES_vertex_array_object";
    // Only the addresses of these bytes are used; their contents are never read or written.
    static inline unsigned char Before[gltables::SlotCount];
};

// A program may use several bindings in turn, so each one has to keep out of the others' flags and
// out of slots it never asks for. The starting values 7 and &Before[i] make any stray write
// visible.
TEST_P(EachBinding, WritesOnlyItsOwnFlagsAndTheSlotsOfItsGroups) {
    const BindingCase& c = GetParam();
    ASSERT_EQ(c.bind(&scripted::Lookup), 1);

    const std::set<const int*> own = FlagsOf(*c.api);
    for (const gltables::Flag& f : gltables::Flags) {
        if (own.count(f.value))
            EXPECT_TRUE(*f.value == 0 || *f.value == 1) << f.name;
        else
            EXPECT_EQ(*f.value, 7) << f.name << " belongs to another binding";
    }
    const std::set<std::string> asked(scripted::Asked.begin(), scripted::Asked.end());
    for (int i = 0; i < gltables::SlotCount; ++i) {
        const char* name = gltables::SlotNames[i];
        // A slot that was not asked for has to keep its old address. Clearing it to null would
        // fail here, which the test of whole lists could not notice.
        EXPECT_EQ(scripted::SlotValue(i), asked.count(name) ? scripted::Answer(name) : &Before[i])
            << name;
    }
}

// scripted::Lookup answering with function pointers, as eglGetProcAddress does.
EntryPointFunction FunctionLookup(const char* name) {
    // Goes through scripted::Lookup so that the names are recorded in Asked for this form of
    // lookup as well.
    void* address = scripted::Lookup(name);
    EntryPointFunction function;
    // Copies the bits of the address, as the language does not promise a cast between object and
    // function pointers. Both have the same size on the platforms of GL.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

TEST_P(EachBinding, FunctionPointerLookupBindsTheSameAsAnAddressLookup) {
    const BindingCase& c = GetParam();
    ASSERT_EQ(c.bind(&scripted::Lookup), 1);
    // These three are copies, because the second run resets the recorded names and overwrites the
    // slots and flags.
    const std::vector<void*> slots = scripted::Slots();
    const std::vector<int> flags = scripted::Flags();
    const std::vector<std::string> asked = scripted::Asked;

    // Called by hand to put the starting values back. Without it the second binding could write
    // nothing and still match what the first one left.
    SetUp();
    EXPECT_EQ(c.bindWithFunctions(&FunctionLookup), 1);
    EXPECT_EQ(scripted::Asked, asked);
    EXPECT_EQ(scripted::Slots(), slots);
    EXPECT_EQ(scripted::Flags(), flags);
}

// The earliest possible stop: the first lookup gives null, so no version can be read and no other
// name is asked for.
TEST_P(EachBinding, LookupAnsweringNothingChangesOnlyTheVersionAndGetString) {
    const BindingCase& c = GetParam();
    // The unary plus turns the lambda into a plain function pointer, which auto* needs and which
    // can be compared afterwards.
    auto* const sentinel = +[](const char*) -> void* { return nullptr; };
    // Planted to show that binding through a caller's lookup leaves this global alone, even when
    // it fails.
    ProcAddressFunction = sentinel;
    const std::vector<int> flags = scripted::Flags();

    EXPECT_EQ(c.bind(&scripted::LookupNothing), 0);

    EXPECT_EQ(scripted::Asked, std::vector<std::string>{"glGetString"});
    EXPECT_EQ(ContextVersion.Major, 0);
    EXPECT_EQ(ContextVersion.Minor, 0);
    // Still the value from SetUp: the binding gives up after clearing the version and before
    // choosing how to read extensions.
    EXPECT_EQ(ExtensionQueryMajor, 9);
    EXPECT_EQ(scripted::Flags(), flags);
    for (int i = 0; i < gltables::SlotCount; ++i) {
        const bool getString = std::strcmp(gltables::SlotNames[i], "glGetString") == 0;
        // The answer is stored in the slot before it is tested, so glGetString loses its old
        // address while every other slot keeps its own.
        EXPECT_EQ(scripted::SlotValue(i), getString ? nullptr : &Before[i])
            << gltables::SlotNames[i];
    }
    EXPECT_EQ(ProcAddressFunction, sentinel);
    EXPECT_EQ(GLLibraryHandle, nullptr);
    // A global that outlives the test, so it is put back for the tests that follow.
    ProcAddressFunction = nullptr;
}

// The plain and the KHR names have separate slots, and each is filled only from a lookup of its
// own name, whichever API the binding is for.
TEST_P(EachBinding, BindsBothFormsOfTheDebugCommandsWhereTheLookupKnowsThem) {
    const BindingCase& c = GetParam();
    scripted::Context.unknown = {"glObjectLabelKHR"};
    ASSERT_EQ(c.bind(&scripted::Lookup), 1);
    ASSERT_EQ(Has_GL_KHR_debug, 1);
    std::vector<std::string> debug;
    // The names come from the group behind the bind function, so the loop covers just what that
    // function asks for: 11 plain names and 11 with the suffix.
    scripted::AppendGroup(scripted::GroupOf(&gldata::Bind_GL_KHR_debug), debug);
    ASSERT_EQ(debug.size(), 22u);
    for (const std::string& name : debug) {
        // For glObjectLabelKHR both sides are null, as the lookup has been told not to know it.
        EXPECT_EQ(scripted::SlotValue(scripted::SlotIndex(name.c_str())),
                  scripted::Answer(name.c_str()))
            << name;
    }
    // The unknown name stays null: nothing fills it from glObjectLabel.
    EXPECT_EQ(glObjectLabelKHR, nullptr);
    // The missing KHR form does not disturb its plain counterpart either.
    EXPECT_NE(glObjectLabel, nullptr);
    EXPECT_NE(glDebugMessageControl, nullptr);
    EXPECT_NE(glDebugMessageControlKHR, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bindings, EachBinding, ::testing::ValuesIn(Bindings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures ----

enum class Reached { GetString, VersionGroups, Everything };

// reached tells how far the binding got, and result does not follow from it. An unbound
// glGetStringi returns 1 with an empty list, while version 0.0 goes through every step and returns
// 0.
struct FailureCase {
    const char* name;
    BindFunction bind;
    const gltables::Api* api;
    const char* version;
    int numExtensions;    // -1: as many as reported
    const char* unknown;  // a name the lookup has no address for, or nullptr
    int result;
    Reached reached;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const FailureCase Failures[] = {
    {"GLES2NoIndexedExtensions", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES 3.2", 0, nullptr, 0, Reached::VersionGroups},
    {"DesktopNoIndexedExtensions", &BindGLEntryPointsWithLookup, &gltables::DesktopApi, "4.5", 0,
     nullptr, 0, Reached::VersionGroups},
    {"GLES2UnboundGetIntegerv", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES 3.0", -1, "glGetIntegerv", 0, Reached::VersionGroups},
    {"GLES2UnboundGetStringi", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api,
     "OpenGL ES 3.0", -1, "glGetStringi", 1, Reached::Everything},
    {"GLES2NoGetString", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api, "OpenGL ES 3.0",
     -1, "glGetString", 0, Reached::GetString},
    {"GLES1NullVersion", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api, nullptr, -1,
     nullptr, 0, Reached::GetString},
    {"GLES2NullVersion", &BindGLES2EntryPointsWithLookup, &gltables::GLES2Api, nullptr, -1,
     nullptr, 0, Reached::GetString},
    {"GLES1Version00", &BindGLES1EntryPointsWithLookup, &gltables::GLES1Api, "OpenGL ES-CM 0.0",
     -1, nullptr, 0, Reached::Everything},
};
// clang-format on

class Failure : public ::testing::TestWithParam<FailureCase> {};

// A failed binding does not undo its work. The test rebuilds which names had been asked for by the
// point it stopped, and checks that later steps left their starting values.
TEST_P(Failure, LeavesWhatTheStepsBeforeItWrote) {
    const FailureCase& c = GetParam();
    scripted::Reset(7);
    scripted::Context.version = c.version;
    scripted::Context.extensions = "GL_KHR_debug";
    scripted::Context.indexed = {"GL_KHR_debug"};
    // With -1 the count set up by Reset stays, so it agrees with the names reported. A count of 0
    // is what makes the indexed rows fail.
    if (c.numExtensions >= 0) scripted::Context.numExtensions = c.numExtensions;
    if (c.unknown) scripted::Context.unknown = {c.unknown};
    ContextVersion = {7, 7};

    EXPECT_EQ(c.bind(&scripted::Lookup), c.result);

    std::vector<std::string> want = scripted::ExpectedSequence(*c.api);
    if (c.reached == Reached::GetString) want = {"glGetString"};
    if (c.reached == Reached::VersionGroups) {
        // Keeps only the leading glGetString, then adds the version groups back without any
        // extension group.
        want.resize(1);
        for (int i = 0; i < c.api->versionCount; ++i) {
            // Compared with 1 and not just tested for nonzero, since an unwritten flag would still
            // hold 7. For OpenGL ES 3.0 this takes the groups of 2.0 and 3.0 and passes over 3.1
            // and 3.2.
            if (*c.api->versions[i].flag == 1) {
                scripted::AppendGroup(scripted::GroupOf(c.api->versions[i].bind), want);
            }
        }
    }
    EXPECT_EQ(scripted::Asked, want);
    if (c.reached == Reached::GetString) {
        EXPECT_EQ(ContextVersion.Major, 0);
        EXPECT_EQ(ContextVersion.Minor, 0);
    }
    // Extension flags are written only when the list was read; then absent ones read 0.
    for (int i = 0; i < c.api->extensionCount; ++i) {
        const gltables::Extension& x = c.api->extensions[i];
        // When glGetStringi is unknown, the count can be read but no name can, so even
        // GL_KHR_debug ends up 0.
        const bool reported = std::strcmp(x.name, "GL_KHR_debug") == 0 &&
                              (!c.unknown || std::strcmp(c.unknown, "glGetStringi") != 0);
        // The bool becomes 1 or 0 here. A binding that stopped earlier has to leave all of these
        // at 7.
        EXPECT_EQ(*x.flag, c.reached == Reached::Everything ? reported : 7) << x.name;
    }
    // The copied list has to be gone on the failing paths too, not only after success.
    EXPECT_EQ(ExtensionNames, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bindings, Failure, ::testing::ValuesIn(Failures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- Extensions by name ----

struct NameCase {
    const char* name;
    int supported;
};

// A 2.1 context reports one string, which lets the last check count how often it is fetched.
TEST(GLExtensionSupported, AnswersTheFlagOfTheNamedExtension) {
    scripted::Reset();
    scripted::Context.version = "2.1 Mesa";
    scripted::Context.extensions = "GL_ARB_debug_output GL_KHR_debug GL_EXT_unknown_to_registry";
    ASSERT_EQ(BindGLEntryPointsWithLookup(&scripted::Lookup), 1);
    const NameCase cases[] = {
        {"GL_ARB_debug_output", 1},
        {"GL_KHR_debug", 1},
        {"GL_ARB_window_pos", 0},           // known, not reported
        {"GL_EXT_unknown_to_registry", 0},  // reported, but no binding knows it
        {"GL_ARB_debug", 0},                // a prefix of a reported name
        {"GL_ARB_debug_output_", 0},
        {"GL_VERSION_2_1", 0},  // a version, not an extension
        {"", 0},
        {nullptr, 0},
    };
    // Names are matched whole: neither the shorter GL_ARB_debug nor the longer
    // GL_ARB_debug_output_ finds GL_ARB_debug_output. Null and empty names give 0.
    for (const NameCase& c : cases) {
        EXPECT_EQ(GLExtensionSupported(c.name), c.supported) << (c.name ? c.name : "null");
    }
    // The flags are the answer: what a program writes into one, the query reads back.
    Has_GL_ARB_window_pos = 1;
    // Turned off although the context reports it, the opposite of the line above, so both
    // directions are covered.
    Has_GL_KHR_debug = 0;
    EXPECT_EQ(GLExtensionSupported("GL_ARB_window_pos"), 1);
    EXPECT_EQ(GLExtensionSupported("GL_KHR_debug"), 0);
    // The single read belongs to the binding; none of the queries went back to the context.
    EXPECT_EQ(scripted::ExtensionStringReads, 1);
}

// Needs no binding and no context, because the query looks only at the flags. Version flags are
// passed over, as their names are not extensions.
TEST(GLExtensionSupported, KnowsEveryFlagOfEveryBinding) {
    for (const gltables::Flag& f : gltables::Flags) {
        if (std::strncmp(f.name, "GL_VERSION_", 11) == 0 ||
            std::strncmp(f.name, "GL_ES_VERSION_", 14) == 0)
            continue;
        *f.value = 1;
        // Asked with the flag at 1 and then at 0, so neither a constant answer nor a name tied to
        // another extension's flag can pass.
        EXPECT_EQ(GLExtensionSupported(f.name), 1) << f.name;
        *f.value = 0;
        EXPECT_EQ(GLExtensionSupported(f.name), 0) << f.name;
    }
}

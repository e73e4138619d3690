// BindGLEntryPoints against a fake libGL.so.1 that these tests build: each case writes a
// script for the fake library, runs the binding in a child process whose loader finds the fake
// first, and checks what the child reports (result, ContextVersion, flags, every bound slot)
// and what the fake logged (the names it was asked for, its loading and unloading).
#include "gl_binding.h"
#include "gl_tables.h"

#include "support/files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How far the binding got: which lookups the fake must have been asked for.
enum class Reached {
    Nothing,        // not even glGetString
    GetString,      // glGetString only
    VersionGroups,  // glGetString and the groups of the versions whose flags are 1
    Everything,     // and then the groups of the extensions whose flags are 1
};
// How the extension list was read.
enum class Read { None, String, Indexed };

constexpr int Untouched = -1;  // the flags still hold the driver's starting value, 7

struct FakeCase {
    const char* name;
    bool withProcAddress;  // whether the fake exports glXGetProcAddressARB
    const char* script;
    int result;
    GLContextVersion version;
    int queryMajor;    // ExtensionQueryMajor afterwards (the driver starts it at 9)
    int versionFlags;  // how many desktop version flags, from 1.0 up, are 1; or Untouched
    Reached reached;
    Read read;
    const char* extensions;  // the desktop extension flags that are 1 (all others 0), or nullptr
                             // when none was written
};

// clang-format off
const FakeCase Cases[] = {
    // Versions.
    {"Version460WithDriverText", true,
     "version 4.6.0 NVIDIA 550.54.14\nindexed GL_ARB_window_pos\nindexed GL_KHR_debug\n"
     "indexed GL_ARB_multitexture\n",
     1, {4, 6}, 4, 19, Reached::Everything, Read::Indexed,
     "GL_ARB_multitexture GL_ARB_window_pos GL_KHR_debug"},
    {"Version21ReadsTheSingleString", true,
     "version 2.1 Mesa 23.2.1\nextensions GL_ARB_window_pos GL_KHR_debug\n"
     "indexed GL_ARB_multitexture\n",
     1, {2, 1}, 2, 8, Reached::Everything, Read::String, "GL_ARB_window_pos GL_KHR_debug"},
    {"Version50IsCappedAt4", true, "version 5.0\nindexed GL_ARB_window_pos\n",
     1, {5, 0}, 4, 19, Reached::Everything, Read::Indexed, "GL_ARB_window_pos"},
    {"Version47IsCappedAt4", true, "version 4.7\nindexed GL_ARB_window_pos\n",
     1, {4, 7}, 4, 19, Reached::Everything, Read::Indexed, "GL_ARB_window_pos"},
    {"Version09BindsNoVersionGroup", true, "version 0.9\nextensions GL_ARB_window_pos\n",
     1, {0, 9}, 0, 0, Reached::Everything, Read::String, "GL_ARB_window_pos"},
    {"GLESCommonProfilePrefix", true, "version OpenGL ES-CM 1.1\nextensions GL_OES_fixed_point\n",
     1, {1, 1}, 1, 2, Reached::Everything, Read::String, "GL_OES_fixed_point"},
    {"GLESCommonLitePrefix", true, "version OpenGL ES-CL 1.0\nextensions GL_OES_fixed_point\n",
     1, {1, 0}, 1, 1, Reached::Everything, Read::String, "GL_OES_fixed_point"},
    {"GLESPrefixSetsDesktopFlags", true,
     "version OpenGL ES 3.2 Mesa 23.2.1\nindexed GL_KHR_debug\n",
     1, {3, 2}, 3, 11, Reached::Everything, Read::Indexed, "GL_KHR_debug"},
    {"UnreadableVersionIs00", true, "version Mesa unknown\nextensions GL_ARB_window_pos\n",
     0, {0, 0}, 0, 0, Reached::Everything, Read::String, "GL_ARB_window_pos"},
    {"MajorWithoutMinorIs00", true, "version 4\nextensions GL_ARB_window_pos\n",
     0, {0, 0}, 0, 0, Reached::Everything, Read::String, "GL_ARB_window_pos"},

    // Extension lists.
    {"MultitextureAndMultisample", true,
     "version 2.1\nextensions GL_ARB_multitexture GL_ARB_multisample\n",
     1, {2, 1}, 2, 8, Reached::Everything, Read::String, "GL_ARB_multisample GL_ARB_multitexture"},
    {"NameFirstInsideALongerOne", true,
     "version 2.1\nextensions GL_EXT_texture_sRGB_decode GL_EXT_texture_sRGB\n",
     1, {2, 1}, 2, 8, Reached::Everything, Read::String,
     "GL_EXT_texture_sRGB GL_EXT_texture_sRGB_decode"},
    {"NameOnlyInsideALongerOne", true, "version 2.1\nextensions GL_EXT_texture_sRGB_decode\n",
     1, {2, 1}, 2, 8, Reached::Everything, Read::String, "GL_EXT_texture_sRGB_decode"},
    {"IndexedNamesMatchWhole", true,
     "version 3.3\nindexed GL_ARB_multitexture\nindexed GL_EXT_texture_sRGB_decode\n",
     1, {3, 3}, 3, 12, Reached::Everything, Read::Indexed,
     "GL_ARB_multitexture GL_EXT_texture_sRGB_decode"},
    {"NoExtensionsOnTheIndexedPathFails", true, "version 3.3\nnum-extensions 0\n",
     0, {3, 3}, 3, 12, Reached::VersionGroups, Read::Indexed, nullptr},
    {"NegativeExtensionCountFails", true, "version 3.0\nnum-extensions -1\n",
     0, {3, 0}, 3, 9, Reached::VersionGroups, Read::Indexed, nullptr},
    {"NullIndexedNameReadsAsAbsent", true,
     "version 4.5\nindexed GL_ARB_window_pos\nindexed-null\nindexed GL_KHR_debug\n",
     1, {4, 5}, 4, 18, Reached::Everything, Read::Indexed, "GL_ARB_window_pos GL_KHR_debug"},
    {"UnboundGetStringiReadsAsAbsent", true,
     "version 3.0\nindexed GL_ARB_window_pos\nhide glGetStringi\n",
     1, {3, 0}, 3, 9, Reached::Everything, Read::Indexed, ""},
    {"UnboundGetIntegervReadsAsNoExtensions", true,
     "version 3.0\nindexed GL_ARB_window_pos\nhide glGetIntegerv\n",
     0, {3, 0}, 3, 9, Reached::VersionGroups, Read::Indexed, nullptr},

    // The library and the lookup.
    {"LibraryWithoutProcAddress", false, "version 4.6\nindexed GL_ARB_window_pos\n",
     0, {7, 7}, 9, Untouched, Reached::Nothing, Read::None, nullptr},
    {"EntryPointFoundOnlyThroughDlsym", true,
     "version 2.1\nextensions GL_ARB_window_pos\nhide glClear\n",
     1, {2, 1}, 2, 8, Reached::Everything, Read::String, "GL_ARB_window_pos"},
    {"GetStringMissing", true, "version 4.6\nhide glGetString\n",
     0, {0, 0}, 9, Untouched, Reached::GetString, Read::None, nullptr},
    {"VersionStringNull", true, "version-null\nextensions GL_ARB_window_pos\n",
     0, {0, 0}, 9, Untouched, Reached::GetString, Read::None, nullptr},
};
// clang-format on

void PrintTo(const FakeCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::uintptr_t Address(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

// What the child reported and what the fake logged.
struct ChildRun {
    int status = -1;
    std::map<std::string, std::string> values;
    std::map<std::string, int> flags;
    std::map<std::string, std::uintptr_t> slots;
    std::vector<std::string> asked;
    std::map<std::string, std::uintptr_t> handedOut;  // the fake's "addr" lines
    std::map<std::string, int> logged;                // other log lines, counted

    int Logged(const std::string& line) const {
        const auto at = logged.find(line);
        return at == logged.end() ? 0 : at->second;
    }
};

class FakeLibrary : public ::testing::TestWithParam<FakeCase> {
protected:
    ChildRun RunChild(const FakeCase& c) {
        ChildRun run;
        const std::string lib = c.withProcAddress ? FAKE_GL_FULL : FAKE_GL_WITHOUT_PROC;
        EXPECT_EQ(symlink(lib.c_str(), (Dir + "/libGL.so.1").c_str()), 0);
        std::ofstream(Dir + "/script") << c.script;

        const std::string report = Dir + "/report";
        const ToolRun child = RunTool({FAKE_GL_DRIVER, report},
                                      {.env = {{"LD_LIBRARY_PATH", Dir},
                                               {"FAKE_GL_SCRIPT", Dir + "/script"},
                                               {"FAKE_GL_LOG", Dir + "/log"}},
                                       .inheritEnv = false});
        run.status = child.status >= 0 ? child.status : 128 + child.signal;
        std::fputs((child.out + child.err).c_str(), stderr);

        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = Words(line);
            if (w.size() == 3 && w[0] == "flag")
                run.flags[w[1]] = std::atoi(w[2].c_str());
            else if (w.size() == 3 && w[0] == "slot")
                run.slots[w[1]] = Address(w[2]);
            else if (w.size() >= 2)
                run.values[w[0]] = line.substr(w[0].size() + 1);
        }
        std::ifstream log(Dir + "/log");
        for (std::string line; std::getline(log, line);) {
            const std::vector<std::string> w = Words(line);
            if (w.size() == 2 && w[0] == "ask")
                run.asked.push_back(w[1]);
            else if (w.size() == 3 && w[0] == "addr")
                run.handedOut[w[1]] = Address(w[2]);
            else if (w.size() == 4 && w[1] == "glGetStringi")
                ++run.logged["call glGetStringi"];
            else
                ++run.logged[line];
        }
        return run;
    }

    TempDir folder{"fake_gl"};
    std::string Dir = folder.Path();
};

const gltables::Group& GroupOf(gltables::Binder bind) {
    for (const gltables::Group& g : gltables::Groups) {
        if (g.bind == bind) return g;
    }
    ADD_FAILURE() << "no group has this binder";
    return gltables::Groups[0];
}

void AppendGroup(const gltables::Group& g, std::vector<std::string>& names) {
    for (int i = g.first; i < g.first + g.count; ++i) {
        names.push_back(gltables::SlotNames[gltables::GroupLookups[i]]);
    }
}

// The names the binding must have asked for, in order, given the flags it reported.
std::vector<std::string> ExpectedAsks(const ChildRun& run, Reached reached) {
    std::vector<std::string> names;
    if (reached == Reached::Nothing) return names;
    names.push_back("glGetString");
    if (reached == Reached::GetString) return names;
    for (const gltables::Version& v : gltables::DesktopVersions) {
        const gltables::Group& g = GroupOf(v.bind);
        if (run.flags.at(g.name) == 1) AppendGroup(g, names);
    }
    if (reached == Reached::VersionGroups) return names;
    for (gltables::Binder bind : gltables::DesktopExtensionBinders) {
        const gltables::Group& g = GroupOf(bind);
        if (run.flags.at(g.name) == 1) AppendGroup(g, names);
    }
    return names;
}

TEST_P(FakeLibrary, Binds) {
    const FakeCase& c = GetParam();
    const ChildRun run = RunChild(c);
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.flags.empty()) << "no report";

    EXPECT_EQ(run.values.at("result"), std::to_string(c.result));
    EXPECT_EQ(run.values.at("version"),
              std::to_string(c.version.Major) + " " + std::to_string(c.version.Minor));
    EXPECT_EQ(run.values.at("query"), std::to_string(c.queryMajor));

    // The library is closed on every path: the fake was loaded once and is gone again.
    EXPECT_EQ(run.values.at("handle"), "0");
    EXPECT_EQ(run.values.at("loaded"), "0");
    EXPECT_EQ(run.Logged("load"), 1);
    EXPECT_EQ(run.Logged("unload"), 1);
    EXPECT_EQ(run.values.at("proc"), c.withProcAddress ? "1" : "0");

    // The desktop flags are written as the case says; the GL ES flags are never touched.
    std::set<std::string> desktop;
    for (int i = 0; i < gltables::DesktopVersionCount; ++i) {
        const char* name = GroupOf(gltables::DesktopVersions[i].bind).name;
        desktop.insert(name);
        const int want = c.versionFlags == Untouched ? 7 : i < c.versionFlags;
        EXPECT_EQ(run.flags.at(name), want) << name;
    }
    const std::vector<std::string> present = Words(c.extensions ? c.extensions : "");
    for (const gltables::Extension& x : gltables::DesktopExtensions) {
        desktop.insert(x.name);
        const bool listed = std::find(present.begin(), present.end(), x.name) != present.end();
        EXPECT_EQ(run.flags.at(x.name), c.extensions ? listed : 7) << x.name;
    }
    EXPECT_EQ(run.flags.size(), std::size_t(gltables::FlagCount));
    for (const auto& [name, value] : run.flags) {
        if (!desktop.count(name)) {
            EXPECT_EQ(value, 7) << name << " is not desktop GL's";
        }
    }

    // GL_EXTENSIONS is 0x1f03, GL_NUM_EXTENSIONS 0x821d.
    const bool countHidden = std::strstr(c.script, "hide glGetIntegerv") != nullptr;
    EXPECT_EQ(run.Logged("call glGetString 0x1f03"), c.read == Read::String ? 1 : 0);
    EXPECT_EQ(run.Logged("call glGetIntegerv 0x821d"), c.read == Read::Indexed && !countHidden);

    // Every name asked for in order, and every slot holding exactly the answer for its name:
    // glXGetProcAddressARB's when it had one, else what dlsym finds (only glClear is exported).
    const std::vector<std::string> asks = ExpectedAsks(run, c.reached);
    EXPECT_EQ(run.asked, asks);
    std::set<std::string> hidden;
    std::istringstream script(c.script);
    for (std::string line; std::getline(script, line);) {
        if (line.rfind("hide ", 0) == 0) hidden.insert(line.substr(5));
    }
    std::map<std::string, std::uintptr_t> want;
    for (const std::string& name : asks) {
        std::uintptr_t value = run.handedOut.at("stub");
        if (hidden.count(name))
            value = name == "glClear" ? run.handedOut.at("glClear") : 0;
        else if (run.handedOut.count(name) && name != "glClear")
            value = run.handedOut.at(name);
        if (value)
            want[name] = value;
        else
            want.erase(name);
    }
    EXPECT_EQ(run.slots, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeLibrary, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FakeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

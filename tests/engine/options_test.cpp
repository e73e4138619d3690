// The command line: what each option sets, GLUT's options passed over, and the one line plus
// usage that every wrong command line gets.
#include "options.h"
#include "platform.h"
#include "run.h"

#include "engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one call of Parse leaves for a test to check. The strings sit behind a shared_ptr so that
// copying or moving a Parsed leaves them where they are: a short std::string keeps its characters
// inside itself, and moving it would leave pointers such as options.Texture dangling.
struct Parsed {
    ParseOutcome outcome;
    DemoOptions options;
    std::string out, err;
    // The options point into the arguments, as into a program's argv: they live as long.
    std::shared_ptr<std::vector<std::string>> args;
};

// Runs ParseOptions as main would, with "engine" put in front as the program name, and catches
// what it writes to both streams. {"--frames", "7"} becomes argc 3 and argv {"engine", "--frames",
// "7", nullptr}.
Parsed Parse(std::vector<std::string> given) {
    auto args = std::make_shared<std::vector<std::string>>(std::move(given));
    args->insert(args->begin(), "engine");
    std::vector<char*> argv;
    // The pointers are taken after the insert above, which may reallocate the vector and move its
    // strings. Nothing may be added to args from here on.
    for (std::string& a : *args) argv.push_back(a.data());
    // The closing null pointer is not counted: argc is args->size(), one less than argv.size().
    argv.push_back(nullptr);
    char *outText = nullptr, *errText = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    Parsed p;
    p.args = args;
    p.outcome = ParseOptions(int(args->size()), argv.data(), &p.options, out, err);
    // open_memstream settles its buffer pointer and size on fflush or fclose, so both streams are
    // closed before the text is read. A stream that got no output still gives an empty, terminated
    // string.
    std::fclose(out);
    std::fclose(err);
    p.out = outText;
    p.err = errText;
    // p.out and p.err hold copies by now; the buffers were allocated by open_memstream and are the
    // caller's to free.
    std::free(outText);
    std::free(errText);
    return p;
}

// An accepted command line, without the program name, and a predicate that its options must
// satisfy. A row tests just the fields it is about, so a new field in DemoOptions leaves the
// existing rows alone.
struct GoodCase {
    std::vector<std::string> args;
    std::function<bool(const DemoOptions&)> holds;
};

TEST(Options, EachOptionSetsWhatItNames) {
    const GoodCase cases[] = {
        {{}, [](const DemoOptions& o) {
             // No arguments at all, hence the defaults. --frames 0 and --seconds 0 are refused in
             // the next test, so a zero in those fields can stand for an option that was not
             // given.
             return o.Engine == 0 && o.Style == 0 && !o.Lists && !o.Block && !o.Box &&
                    !o.NoInfo && !o.Stopped && o.Width == 800 && o.Height == 500 && !o.Texture &&
                    o.Frames == 0 && o.Seconds == 0.0 && !o.Stepping && !o.Offscreen;
         }},
        {{"--engine", "inline4"}, [](const DemoOptions& o) { return o.Engine == 1; }},
        {{"--engine=boxer6"}, [](const DemoOptions& o) { return o.Engine == 2; }},
        {{"--style", "reflective"}, [](const DemoOptions& o) { return o.Style == 2; }},
        {{"--style=wireframe"}, [](const DemoOptions& o) { return o.Style == 1; }},
        {{"--lists", "--block", "--box", "--no-info", "--stopped"},
         [](const DemoOptions& o) { return o.Lists && o.Block && o.Box && o.NoInfo && o.Stopped; }},
        {{"--size", "1x16384"},
         [](const DemoOptions& o) { return o.Width == 1 && o.Height == 16384 && o.SizeGiven; }},
        {{"--texture", "my.rgb"},
         [](const DemoOptions& o) { return o.Texture && std::strcmp(o.Texture, "my.rgb") == 0; }},
        {{"--frames", "7"}, [](const DemoOptions& o) { return o.Frames == 7; }},
        {{"--seconds", "0.25"}, [](const DemoOptions& o) { return o.Seconds == 0.25; }},
        {{"--step", "-2.5"},
         [](const DemoOptions& o) { return o.Stepping && o.StepDegrees == -2.5f; }},
        {{"--step", "0"}, [](const DemoOptions& o) { return o.Stepping && o.StepDegrees == 0.0f; }},
        {{"--screenshot", "a.png", "--offscreen"},
         [](const DemoOptions& o) { return o.Offscreen && std::strcmp(o.Screenshot, "a.png") == 0; }},
        // A backend by name; an offscreen one is --offscreen.
        {{"--platform", "egl"},
         [](const DemoOptions& o) { return o.Offscreen && o.Backend == &EglPlatform; }},
        {{"--platform=glut"},
         [](const DemoOptions& o) { return !o.Offscreen && o.Backend == &GlutPlatform; }},
        {{"--offscreen", "--platform", "egl"},
         [](const DemoOptions& o) { return o.Offscreen && o.Backend == &EglPlatform; }},
        {{"--benchmark", "--json", "b.json", "--seconds", "1"},
         [](const DemoOptions& o) { return o.Benchmark && std::strcmp(o.Json, "b.json") == 0; }},
        {{"--benchmark", "--rounds", "3", "--case", "v6:wireframe:lists", "--case=v6:solid:immediate"},
         [](const DemoOptions& o) {
             // A repeated --case adds to the list, in the order given and in either spelling,
             // where a repeated --engine replaces the earlier value. The names stay as typed here;
             // BenchmarkCases puts them into its own order.
             return o.Rounds == 3 && o.Cases == std::vector<std::string>{"v6:wireframe:lists", "v6:solid:immediate"};
         }},
        // The arguments as given, quoted where a shell would split them.
        {{"--texture", "my file.rgb", "--frames", "2"},
         [](const DemoOptions& o) { return o.CommandLine == "engine --texture 'my file.rgb' --frames 2"; }},
        // --validate takes the next argument unless it is an option.
        {{"--validate"}, [](const DemoOptions& o) { return o.Validate && !o.ValidateDir; }},
        {{"--validate", "refs"},
         [](const DemoOptions& o) { return std::strcmp(o.ValidateDir, "refs") == 0; }},
        {{"--validate", "--update", "new"},
         [](const DemoOptions& o) {
             return o.Validate && !o.ValidateDir && std::strcmp(o.UpdateDir, "new") == 0;
         }},
        // An unambiguous beginning is enough, as with getopt_long.
        {{"--fr", "3", "--no-i"}, [](const DemoOptions& o) { return o.Frames == 3 && o.NoInfo; }},
        // GLUT's own options, with their values, are glutInit's.
        {{"-display", ":7", "-geometry", "10x10", "-iconic", "-sync", "--frames", "2"},
         [](const DemoOptions& o) { return o.Frames == 2; }},
        // The last of a repeated option holds.
        {{"--engine", "boxer6", "--engine", "v6"}, [](const DemoOptions& o) { return o.Engine == 0; }},
    };
    for (const GoodCase& c : cases) {
        // The arguments joined by spaces, to tell in a failure message which row it was. The
        // checks are EXPECTs, so one bad row does not hide the rest.
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Run) << line << "\n" << p.err;
        EXPECT_TRUE(c.holds(p.options)) << line;
        // An accepted command line prints nothing; joining the two texts checks both streams at
        // once.
        EXPECT_EQ(p.out + p.err, "") << line;
    }
}

// Covers values out of range or malformed, missing and surplus values, unknown or ambiguous names,
// and options that do not go together. The bounds are tested from both sides: 1x16384 passes in
// the test above, 0x0 and 16385x10 fail here. --s is ambiguous because --style, --size and
// --seconds, among others, begin with it, while --fr above fits --frames alone. After a bare --,
// even --frames counts as a plain argument.
TEST(Options, WrongCommandLinesGetOneLineNamingItThenTheUsage) {
    // The second member is how the message must begin. A row may stop before the message does, as
    // the one for --case v6:solid:list does, whose list of expected forms is spelled out in an
    // earlier row.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--engine", "v8"}, "engine: invalid value 'v8' for --engine: expected v6, inline4 or boxer6"},
        {{"--style", "Solid"}, "engine: invalid value 'Solid' for --style: expected solid, wireframe or reflective"},
        {{"--size", "0x0"}, "engine: invalid value '0x0' for --size"},
        {{"--size", "800"}, "engine: invalid value '800' for --size"},
        {{"--size", "800x500x2"}, "engine: invalid value '800x500x2' for --size"},
        {{"--size", "16385x10"}, "engine: invalid value '16385x10' for --size"},
        {{"--size", "-8x10"}, "engine: invalid value '-8x10' for --size"},
        {{"--frames", "-3"}, "engine: invalid value '-3' for --frames"},
        {{"--frames", "0"}, "engine: invalid value '0' for --frames"},
        {{"--frames", "2.5"}, "engine: invalid value '2.5' for --frames"},
        {{"--frames", "99999999999"}, "engine: invalid value '99999999999' for --frames"},
        {{"--seconds", "0"}, "engine: invalid value '0' for --seconds"},
        {{"--seconds", "nan"}, "engine: invalid value 'nan' for --seconds"},
        {{"--step", "ten"}, "engine: invalid value 'ten' for --step"},
        {{"--step", "1e9"}, "engine: invalid value '1e9' for --step"},
        {{"--screenshot="}, "engine: invalid value '' for --screenshot"},
        {{"--frames"}, "engine: option '--frames' needs a value (N)"},
        {{"--engine"}, "engine: option '--engine' needs a value (NAME)"},
        {{"--lists=yes"}, "engine: option '--lists' takes no value"},
        {{"--frobnicate"}, "engine: unrecognized option '--frobnicate'"},
        {{"--s", "1"}, "engine: ambiguous option '--s'"},
        {{"extra"}, "engine: unexpected argument 'extra'"},
        {{"-x"}, "engine: unexpected argument '-x'"},
        {{"--", "--frames"}, "engine: unexpected argument '--frames'"},
        {{"--platform", "x11"}, "engine: invalid value 'x11' for --platform: expected glut or egl"},
        {{"--offscreen", "--platform", "glut"}, "engine: --offscreen cannot draw through a window's --platform"},
        {{"--json", "a.json"}, "engine: --json needs --benchmark"},
        {{"--update", "dir"}, "engine: --update needs --validate"},
        {{"--benchmark", "--validate"}, "engine: --benchmark and --validate cannot run together"},
        {{"--validate", "--frames", "3"}, "engine: --validate draws its own frames"},
        {{"--validate", "--size", "64x64"}, "engine: --validate draws its own frames"},
        {{"--benchmark", "--screenshot", "a.png"}, "engine: --benchmark times each case"},
        {{"--benchmark", "--case", "v6"}, "engine: invalid value 'v6' for --case: expected ENGINE:STYLE:PATH, such as v6:wireframe:lists"},
        {{"--benchmark", "--case", "v6:solid:list"}, "engine: invalid value 'v6:solid:list' for --case"},
        {{"--benchmark", "--rounds", "0"}, "engine: invalid value '0' for --rounds"},
        {{"--rounds", "3"}, "engine: --rounds and --case need --benchmark"},
        {{"--case", "v6:solid:lists"}, "engine: --rounds and --case need --benchmark"},
        {{"--benchmark", "--engine", "v6", "--case", "boxer6:solid:lists"}, "engine: --case, --engine, --style and --lists leave no benchmark case"},
    };
    for (const auto& [args, first] : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.outcome, ParseOutcome::Error) << first;
        // Compares as many characters as first has. An err shorter than that counts as different,
        // with no exception.
        EXPECT_EQ(p.err.compare(0, first.size(), first), 0) << p.err;
        // One line about it, then the usage, then where to find more.
        const size_t eol = p.err.find('\n');
        // Everything after the first line must match exactly, so a second line of complaint would
        // fail as well. If err had no newline, eol would be npos, eol + 1 would wrap to 0, and the
        // whole text would be compared and found different.
        EXPECT_EQ(p.err.substr(eol + 1),
                  "Usage: engine [GLUT options] [OPTION]...\nTry 'engine --help' for the options.\n")
            << first;
        EXPECT_EQ(p.out, "") << first;
    }
}

// --case names cases; --engine, --style and --lists keep only theirs; together, what all keep.
TEST(Options, BenchmarkCasesAreNarrowedByEachOptionThatNamesThem) {
    // The arguments that follow --benchmark, then the case names left, in the order of
    // BenchmarkCases and not of the command line: the first row names boxer6 before v6 and gets v6
    // first. In the last row --engine v6 meets one v6 case and one boxer6 case, and the v6 case
    // alone remains.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"--case", "boxer6:reflective:lists", "--case", "v6:solid:immediate"},
         {"v6:solid:immediate", "boxer6:reflective:lists"}},
        {{"--engine", "inline4", "--style", "wireframe"},
         {"inline4:wireframe:immediate", "inline4:wireframe:lists"}},
        {{"--style", "solid", "--lists"}, {"v6:solid:lists", "inline4:solid:lists", "boxer6:solid:lists"}},
        {{"--engine", "v6", "--case", "v6:solid:lists", "--case", "boxer6:solid:lists"}, {"v6:solid:lists"}},
    };
    for (const auto& [args, expected] : cases) {
        // --case is refused without --benchmark, so it goes in front of each row.
        std::vector<std::string> all = {"--benchmark"};
        all.insert(all.end(), args.begin(), args.end());
        const Parsed p = Parse(all);
        // An ASSERT, since the options of a refused command line would give names that mean
        // nothing.
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        std::vector<std::string> names;
        for (const BenchmarkCase& c : BenchmarkCases(p.options)) names.push_back(BenchmarkCaseName(c));
        EXPECT_EQ(names, expected) << args[0] << " " << args[1];
    }
    // Without them: every engine in every style on both paths, each name once.
    const std::vector<BenchmarkCase> every = BenchmarkCases(DemoOptions{});
    std::vector<std::string> names;
    for (const BenchmarkCase& c : every) names.push_back(BenchmarkCaseName(c));
    // std::unique drops equal neighbours, so equal names must first be brought together by
    // sorting. If it returns end(), it dropped nothing and all names differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // The 2 stands for the two paths, immediate and lists. As the names are distinct, the right
    // total means that no combination is left out.
    EXPECT_EQ(every.size(), size_t(EngineCount) * StyleCount * 2);
}

// A size given twice is refused; -geometry's place alone, or with a single size, is not.
TEST(Options, GeometryConflictsWithSizeOnlyWhenItNamesASize) {
    // The leading = and the capital X in the second row are valid in an X geometry string and must
    // not hide the size. The last rows cover other pairs: --frames conflicts with --seconds,
    // --benchmark accepts --seconds, and -h does not excuse a wrong option after it.
    const std::pair<std::vector<std::string>, ParseOutcome> cases[] = {
        {{"-geometry", "300x200", "--size", "500x400"}, ParseOutcome::Error},
        {{"-geometry", "=300X200+4+4", "--size", "500x400"}, ParseOutcome::Error},
        {{"--size", "500x400", "-geometry", "300x200-0-0"}, ParseOutcome::Error},
        {{"-geometry", "+10+10", "--size", "500x400"}, ParseOutcome::Run},
        {{"-geometry", "-5+3x", "--size", "500x400"}, ParseOutcome::Run},
        {{"-geometry", "300x200"}, ParseOutcome::Run},
        {{"--frames", "5", "--seconds", "10"}, ParseOutcome::Error},
        {{"--benchmark", "--seconds", "1"}, ParseOutcome::Run},
        {{"-h", "--bogus"}, ParseOutcome::Error},
        {{"-h"}, ParseOutcome::Done},
    };
    for (const auto& [args, outcome] : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.outcome, outcome) << args[0] << " " << args[1] << "\n" << p.err;
        // A refusal is one line and the usage.
        if (outcome == ParseOutcome::Error) {
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // test for how the text begins. The tests below use it the same way.
            EXPECT_EQ(p.err.rfind("engine: ", 0), 0u) << p.err;
        }
    }
}

TEST(Options, HelpListsEveryOptionWithItsDefaultOnStandardOutput) {
    const Parsed p = Parse({"--help"});
    EXPECT_EQ(p.outcome, ParseOutcome::Done);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out.rfind("Usage: engine [GLUT options] [OPTION]...\n", 0), 0u);
    // The expected text is built from OptionTable, so an option added there is checked here with
    // no change to the test.
    for (int i = 0; i < OptionTableSize; ++i) {
        const OptionRow& row = OptionTable[i];
        if (!row.Name) continue;
        // The space after the name keeps it from being found as the beginning of a longer option.
        EXPECT_NE(p.out.find(std::string("  --") + row.Name + " "), std::string::npos) << row.Name;
        // Default may be null, which leaves nothing to look for. Where a row has Places, the text
        // made from them replaces Default.
        std::string fallback = row.Default ? row.Default : "";
        if (row.Places) {
            // The real paths, in the order they are tried.
            const std::vector<std::string> places = row.Places();
            fallback = "the first there of ";
            // The comma goes before each place but the first: places a and b give "the first there
            // of a, b".
            for (size_t k = 0; k < places.size(); ++k) fallback += (k ? ", " : "") + places[k];
        }
        if (!fallback.empty()) {
            EXPECT_NE(p.out.find("(default: " + fallback + ")"), std::string::npos) << row.Name;
        }
    }
    // The checks above follow whatever the table says; this one pins the engine names and the
    // default in fixed text.
    EXPECT_NE(p.out.find("v6, inline4 or boxer6 (default: v6)"), std::string::npos);
}

TEST(Options, VersionAndTheListsAnswerOnStandardOutput) {
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.outcome, ParseOutcome::Done);
    // Just the beginning is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("engine ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');

    const Parsed styles = Parse({"--list-styles"});
    EXPECT_EQ(styles.outcome, ParseOutcome::Done);
    // One line for each style: the name that --style takes, a tab, and a description.
    EXPECT_EQ(styles.out, "solid\tlit solid\nwireframe\twireframe\nreflective\tlit with a reflection\n");

    const Parsed keys = Parse({"--list-keys"});
    std::string expected;
    // CommandTable ends at the entry with a null Handler. Each entry gives its key, a tab and its
    // menu label: 'a' becomes "a\tAnimation\n", and key 27, which does not print, is written as
    // Escape.
    for (const Command* c = CommandTable; c->Handler; ++c)
        expected += (c->Key == 27 ? std::string("Escape") : std::string(1, char(c->Key))) + "\t" +
                    (c->MenuLabel ? c->MenuLabel : "") + "\n";
    EXPECT_EQ(keys.out, expected);
    // Fixed text again, beside the lines built from the table: 1 + 1 + 9 + 1 = 12 characters.
    EXPECT_EQ(keys.out.substr(0, 12), "a\tAnimation\n");
    // r has no label, yet its line keeps the tab, so a reader can split each line the same way.
    EXPECT_NE(keys.out.find("Escape\tExit\nr\t\n"), std::string::npos);
}

}  // namespace

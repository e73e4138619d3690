// options.cpp: the option table and its parser.

#include "options.h"

#include "data_files.h"
#include "engine.h"
#include "platform.h"
#include "run.h"
#include "validation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#ifndef ENGINE_VERSION
// Stands in when the build passes no ENGINE_VERSION. It is printed through a %s by --version, so a
// build that sets it must give a string, quotes included.
#define ENGINE_VERSION "unknown"
#endif

namespace {

constexpr char Program[] = "engine";
constexpr int32_t LargestSide = 16384;  // the largest renderbuffer Mesa's drivers make

// "a", "a or b", "a, b or c": the names of a table, for --help and the messages.
template <typename NameOf>
std::string NameList(int count, NameOf nameOf) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        // The separator goes in front of a name and depends on whether that name is the last. With
        // three names, i = 1 gets ", " and i = 2 gets " or ", while a single name gets neither. A
        // count of zero gives an empty string.
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += nameOf(i);
    }
    return list;
}

// Built at the first call and kept for the rest of the run. SetEngine hands out a pointer into
// this string as its error text, so it must not become a local that dies on return. The same holds
// for the style and platform lists below.
const std::string& EngineNameList() {
    static const std::string list = NameList(EngineCount, [](int i) { return EngineNames[i]; });
    return list;
}

const std::string& StyleNameList() {
    static const std::string list =
        NameList(StyleCount, [](int i) { return RenderStyles[i].Name; });
    return list;
}

const std::string& PlatformNameList() {
    static const std::string list =
        NameList(PlatformCount, [](int i) { return Platforms[i]->Backend; });
    return list;
}

// Shows the contract of the setters in OptionTable: store the value and return null, or return the
// text that completes "expected ..." in ParseOptions' message. The comma expression assigns first
// and then yields the null.
const char* SetPlatform(DemoOptions* o, const char* v) {
    if (const Platform* p = FindPlatform(v)) return o->Backend = p, nullptr;
    return PlatformNameList().c_str();
}

#ifdef ENGINE_PLATFORM_GLUT
// Text for --help alone. The platform actually used when none is named comes from DefaultPlatform
// in StartDemo, so a change there has to be repeated here by hand.
constexpr char PlatformDefault[] = "glut; egl with --offscreen";
#else
constexpr char PlatformDefault[] = "win32";
#endif

// Takes a decimal whole number that fills the entire text and lies from low to high, both
// included. On failure *result is left as it was, so callers can return their message without
// restoring anything.
bool ParseWhole(const char* text, long long low, long long high, long long* result) {
    // strtoll would skip leading blanks and accept a plus sign, so these are turned away before it
    // runs. A minus sign is let through and left to the range test.
    if (!*text || std::strchr(" \t\n+", *text)) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Three different failures meet here. errno is set when the digits overflow a long long, where
    // strtoll returns a clamped value that could pass for a real one. *end is not the terminator
    // when something follows the number ("12x") or when there was no number at all ("abc"), and
    // the rest is the caller's range.
    if (errno || *end || v < low || v > high) return false;
    *result = v;
    return true;
}

bool ParseNumber(const char* text, double* result) {
    if (!*text || std::strchr(" \t\n", *text)) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod reads "inf" and "nan" as valid numbers without setting errno, so isfinite has to
    // reject them. Otherwise a NaN would slip through the callers' range tests, since its
    // comparisons with <= and > are false.
    if (errno || *end || !std::isfinite(v)) return false;
    *result = v;
    return true;
}

// Stores the index into EngineNames, not the name. The match is exact and case counts, unlike
// option names, which may be shortened. EngineGiven keeps an explicit choice apart from a default
// that happens to have the same index.
const char* SetEngine(DemoOptions* o, const char* v) {
    for (uint32_t i = 0; i < uint32_t(EngineCount); ++i)
        if (std::strcmp(v, EngineNames[i]) == 0) return o->Engine = i, o->EngineGiven = true, nullptr;
    return EngineNameList().c_str();
}

const char* SetStyle(DemoOptions* o, const char* v) {
    for (uint32_t i = 0; i < uint32_t(StyleCount); ++i)
        if (std::strcmp(v, RenderStyles[i].Name) == 0) return o->Style = i, o->StyleGiven = true, nullptr;
    return StyleNameList().c_str();
}

const char* SetSize(DemoOptions* o, const char* v) {
    // The 16384 in this text repeats LargestSide, so the two have to change together.
    static constexpr char Expected[] = "WIDTHxHEIGHT, each from 1 to 16384, such as 800x500";
    const char* x = std::strchr(v, 'x');
    if (!x) return Expected;
    // Splits at the first x: "800x500" gives "800" here and "500" at x + 1. A second x stays in
    // the height, so "800x500x2" fails when ParseWhole meets "500x2".
    const std::string w(v, x);
    long long width = 0, height = 0;
    if (!ParseWhole(w.c_str(), 1, LargestSide, &width) ||
        !ParseWhole(x + 1, 1, LargestSide, &height))
        return Expected;
    // Written only after both halves have parsed, so a bad height does not leave a new width
    // behind. The upper bound of LargestSide also keeps both values within int32_t.
    o->Width = int32_t(width);
    o->Height = int32_t(height);
    o->SizeGiven = true;
    return nullptr;
}

const char* SetFrames(DemoOptions* o, const char* v) {
    long long n = 0;
    // Zero is refused because CheckCombination reads a zero Frames as "not given".
    if (!ParseWhole(v, 1, INT32_MAX, &n)) return "a whole number of frames, at least 1";
    o->Frames = n;
    return nullptr;
}

const char* SetSeconds(DemoOptions* o, const char* v) {
    double s = 0.0;
    // A day at most: beyond that the run's millisecond clock would leave 32 bits.
    if (!ParseNumber(v, &s) || s <= 0.0 || s > 86400.0)
        return "a number of seconds above 0, such as 5 or 0.5, up to 86400";
    // Above zero by the test before it, which matters later: CheckCombination takes Seconds > 0.0
    // to mean that the option was given.
    o->Seconds = s;
    return nullptr;
}

const char* SetStep(DemoOptions* o, const char* v) {
    double deg = 0.0;
    if (!ParseNumber(v, &deg) || std::fabs(deg) > 360.0)
        return "a number of degrees from -360 to 360, such as 5";
    // A flag of its own, because 0 degrees is an accepted step and the number alone could not show
    // whether --step was given.
    o->Stepping = true;
    o->StepDegrees = float(deg);
    return nullptr;
}

const char* SetRounds(DemoOptions* o, const char* v) {
    long long n = 0;
    if (!ParseWhole(v, 1, 1000, &n)) return "a whole number of rounds from 1 to 1000";
    o->Rounds = int32_t(n);
    return nullptr;
}

// Checks the name against the cases of a default DemoOptions, not those of *o, so the result does
// not depend on whether --engine, --style or --lists came earlier on the command line. Whether the
// combination leaves any case is decided in CheckCombination, once everything is in.
const char* SetCase(DemoOptions* o, const char* v) {
    static const std::string expected = "ENGINE:STYLE:PATH, such as v6:wireframe:lists (engines " +
                                        EngineNameList() + "; styles " + StyleNameList() +
                                        "; paths immediate or lists)";
    for (const BenchmarkCase& c : BenchmarkCases(DemoOptions{}))
        if (BenchmarkCaseName(c) == v) {
            // A case named twice is accepted but stored once.
            if (std::find(o->Cases.begin(), o->Cases.end(), v) == o->Cases.end())
                o->Cases.push_back(v);
            return nullptr;
        }
    return expected.c_str();
}

// Keeps the pointer and copies nothing, so the field refers to the text in argv, which must
// outlive the options. An empty name, as in "--trace=", is refused here.
const char* SetFile(const char** field, const char* v) {
    if (!*v) return "a file name";
    *field = v;
    return nullptr;
}

// clang-format off
}  // namespace

// The one list behind both parsing and --help, and its order is the order of the help. A row whose
// Name is null is a heading: PrintHelp prints its Help as a title, and FindRow must pass over it
// because it has no setter to call. The columns are name, value's name, kind, help, default,
// setter, and optionally the functions giving the choices and the places searched.
const OptionRow OptionTable[] = {
    {nullptr, nullptr, OptionValue::None, "Starting state, as if the keys had been pressed:", nullptr, nullptr},
    {"engine", "NAME", OptionValue::Required, "engine to show first (key e)", "v6", SetEngine, EngineNameList},
    {"style", "NAME", OptionValue::Required, "rendering style (key m)", "solid", SetStyle, StyleNameList},
    {"lists", nullptr, OptionValue::None, "draw from display lists (key d)", "immediate mode",
     [](DemoOptions* o, const char*) -> const char* { return o->Lists = true, nullptr; }},
    {"block", nullptr, OptionValue::None, "show the translucent block (key b)", "hidden",
     [](DemoOptions* o, const char*) -> const char* { return o->Block = true, nullptr; }},
    {"box", nullptr, OptionValue::None, "show the ruled reference box (key x)", "hidden",
     [](DemoOptions* o, const char*) -> const char* { return o->Box = true, nullptr; }},
    {"no-info", nullptr, OptionValue::None, "hide the info line (key i)", "shown",
     [](DemoOptions* o, const char*) -> const char* { return o->NoInfo = true, nullptr; }},
    {"stopped", nullptr, OptionValue::None, "start with the animation stopped (key a)", "turning",
     [](DemoOptions* o, const char*) -> const char* { return o->Stopped = true, nullptr; }},
    {"size", "WxH", OptionValue::Required, "window or offscreen size in pixels", "800x500", SetSize},
    {"texture", "FILE", OptionValue::Required, "reflection texture, an SGI image (no search)",
     "/usr/local/share/quillworks/reflect.rgb, else ./reflect.rgb, else reflect.rgb beside the program, else the program's ../share/quillworks/reflect.rgb",
     [](DemoOptions* o, const char* v) { return SetFile(&o->Texture, v); }, nullptr, TexturePlaces},
    {nullptr, nullptr, OptionValue::None, "Runs that end by themselves:", nullptr, nullptr},
    {"frames", "N", OptionValue::Required, "draw N frames, print one line for the run and exit", "until Exit", SetFrames},
    {"seconds", "S", OptionValue::Required, "draw for S seconds, print one line for the run and exit", "until Exit; 4.5 a case with --benchmark, shared among its rounds", SetSeconds},
    {"step", "DEG", OptionValue::Required, "turn the crank DEG degrees a frame instead of by the clock", "100 rpm of the clock", SetStep},
    {"screenshot", "FILE.png", OptionValue::Required, "write the last frame drawn as a PNG (alone: after one frame)", nullptr,
     [](DemoOptions* o, const char* v) { return SetFile(&o->Screenshot, v); }},
    {"offscreen", nullptr, OptionValue::None, "draw without a display, through EGL (one frame unless told otherwise)", "a window",
     [](DemoOptions* o, const char*) -> const char* { return o->Offscreen = true, nullptr; }},
    {"platform", "NAME", OptionValue::Required, "what draws the frames: a window's system, or offscreen", PlatformDefault, SetPlatform, PlatformNameList},
    {nullptr, nullptr, OptionValue::None, "Measuring and checking:", nullptr, nullptr},
    {"benchmark", nullptr, OptionValue::None, "time every engine, style and drawing path; print a table", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->Benchmark = true, nullptr; }},
    {"json", "FILE", OptionValue::Required, "with --benchmark: write its figures as JSON too", nullptr,
     [](DemoOptions* o, const char* v) { return SetFile(&o->Json, v); }},
    {"rounds", "N", OptionValue::Required, "with --benchmark: draw every case N times, interleaved; report the medians", "9", SetRounds},
    {"case", "NAME", OptionValue::Required, "with --benchmark: time this case, ENGINE:STYLE:PATH (again for more); --engine, --style and --lists narrow them too", "every case", SetCase},
    {"validate", "DIR", OptionValue::Optional, "draw the validation frames and compare them with the references in DIR", "the program's ../share/quillworks/validation, else the source tree's, else the configured prefix's",
     [](DemoOptions* o, const char* v) -> const char* {
         o->Validate = true;
         // The size is set here without SizeGiven, so that CheckCombination still objects only to
         // a --size the user typed.
         o->Width = ValidationWidth;
         o->Height = ValidationHeight;
         // A null v means that --validate came without a DIR, which is allowed and leaves
         // ValidateDir alone. "--validate=" passes an empty string instead and is refused by
         // SetFile.
         return v ? SetFile(&o->ValidateDir, v) : nullptr;
     }, nullptr, ReferencePlaces},
    {"update", "DIR", OptionValue::Required, "with --validate: write the references into DIR instead", nullptr,
     [](DemoOptions* o, const char* v) { return SetFile(&o->UpdateDir, v); }},
    {"check-gl", nullptr, OptionValue::None, "report every GL error with its call on standard error; exit 1 at the end if there was any", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->CheckGL = true, nullptr; }},
    {"trace", "FILE", OptionValue::Required, "write every GL call to FILE, one line each, and a line between frames", nullptr,
     [](DemoOptions* o, const char* v) { return SetFile(&o->Trace, v); }},
    {"info", nullptr, OptionValue::None, "print the renderer, the versions, the extensions and what the demo uses of them, then run", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->Info = true, nullptr; }},
    {nullptr, nullptr, OptionValue::None, "Information:", nullptr, nullptr},
    {"list-engines", nullptr, OptionValue::None, "print the engines, one a line: name, tab, label", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->ListEngines = true, nullptr; }},
    {"list-styles", nullptr, OptionValue::None, "print the rendering styles, one a line: name, tab, label", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->ListStyles = true, nullptr; }},
    {"list-keys", nullptr, OptionValue::None, "print the command keys, one a line: key, tab, menu entry", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->ListKeys = true, nullptr; }},
    {"help", nullptr, OptionValue::None, "print this help and exit (also -h)", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->Help = true, nullptr; }},
    {"version", nullptr, OptionValue::None, "print the version and exit", nullptr,
     [](DemoOptions* o, const char*) -> const char* { return o->Version = true, nullptr; }},
};
// clang-format on
const int OptionTableSize = int(std::size(OptionTable));

const char HelpIntro[] =
    "Draws an animated piston engine with OpenGL. With no option it opens an 800x500\n"
    "window and runs until Esc or the menu's Exit. GLUT's own options come first.\n";
const char HelpExitStatus[] =
    "Exit status: 0 when the run ended as asked, 1 when it could not run (no GL, no texture,\n"
    "a frame beyond the validation's tolerance), 2 for a wrong command line.\n";

namespace {

// GLUT's own options and whether each takes a value: glutInit takes them out of argv.
struct GlutOption {
    const char* Name;
    // Added to ParseOptions' argument index as 0 or 1, which is how the option's value gets
    // skipped along with it.
    bool TakesValue;
};
constexpr GlutOption GlutOptions[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false},
};

const GlutOption* FindGlutOption(const char* arg) {
    for (const GlutOption& g : GlutOptions)
        if (std::strcmp(arg, g.Name) == 0) return &g;
    return nullptr;
}

// Prints the message, the usage line and the hint, then returns Error so that a caller can write
// "return Fail(...)". StartDemo turns that outcome into exit status 2.
ParseOutcome Fail(std::FILE* err, const std::string& line) {
    std::fprintf(err, "%s: %s\n", Program, line.c_str());
    PrintUsage(err);
    std::fprintf(err, "Try '%s --help' for the options.\n", Program);
    return ParseOutcome::Error;
}

// The row named by `name` (the text between "--" and any "="), or an unambiguous prefix of
// one, as getopt_long takes them. Null with *ambiguous set when two or more rows begin so.
const OptionRow* FindRow(const std::string& name, bool* ambiguous) {
    const OptionRow* prefixed = nullptr;
    int prefixes = 0;
    for (const OptionRow& row : OptionTable) {
        if (!row.Name) continue;
        // A full name wins at once, even if it also begins a longer one. This return leaves
        // *ambiguous unwritten, so the caller has to set it to false beforehand.
        if (name == row.Name) return &row;
        // Compares only as many characters as were typed. "sty" fits style alone, while "st" fits
        // style, stopped and step and so counts three. An empty name, from "--=x", fits every
        // named row and ends up ambiguous.
        if (std::strncmp(row.Name, name.c_str(), name.size()) == 0) {
            prefixed = &row;
            ++prefixes;
        }
    }
    *ambiguous = prefixes > 1;
    return prefixes == 1 ? prefixed : nullptr;
}

// Whether a -geometry value, [=][W{xX}H][{+-}X{+-}Y], names a size.
bool GeometryHasSize(const char* value) {
    if (*value == '=') ++value;
    // A size starts with a digit and has its x before any offset sign. In "800x500+10+20" the x is
    // at 3 and the first sign at 7, so there is a size; "+10+20" fails on its first character.
    // Without a sign, the second strcspn gives the length of the text, which is still beyond the
    // x.
    return std::isdigit(static_cast<unsigned char>(*value)) && std::strpbrk(value, "xX") &&
           std::strcspn(value, "xX") < std::strcspn(value, "+-");
}

// Combinations that mean nothing, checked once every option is in.
const char* CheckCombination(const DemoOptions& o) {
    // The first rule broken is the one reported, so the order of these tests decides which message
    // a command line with several conflicts gets.
    if (o.GeometrySize && o.SizeGiven) return "-geometry and --size both set the size: give one";
    // A benchmark is left out here so that --frames with --seconds gets the more fitting message
    // about --benchmark further down.
    if (o.Frames && o.Seconds > 0.0 && !o.Benchmark)
        return "--frames and --seconds both end the run: give one";
    if (o.Offscreen && o.Backend && o.Backend->Windowed)
        return "--offscreen cannot draw through a window's --platform";
    if (o.Benchmark && o.Validate) return "--benchmark and --validate cannot run together";
    if (o.Json && !o.Benchmark) return "--json needs --benchmark";
    if (o.UpdateDir && !o.Validate) return "--update needs --validate";
    if (o.Validate && (o.Frames || o.Seconds > 0.0 || o.Stepping || o.Screenshot || o.SizeGiven))
        return "--validate draws its own frames: no --frames, --seconds, --step, --screenshot or "
               "--size";
    if (o.Benchmark && (o.Frames || o.Screenshot))
        return "--benchmark times each case by --seconds: no --frames or --screenshot";
    // Rounds has no flag saying it was given, so it is compared with the value in a fresh
    // DemoOptions.
    if ((o.Rounds != DemoOptions{}.Rounds || !o.Cases.empty()) && !o.Benchmark)
        return "--rounds and --case need --benchmark";
    // Here the named cases and the narrowing options are applied together for the first time. Each
    // may be valid by itself and still leave nothing to time, such as a --case of one engine with
    // an --engine naming another.
    if (o.Benchmark && BenchmarkCases(o).empty())
        return "--case, --engine, --style and --lists leave no benchmark case";
    return nullptr;
}

// The arguments as a shell would take them back: quoted where a shell would split or expand them.
std::string ShellWords(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i) line += ' ';
        // An empty argument is not plain: unquoted it would vanish from the line, so it is written
        // as ''. Any character outside this list causes quoting, whether or not a shell would
        // treat it specially.
        const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "0123456789_./:=,+-@%") ==
                                               std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so a quote in the argument closes the
        // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

std::string KeyName(unsigned char key) {
    if (key == 27) return "Escape";
    return std::string(1, char(key));
}

void PrintHelp(std::FILE* out) {
    PrintUsage(out);
    std::fprintf(out, "%s", HelpIntro);
    for (const OptionRow& row : OptionTable) {
        if (!row.Name) {
            std::fprintf(out, "\n%s\n", row.Help);
            continue;
        }
        std::string left = std::string("  --") + row.Name;
        if (row.Kind == OptionValue::Required) left += std::string(" ") + row.Value;
        if (row.Kind == OptionValue::Optional) left += std::string(" [") + row.Value + "]";
        // Pads the option column to 24 characters but never cuts it: "  --screenshot FILE.png"
        // takes 23 and just fits, and anything longer pushes its own help text to the right.
        std::fprintf(out, "%-24s %s", left.c_str(), row.Help);
        if (row.Choices) std::fprintf(out, ": %s", row.Choices().c_str());
        // Places takes precedence over Default, so the default text of a row that has both, such
        // as texture or validate, is not printed.
        if (row.Places) {
            // The real paths of this run's program, the first that exists taken.
            const std::vector<std::string> places = row.Places();
            std::string list;
            for (const std::string& p : places) list += (list.empty() ? "" : ", ") + p;
            std::fprintf(out, " (default: the first there of %s)", list.c_str());
        } else if (row.Default) {
            std::fprintf(out, " (default: %s)", row.Default);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n%s", HelpExitStatus);
}

}  // namespace

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "Usage: %s [GLUT options] [OPTION]...\n", Program);
}

ParseOutcome ParseOptions(int argc, char** argv, DemoOptions* options, std::FILE* out,
                          std::FILE* err) {
    // Taken before the loop and before StartDemo passes argc and argv to the platform's Open,
    // where GLUT removes its own options. Later the line would no longer show all that was typed.
    options->CommandLine = ShellWords(argc, argv);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--" every further argument reaches the "unexpected argument" failure, because the
        // program takes no operands. A "--" that comes last is harmless.
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded) {
            if (const GlutOption* g = FindGlutOption(arg)) {
                // Only looks ahead at the value, which stays in argv for GLUT. The flag is or-ed,
                // so a later -geometry with just a position does not hide an earlier one with a
                // size.
                if (std::strcmp(g->Name, "-geometry") == 0 && i + 1 < argc)
                    options->GeometrySize = options->GeometrySize || GeometryHasSize(argv[i + 1]);
                i += g->TakesValue;  // glutInit complains itself when the value is missing
                continue;
            }
            if (std::strcmp(arg, "-h") == 0) {
                // Only noted here: parsing goes on, so a mistake later on the line is still
                // reported as an error in place of the help.
                options->Help = true;
                continue;
            }
        }
        if (optionsEnded || std::strncmp(arg, "--", 2) != 0)
            return Fail(err, std::string("unexpected argument '") + arg + "'");

        // The first equals sign ends the name, so a value may contain more of them:
        // "--texture=a=b" gives the name "texture" and the value "a=b".
        const char* equals = std::strchr(arg + 2, '=');
        const std::string name = equals ? std::string(arg + 2, equals) : std::string(arg + 2);
        bool ambiguous = false;
        const OptionRow* row = FindRow(name, &ambiguous);
        if (!row)
            return Fail(err, std::string(ambiguous ? "ambiguous option '--" : "unrecognized option '--") +
                                 name + "'");
        // Built from the row, so messages show the full option name even when a prefix was typed.
        const std::string shown = std::string("--") + row->Name;
        const char* value = nullptr;
        switch (row->Kind) {
            case OptionValue::None:
                if (equals) return Fail(err, "option '" + shown + "' takes no value");
                break;
            case OptionValue::Required:
                // The next argument is taken whatever it begins with, which lets "--step -5" work.
                // It also means that an option following a forgotten value is consumed as that
                // value.
                if (equals)
                    value = equals + 1;
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return Fail(err, "option '" + shown + "' needs a value (" + row->Value + ")");
                break;
            case OptionValue::Optional:
                // Here a following argument counts only if it does not begin with a dash, so
                // "--validate --update DIR" leaves --validate without a value. A directory whose
                // name begins with a dash needs the "=" form.
                if (equals)
                    value = equals + 1;
                else if (i + 1 < argc && argv[i + 1][0] != '-')
                    value = argv[++i];
                break;
        }
        // Runs as each option is met, so a repeated option overwrites its earlier value, except
        // --case, which collects. The value is null for options that take none.
        if (const char* expected = row->Apply(options, value))
            return Fail(err, "invalid value '" + std::string(value ? value : "") + "' for " +
                                 shown + ": expected " + expected);
    }

    // The informational options are answered before CheckCombination, so "--help --json FILE"
    // prints the help and does not complain about --benchmark. Help wins over the version, and the
    // version over the lists.
    if (options->Help) {
        PrintHelp(out);
        return ParseOutcome::Done;
    }
    if (options->Version) {
        std::fprintf(out, "%s %s\n", Program, ENGINE_VERSION);
        return ParseOutcome::Done;
    }
    // Several lists may be asked for at once. They come out as engines, styles, keys, whatever
    // their order on the command line.
    if (options->ListEngines || options->ListStyles || options->ListKeys) {
        if (options->ListEngines)
            for (int e = 0; e < EngineCount; ++e)
                std::fprintf(out, "%s\t%s\n", EngineNames[e], EngineModels[e].Label);
        if (options->ListStyles)
            for (const RenderStyleEntry& s : RenderStyles) std::fprintf(out, "%s\t%s\n", s.Name, s.Label);
        // CommandTable has no count here: a row with a null Handler ends it. A command without a
        // menu label still prints its key and the tab, so each line keeps two fields.
        if (options->ListKeys)
            for (const Command* c = CommandTable; c->Handler; ++c)
                std::fprintf(out, "%s\t%s\n", KeyName(c->Key).c_str(),
                             c->MenuLabel ? c->MenuLabel : "");
        return ParseOutcome::Done;
    }
    // Comes before Offscreen is derived from the backend, so the rules judge what was typed.
    if (const char* wrong = CheckCombination(*options)) return Fail(err, wrong);
    // An offscreen backend named is the same as --offscreen.
    if (options->Backend && !options->Backend->Windowed) options->Offscreen = true;
    return ParseOutcome::Run;
}

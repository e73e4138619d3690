// options: the demo's command line, GNU style.
//
// With no option the demo opens its window and runs until Exit. The options choose the starting
// state (as if the keys had been pressed), end the run after some frames or seconds, turn the
// crank by a fixed step per frame, save the last frame, draw without a display, run the
// benchmark or the validation. GLUT's own options (-display, -geometry, ...) are passed over
// here, for glutInit to take.
//
//     DemoOptions options;
//     switch (ParseOptions(argc, argv, &options, stdout, stderr)) {
//         case ParseOutcome::Done: return 0;    // --help, --version, a list: printed on `out`
//         case ParseOutcome::Error: return 2;   // one line naming it and the usage, on `err`
//         case ParseOutcome::Run: break;
//     }
//
// Each option is one row of OptionTable: its name, its value's name, its help line, its default
// and the function that takes its value. --help walks the same table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Platform;

struct DemoOptions {
    // Starting state.
    uint32_t Engine = 0;  // index into EngineModels
    uint32_t Style = 0;   // index into RenderStyles
    bool EngineGiven = false;  // with --benchmark: only that engine's, that style's cases
    bool StyleGiven = false;
    bool Lists = false;
    bool Block = false;
    bool Box = false;
    bool NoInfo = false;
    bool Stopped = false;
    int32_t Width = 800;  // window or offscreen size, pixels
    int32_t Height = 500;
    bool SizeGiven = false;
    bool GeometrySize = false;  // GLUT's -geometry names a size too
    const char* Texture = nullptr;  // exactly this file, no search; null for the usual one

    // How the run goes and ends.
    int64_t Frames = 0;    // frames to draw before ending; 0 for no limit
    double Seconds = 0.0;  // seconds to draw before ending (benchmark: a case's, over its rounds); 0: none
    bool Stepping = false;
    float StepDegrees = 0.0f;  // crank turn per frame while Stepping, instead of the clock
    const char* Screenshot = nullptr;  // PNG of the last frame drawn
    bool Offscreen = false;            // EGL, no display
    const Platform* Backend = nullptr;  // --platform; null: the default for Offscreen
    bool Benchmark = false;
    const char* Json = nullptr;  // the benchmark's figures as JSON
    int32_t Rounds = 9;          // the benchmark's: each draws every case once
    std::vector<std::string> Cases;  // the benchmark's by name (v6:wireframe:lists); empty: all
    bool Validate = false;
    const char* ValidateDir = nullptr;  // references to compare with; null for the installed ones
    const char* UpdateDir = nullptr;    // remake the references there instead
    bool CheckGL = false;               // report every GL error with its call; status 1 if any
    const char* Trace = nullptr;        // every GL call of the run, one line each
    bool Info = false;                  // the context and what the demo uses of it, before the run

    std::string CommandLine;  // the arguments as given, for the benchmark's JSON

    // Answers printed instead of a run.
    bool Help = false;
    bool Version = false;
    bool ListStyles = false;
    bool ListKeys = false;
    bool ListEngines = false;
};

enum class OptionValue : uint8_t { None, Required, Optional };

struct OptionRow {
    const char* Name;     // without the leading "--"; null for a heading of --help
    const char* Value;    // the value's name in --help, null when it takes none
    OptionValue Kind;     // Optional: --name=VALUE, or the next argument unless it starts with -
    const char* Help;     // one line; the heading text for a heading row
    const char* Default;  // what holds without the option, for --help; null for nothing to say
    // Takes the value (null for none); returns null, or what a right value looks like.
    const char* (*Apply)(DemoOptions* options, const char* value);
    // The names it takes, for --help, when they come from a table; may be left out.
    const std::string& (*Choices)() = nullptr;
    // The places looked in without the option, in order, for --help; may be left out.
    std::vector<std::string> (*Places)() = nullptr;
};

extern const OptionRow OptionTable[];
extern const int OptionTableSize;
// --help's text before and after the table, lines of at most 80 characters; the manual page
// says the same.
extern const char HelpIntro[];
extern const char HelpExitStatus[];

enum class ParseOutcome : uint8_t { Run, Done, Error };

// Parses argv[1] to argv[argc - 1] into *options. Answers --help, --version and the lists on
// `out`; on a wrong option, value or combination writes one line that names it and the usage
// to `err`. `options` may be partly filled after an error.
ParseOutcome ParseOptions(int argc, char** argv, DemoOptions* options, std::FILE* out,
                          std::FILE* err);

// What ends each bad command line, after its own line.
void PrintUsage(std::FILE* to);

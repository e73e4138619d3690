// engine_docs: the manual page engine(1) and the bash completion of engine, written at build time
// from the option table that --help walks, so that neither can drift from the program.
//
// Usage: engine_docs man OUT | engine_docs completion OUT

#include "options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef ENGINE_VERSION
// A build that passes no version still compiles, and the page's title line then reads "Quillworks
// unknown".
#define ENGINE_VERSION "unknown"
#endif

namespace {

// Text for roff: backslashes and hyphens escaped, a leading dot or quote kept from being a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each input character is looked at once, so a backslash added here is never escaped
        // again: "-a\b" becomes "\-a\\b".
        if (c == '\\') out += "\\\\";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // The zero-width \& goes on after the loop, which would have doubled its backslash. Only the
    // start of the text is tested, so longer texts pass through Paragraph first to become one
    // line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A paragraph of --help's text, its line breaks as spaces.
std::string Paragraph(const char* text) {
    // Trailing line breaks go first, or the loop below would leave them as trailing spaces:
    // "one\ntwo\n" gives "one two".
    std::string out = text;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

// "a, b or c" as {"a", "b", "c"}.
std::vector<std::string> Words(const std::string& list) {
    std::vector<std::string> words;
    std::string word;
    // The index runs one past the end so that the last word is pushed too; the bounds test comes
    // first in the condition and keeps list[i] in range.
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] != ' ' && list[i] != ',') {
            word += list[i];
            continue;
        }
        // In "a, b" the comma pushes "a" and the space after it finds an empty word, which is
        // skipped. A choice spelled "or" would be dropped as well.
        if (!word.empty() && word != "or") words.push_back(word);
        word.clear();
    }
    return words;
}

void WriteManPage(std::FILE* out) {
    std::fprintf(out, ".TH ENGINE 1 \"\" \"Quillworks %s\" \"User Commands\"\n", ENGINE_VERSION);
    std::fprintf(out, ".SH NAME\nengine \\- draw an animated piston engine with OpenGL\n");
    std::fprintf(out, ".SH SYNOPSIS\n.B engine\n[\\fIGLUT options\\fR] [\\fIOPTION\\fR]...\n");
    std::fprintf(out, ".SH DESCRIPTION\n%s\n", Roff(Paragraph(HelpIntro)).c_str());
    std::fprintf(out, "Left drag turns the engine, middle drag moves the camera, the right button "
                      "opens the menu; \\fBengine \\-\\-list\\-keys\\fR names the keys.\n");
    std::fprintf(out, ".SH OPTIONS\n");
    for (int i = 0; i < OptionTableSize; ++i) {
        const OptionRow& row = OptionTable[i];
        // A row without a name is a group heading. It has to leave the loop here, because the code
        // below makes a string from row.Name, which must not be null.
        if (!row.Name) {
            std::string heading = row.Help;
            if (!heading.empty() && heading.back() == ':') heading.pop_back();
            std::fprintf(out, ".SS \"%s\"\n", Roff(heading).c_str());
            continue;
        }
        std::fprintf(out, ".TP\n\\fB\\-\\-%s\\fR", Roff(row.Name).c_str());
        if (row.Kind == OptionValue::Required) std::fprintf(out, " \\fI%s\\fR", Roff(row.Value).c_str());
        if (row.Kind == OptionValue::Optional) std::fprintf(out, " [\\fI%s\\fR]", Roff(row.Value).c_str());
        // Help "Pick one", choices "a, b or c" and default "a" give "Pick one: a, b or c. Default:
        // a." The sentence is joined raw and escaped once, as a whole.
        std::string text = row.Help;
        if (row.Choices) text += ": " + row.Choices();
        text += ".";
        if (row.Default) text += std::string(" Default: ") + row.Default + ".";
        std::fprintf(out, "\n%s\n", Roff(text).c_str());
    }
    std::fprintf(out, ".SH \"EXIT STATUS\"\n%s\n", Roff(Paragraph(HelpExitStatus)).c_str());
    std::fprintf(out, ".SH FILES\n.TP\n.I ../share/quillworks/reflect.rgb\n"
                      "the reflection texture, from the program's folder (after the places "
                      "\\fB\\-\\-help\\fR names)\n"
                      ".TP\n.I ../share/quillworks/validation/\nthe references of "
                      "\\fB\\-\\-validate\\fR, from the program's folder\n");
    std::fprintf(out, ".SH \"SEE ALSO\"\n.BR sgi2pnm (1)\n");
}

// Options, then each option's values: names from the table, files, folders or nothing.
void WriteCompletion(std::FILE* out) {
    std::string names = "-h";
    std::string cases;
    for (int i = 0; i < OptionTableSize; ++i) {
        const OptionRow& row = OptionTable[i];
        if (!row.Name) continue;
        // The name is added before the test for a value, so an option that takes none is still
        // offered but gets no case of its own.
        names += std::string(" --") + row.Name;
        if (row.Kind == OptionValue::None) continue;
        const std::string value = row.Value;
        std::string reply;
        // A list of choices wins over the placeholder, whatever row.Value says.
        if (row.Choices) {
            std::string words;
            for (const std::string& w : Words(row.Choices())) words += (words.empty() ? "" : " ") + w;
            reply = "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))";
        } else if (value == "DIR") {
            // "DIR" must match exactly, while the FILE test below accepts any placeholder that
            // begins with it.
            reply = "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\"))";
        } else if (value.rfind("FILE", 0) == 0) {
            reply = "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))";
        } else {
            reply = "COMPREPLY=()";  // a number or a size: nothing to offer
        }
        // The return keeps the script's last line from replacing these values with the option
        // names, and makes an empty reply stay empty.
        cases += std::string("        --") + row.Name + ") " + reply + "; return ;;\n";
    }
    std::fprintf(out,
                 "# bash completion for engine, made from its option table at build time.\n"
                 "_engine()\n"
                 "{\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                 "    case $prev in\n"
                 "%s"
                 "    esac\n"
                 "    COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n"
                 "}\n"
                 "complete -F _engine engine\n",
                 cases.c_str(), names.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The mode is checked before the file is opened, so a mistyped word leaves an existing OUT
    // untouched.
    if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "completion") != 0)) {
        std::fprintf(stderr, "usage: engine_docs man|completion OUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "man") == 0)
        WriteManPage(out);
    else
        WriteCompletion(out);
    // Output is buffered, so a full disk may show only at the close; the non-zero status lets the
    // build notice.
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

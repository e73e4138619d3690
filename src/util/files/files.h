// files: every file the project's programs write, put in place as `cp` puts its target.
//
//     TakeStandardStreams();                   // first thing in main
//     RemoveTemporariesOnSignals();            // a caught signal leaves no temporary file
//     OutputFile out;
//     std::string why;
//     if (!OpenOutput(path, &out, &why)) fprintf(stderr, "%s: %s\n", path, why.c_str()), exit(1);
//     fwrite(bytes, 1, count, out.Stream);     // or fprintf, libpng's stdio writer, ...
//     if (!FinishOutput(&out, &why)) ...;      // or DiscardOutput(&out) when the work failed
//
// Contract
// - A descriptor path ("-" for standard output, "/dev/stdout", "/dev/stderr", "/dev/stdin",
//   "/dev/fd/N", "/proc/self/fd/N") is the caller's descriptor, written in place from where it
//   stands (so ">> log" appends). One the caller closed, or one the program opened itself, is
//   refused with "Bad file descriptor", never resolved to another file.
// - A device and a FIFO are written in place. A FIFO is opened without waiting: one that no
//   reader holds open is refused.
// - A new file is written under a temporary name beside it and renamed into place by
//   FinishOutput, with the mode `>` gives (0666 less the umask); a file that appeared meanwhile
//   is not replaced.
// - An existing regular file is opened for writing as `cp` opens it (so root writes a read-only
//   file, anyone else is refused), the bytes go to a temporary file, and FinishOutput copies them
//   over it: the same inode, owner, mode and links. Its room is reserved first, so that a full
//   disk leaves it as it was.
// - A dangling symbolic link and a link loop are refused, as `cp` refuses them.
// - The temporary name fits NAME_MAX for any valid name. DiscardOutput and the signals that
//   RemoveTemporariesOnSignals catches remove it; SIGKILL leaves it behind, named ".NAME.XXXXXX"
//   (or ".PROGRAM.XXXXXX" for a long name).
// - Errors come back as plain words ("Permission denied", "not writing through a dangling
//   symbolic link") for the caller to put after the file's name.
//
// The system's side lives in one file per system (files_posix.cpp); nothing else includes
// <unistd.h> for writing.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* Stream = nullptr;  // where the bytes go; null once finished or discarded
    int Target = -1;              // the existing file copied over at the end, or -1
    int Temporary = -1;           // the slot of the temporary file, or -1 when written in place
    std::string Path;             // as named
};

// Standard streams the caller closed get /dev/null (so that no file the program opens takes
// their number), remembered as closed: a descriptor path naming one is refused.
void TakeStandardStreams();

// Whether the standard stream `fd` (0 to 2) was closed when TakeStandardStreams ran.
bool StandardStreamWasClosed(int fd);

// Every signal whose default ends the process, but SIGKILL and SIGSTOP (and those ignored or
// already handled), removes the temporary files, then ends the process as it would have.
void RemoveTemporariesOnSignals();

// Removes the temporary files now, as the signals do: for an end by a signal the program
// raises itself. Also done at exit for outputs never finished.
void RemoveTemporaries();

// The descriptor path's number ("-" is 1), or -1 when `path` names no descriptor.
int NamedDescriptor(const char* path);

// Opens `path` for writing by the rules above. False, with *error, when it cannot be written.
bool OpenOutput(const char* path, OutputFile* out, std::string* error);

// Puts the bytes written in place and closes. False, with *error, when a write, the copy or the
// rename failed; the old file is then as it was, and no temporary file is left.
bool FinishOutput(OutputFile* out, std::string* error);

// Closes without putting anything in place (in-place bytes stay written).
void DiscardOutput(OutputFile* out);

// Whether the output is the file `stream` reads (a regular file only).
bool OutputIsFileOf(const OutputFile& out, std::FILE* stream);

// Whether the output writes a temporary file that FinishOutput puts in place.
inline bool OutputIsReplaced(const OutputFile& out) {
    return out.Temporary >= 0;
}

// A converter's IN and OUT, and how its messages name them: "-" is the standard stream, named
// by the program's own words (e.g. "sgi2pnm: standard input").
struct ConverterPaths {
    const char* in;
    const char* out;
    bool fromStandardInput;
    const char* inName;
    const char* outName;
};
inline ConverterPaths NameConverterPaths(const char* in, const char* out, const char* standardInput,
                                         const char* standardOutput) {
    const bool fromStandardInput = in[0] == '-' && in[1] == 0;
    return {in, out, fromStandardInput, fromStandardInput ? standardInput : in,
            out[0] == '-' && out[1] == 0 ? standardOutput : out};
}

// A converter's output at its start, before it opens anything: a descriptor path is taken at
// once, so that it is never one of the program's own (the input's, say), and *descriptor set;
// any other path only gets the signal handlers (RemoveTemporariesOnSignals), for OpenOutput to
// open later. False after "NAME: why" on stderr.
inline bool StartOutput(const char* path, const char* name, OutputFile* out, bool* descriptor) {
    *descriptor = NamedDescriptor(path) >= 0;
    std::string why;
    if (*descriptor && !OpenOutput(path, out, &why)) {
        std::fprintf(stderr, "%s: %s\n", name, why.c_str());
        return false;
    }
    // Only a path written under a temporary name needs the handlers, two system calls a signal.
    if (!*descriptor) RemoveTemporariesOnSignals();
    return true;
}

// `path` opened for reading when it is a regular file, with its size in *bytes; else null with
// *error ("not a regular file (a FIFO)"). A FIFO is never waited on.
std::FILE* OpenRegularInput(const char* path, unsigned long long* bytes, std::string* error);

// A file that no name reaches, for scratch bytes ($TMPDIR or /tmp); -1 with errno on failure.
int OpenScratchFile();

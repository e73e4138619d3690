// data_files: where the demo finds what it reads, in a build tree, an install in any prefix and a
// package alike: the reflection texture and the validation references.
//
//     const std::string texture = TextureToLoad();  // the first place that holds a file
//     const std::string references = DefaultReferenceDir();
//
// The texture is looked for where the reader looks for TextureFile (that path, then the working
// directory, then the program's own folder), then in the data folder of the prefix the program
// is installed in: <prefix>/share/quillworks, found from the program's own place.
#pragma once

#include <string>
#include <vector>

inline constexpr char TextureFile[] = "/usr/local/share/quillworks/reflect.rgb";

// The running program's folder, "" when it cannot be told.
std::string ProgramDirectory();
// <prefix>/share/quillworks for the prefix the program sits in (its bin/ folder's parent), ""
// when the program's folder is unknown.
std::string InstalledDataDirectory();

// The places the texture is looked for, in order, as --help names them.
std::vector<std::string> TexturePlaces();
// TextureFile when one of the reader's places holds a file or none does (the reader then says
// what it found), else the installed data folder's reflect.rgb.
std::string TextureToLoad();
// The first of TexturePlaces that holds a file, else TextureFile: what --info names.
std::string TextureFound();

// The places the references are looked for, in order: the installed data folder's, the source
// tree's, the configured prefix's.
std::vector<std::string> ReferencePlaces();
// The first of ReferencePlaces that is a folder, else the last.
std::string DefaultReferenceDir();

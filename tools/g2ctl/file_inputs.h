#pragma once

// Where g2ctl's file subcommands read and write: "-" is standard input where a file is
// read and standard output where one is written, and a folder given where files are
// read stands for the files in it.

#include <cstdint>
#include <string>
#include <vector>

#include <g2synth/g2.h>

// "-", the name of standard input or output.
bool IsStandardStream(const std::string& path);

// The files that paths name, in order: a folder stands for every regular file below it
// (recursively, sorted by path; hidden files and folders, whose names start with ".",
// are left out, and so is what cannot be read); "-" and every other path stay as they
// are (a missing file fails when it is loaded).
std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths);

// Whether path's extension names a container (.pch2, .prf2, .syx, .fxp, .fxb in any case).
bool HasContainerExtension(const std::string& path);

// The patch or performance of the file at path (LoadContainerFile), or of standard input
// for "-" (taken by its content; a patch from it, which carries no name, is named
// kStandardInputName). Raises std::exception with the reason.
g2::TLoadedData LoadInput(const std::string& path, g2::TG2File* g2 = nullptr);
inline constexpr const char* kStandardInputName = "No name";

// Writes bytes to the file at path atomically (WriteFileAtomically), or to standard
// output for "-" unless that is a terminal (binary data on a terminal helps no one; the
// reason is raised instead). Raises std::exception with the reason.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool binary = true);

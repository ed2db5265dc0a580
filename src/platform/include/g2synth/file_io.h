#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The whole file at path. Raises EG2Error with the reason ("cannot open: ...",
// "is a folder", "not a regular file", "empty file", "file too large ...") when it
// cannot be read, is no regular file (a pipe, a device), is empty or holds more than
// kMaxInputFileSize bytes; never reads more than that, and never waits for a writer.
G2SYNTH_EXPORT std::vector<uint8_t> ReadInputFile(const std::string& path);

// All that the open file descriptor fd gives until its end (a pipe, standard input),
// with the same bound and errors as ReadInputFile ("empty file", "file too large ...",
// "cannot read: ..."). Blocks while a writer is slow; fd stays open.
G2SYNTH_EXPORT std::vector<uint8_t> ReadInputDescriptor(int fd);

// G2 patches, performances and their dumps are a few kilobytes; anything larger than
// this is not one of them.
inline constexpr size_t kMaxInputFileSize = 4 * 1024 * 1024;

// Writes bytes to path without destroying what was there: the bytes go to a new
// temporary file beside it, which replaces path (by rename) only when it is complete.
// When path is a symbolic link, the file it leads to is written (made when missing) and
// the link stays.
// Raises EG2Error with the reason when anything fails; the temporary file is
// then removed and path is as it was.
G2SYNTH_EXPORT void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace g2

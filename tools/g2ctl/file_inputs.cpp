/*
 * Turns the paths of a command line into files to read, and moves bytes between them and the
 * library. ExpandFolders makes the list, LoadInput reads an entry of it and WriteOutput stores a
 * result; all three treat "-" as a standard stream before they touch the file system.
 */
#include "file_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool IsStandardStream(const std::string& path) { return path == "-"; }

namespace {

bool Hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

// The regular files below folder, sorted by path.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (Hidden(it->path())) {
      // A hidden folder must not be entered, or the visible files in it would be listed.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    // A failed query skips just this entry: increment sets error anew before the loop condition
    // reads it.
    if (it->is_regular_file(error)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!IsStandardStream(path) && fs::is_directory(path, error)) {
      const std::vector<std::string> below = FilesBelow(path);
      files.insert(files.end(), below.begin(), below.end());
    } else {
      files.push_back(path);
    }
  }
  return files;
}

bool HasContainerExtension(const std::string& path) { return g2::ContainerKindFromPath(path).has_value(); }

g2::TLoadedData LoadInput(const std::string& path, g2::TG2File* g2) {
  if (!IsStandardStream(path)) return g2::LoadContainerFile(path, g2);
  g2::TLoadedData loaded = g2::LoadContainer(g2::ReadInputDescriptor(STDIN_FILENO), std::nullopt, g2);
  // Only an empty name is replaced; one that the data carries is kept.
  if (loaded.Name.empty()) loaded.Name = kStandardInputName;
  return loaded;
}

void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool binary) {
  if (!IsStandardStream(path)) {
    g2::WriteFileAtomically(path, bytes);
    return;
  }
  if (binary && ::isatty(STDOUT_FILENO))
    throw g2::EG2Error("standard output is a terminal; redirect it, or name a file instead of -");
  // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the last
  // 6.
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    // A signal interrupted the call before anything was written, so the same bytes are offered
    // again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw g2::EG2Error(std::string("cannot write to standard output: ") + std::strerror(errno));
    written += static_cast<size_t>(put);
  }
}

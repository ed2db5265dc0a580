#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "g2_exception.h"

namespace g2 {

namespace {

// what, and the reason the system gives (errno).
EG2Error SystemError(const std::string& what) {
  return EG2Error(what + ": " + std::strerror(errno));
}

// Closes a file descriptor when it goes out of scope.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }
  // Closes now; false (with errno) when the close reports an error.
  bool Close() {
    const int fd = FFd;
    FFd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int FFd;
};

// The permission bits a new file gets: those of the file it replaces, else 0666
// less the process's umask.
mode_t NewFileMode(const std::string& path) {
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Where writing to path lands: path itself, or, when it is a symbolic link, the file the
// link (and the links it leads to) names, which may not exist yet. A new file is renamed
// over that target, so the link stays a link. Raises EG2Error when links lead in a loop.
std::string WriteTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as many as the system follows when it opens a path
  std::filesystem::path target(path);
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat status;
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target.string();
    std::string linked(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), linked.data(), linked.size());
    if (length < 0) throw SystemError("cannot read the symbolic link");
    if (static_cast<size_t>(length) == linked.size()) throw EG2Error("cannot read the symbolic link: it grew");
    linked.resize(static_cast<size_t>(length));
    // A relative link names its target from the link's own folder.
    target = std::filesystem::path(linked).is_absolute() ? std::filesystem::path(linked)
                                                         : target.parent_path() / linked;
  }
  throw EG2Error("cannot follow the symbolic link: too many levels of links");
}

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string& path) {
  // Without blocking: opening a named pipe would wait for a writer.
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) throw SystemError("cannot open");
  struct stat status;
  if (::fstat(file.Get(), &status) != 0) throw SystemError("cannot read");
  if (S_ISDIR(status.st_mode)) throw EG2Error("is a folder");
  if (!S_ISREG(status.st_mode)) throw EG2Error("not a regular file");
  return ReadInputDescriptor(file.Get());
}

std::vector<uint8_t> ReadInputDescriptor(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  // Reading one byte more than allowed tells a file that is too large, also one that
  // grows while it is read.
  while (bytes.size() <= kMaxInputFileSize) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SystemError("cannot read");
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  if (bytes.empty()) throw EG2Error("empty file");
  if (bytes.size() > kMaxInputFileSize)
    throw EG2Error("file too large for a G2 patch or performance (more than " +
                             std::to_string(kMaxInputFileSize) + " bytes)");
  return bytes;
}

void WriteFileAtomically(const std::string& aPath, const std::vector<uint8_t>& bytes) {
  const std::string path = WriteTarget(aPath);
  const std::filesystem::path target(path);
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  TFileDescriptor file(::mkstemp(temporary.data()));
  if (file.Get() < 0) throw SystemError("cannot create a temporary file beside it");
  try {
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t put = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) throw SystemError("cannot write");
      written += static_cast<size_t>(put);
    }
    if (::fchmod(file.Get(), NewFileMode(path)) != 0) throw SystemError("cannot set the file mode");
    if (::fsync(file.Get()) != 0) throw SystemError("cannot write");
    if (!file.Close()) throw SystemError("cannot write");
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw SystemError("cannot replace it");
  } catch (...) {
    file.Close();
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace g2

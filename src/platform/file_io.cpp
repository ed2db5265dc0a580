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

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string& path) {
  // Without blocking: opening a named pipe would wait for a writer.
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) throw SystemError("cannot open");
  struct stat status;
  if (::fstat(file.Get(), &status) != 0) throw SystemError("cannot read");
  if (S_ISDIR(status.st_mode)) throw EG2Error("is a folder");
  if (!S_ISREG(status.st_mode)) throw EG2Error("not a regular file");
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  // Reading one byte more than allowed tells a file that is too large, also one that
  // grows while it is read.
  while (bytes.size() <= kMaxInputFileSize) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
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

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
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

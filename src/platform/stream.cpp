/*
 * Implements byte streams over a memory buffer and over a stdio file, with copying between any two
 * of them. CopyFrom and the memory stream's load and save use just the virtual calls of TStream,
 * so the file variants open a TFileStream and pass it on. Reads and writes report short counts,
 * while opening, resizing a file and saving turn failure into EG2Error.
 */
#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "g2_exception.h"

namespace g2 {

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Worked out before the first read, so the amount is fixed even if source grows meanwhile.
  if (count < 0) count = std::max<int64_t>(0, source.Remaining());
  uint8_t buffer[8192];
  int64_t copied = 0;
  while (copied < count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(sizeof buffer, count - copied));
    const size_t got = source.Read(buffer, chunk);
    const size_t put = Write(buffer, got);
    copied += static_cast<int64_t>(put);
    // A short read means source has no more, a short write that this stream takes no more. In the
    // second case source has already moved past the bytes that were not written.
    if (got < chunk || put < got) break;
  }
  return copied;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Seek may leave the position beyond the end; without this test the unsigned subtraction below
  // would wrap.
  if (FPosition >= FData.size()) return 0;
  const size_t n = std::min(count, FData.size() - FPosition);
  if (n > 0) std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // Writing beyond the end fills the gap with zeros: with 4 bytes held and position 10, writing 2
  // makes the size 12 and bytes 4 to 9 zero.
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(FPosition);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(FData.size());
  // Limited only from below; a position past the end stays and the buffer grows at the next Write.
  FPosition = static_cast<size_t>(std::max<int64_t>(0, base + offset));
  return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(0, size)));
  // Cut to what was really read; FData is replaced only after that, so an exception before then
  // leaves the old contents.
  data.resize(source.Read(data.data(), data.size()));
  FData = std::move(data);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
  if (target.Write(FData.data(), FData.size()) != FData.size()) throw EG2Error("Write error");
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmCreate);
  SaveToStream(file);
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
  // "w+b" empties an existing file, "r+b" needs one to exist.
  const char* flags = mode == TFileMode::fmOpenRead ? "rb" : mode == TFileMode::fmCreate ? "w+b" : "r+b";
  FFile = std::fopen(fileName.c_str(), flags);
  if (!FFile) {
    const char* verb = mode == TFileMode::fmCreate ? "create" : "open";
    throw EG2Error("Cannot " + std::string(verb) + " file \"" + fileName + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, FFile); }

size_t TFileStream::Write(const void* buffer, size_t count) { return std::fwrite(buffer, 1, count, FFile); }

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  // fseeko refuses a target below 0 and leaves the position alone, so a failed backward move goes
  // to the start: from 10, an offset of -20 ends at 0.
  if (fseeko(FFile, static_cast<off_t>(offset), whence) != 0 && offset < 0) fseeko(FFile, 0, SEEK_SET);
  return static_cast<int64_t>(ftello(FFile));
}

int64_t TFileStream::Size() {
  const off_t here = ftello(FFile);
  fseeko(FFile, 0, SEEK_END);
  const off_t size = ftello(FFile);
  fseeko(FFile, here, SEEK_SET);
  return static_cast<int64_t>(size);
}

void TFileStream::SetSize(int64_t size) {
  // Buffered bytes must reach the file first, or they would be written after the cut and lengthen
  // it again.
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), static_cast<off_t>(size)) != 0) throw EG2Error("Write error");
  if (ftello(FFile) > size) fseeko(FFile, static_cast<off_t>(size), SEEK_SET);
}

}  // namespace g2

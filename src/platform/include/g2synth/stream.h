#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>

namespace g2 {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A seekable byte stream. Read and Write move the position and report how many
// bytes they moved; they never raise. Positions and sizes are in bytes.
class G2SYNTH_EXPORT TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to count bytes at the position into buffer; returns the number read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes at the position; returns the number written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position; returns the new position. Positions below 0 become 0.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  // Grows or shrinks the stream; the position is kept, but not beyond the new end.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Remaining() { return Size() - Position(); }

  // Reads one byte; false at the end of the stream.
  bool ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }
  // Writes one byte; false when the stream does not take it.
  bool WriteByte(uint8_t value) { return Write(&value, 1) == 1; }
  // Copies count bytes (all remaining bytes when count is negative) from source at its
  // position to this stream; returns the number copied.
  int64_t CopyFrom(TStream& source, int64_t count = -1);
};

// A growable, contiguous byte buffer with a position.
class G2SYNTH_EXPORT TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;

  // Size and position 0.
  void Clear();
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  // Replaces the contents by the whole of source (from its start); the position becomes 0.
  void LoadFromStream(TStream& source);
  // Writes the whole contents to target at its position; the own position is kept.
  void SaveToStream(TStream& target);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

protected:
  std::vector<uint8_t> FData;
  size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// A stream over a file on disk. Opening raises EG2Error when the file cannot be opened.
class G2SYNTH_EXPORT TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

}  // namespace g2

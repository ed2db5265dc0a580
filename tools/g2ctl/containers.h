#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "g2_file_data_stream.h"

namespace g2 {
class TG2File;
}

// The wrappings a patch or a performance is kept in on a computer.
enum class TContainerKind {
  PatchFile,        // .pch2
  PerformanceFile,  // .prf2
  SysEx,            // .syx, a MIDI system-exclusive dump of either
  Program,          // .fxp, a VST program file holding a patch file
  Bank,             // .fxb, a VST bank file holding a performance file
};

// The kind named "pch2", "prf2", "syx", "fxp" or "fxb" (the extension without its dot,
// in any case), or none.
std::optional<TContainerKind> ContainerKindFromName(std::string name);
// The kind that the extension of path names, or none.
std::optional<TContainerKind> ContainerKindFromPath(const std::string& path);
// The kind the bytes look like: a preset file by its magic words, a dump by its first
// byte, else a patch or performance file.
TContainerKind ContainerKindFromContent(const std::vector<uint8_t>& bytes);
// The extension of the kind, without its dot.
const char* ContainerName(TContainerKind kind);

// A patch or performance as read from a container.
struct TLoadedData {
  std::unique_ptr<g2::TG2FileDataStream> Data;  // a TG2FilePatch or a TG2FilePerformance
  std::string ProgramName;                      // the name in a program file's header; else empty
  int64_t UnreadBytes = 0;                      // bytes after the data that the loader did not read

  bool IsPerformance() const { return Data->PatchType() == g2::PERF_DATA; }
};

// Loads the patch or performance that bytes hold in a container of that kind. The
// kind of data decides between patch and performance: a patch or performance file and
// a dump may hold either, a program file must hold a patch and a bank file a
// performance. With g2 (not owned; it must outlive the result) modules are built from
// its definitions. Every container's checksum is verified, also the CRC that a dump
// carries. Raises g2::EG2Error with the library's texts, and std::runtime_error when
// the data is of another kind than its container holds.
TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, TContainerKind kind, g2::TG2File* g2 = nullptr);

// Reads the file at path and loads it as LoadContainer does, in the container its
// extension names or, for another extension, the one its content looks like. Raises the
// errors of ReadInputFile and LoadContainer.
TLoadedData LoadContainerFile(const std::string& path, g2::TG2File* g2 = nullptr);

// Whether a container of that kind can hold the data (a patch file or a program file
// only a patch, a performance file or a bank file only a performance, a dump either).
bool ContainerHolds(TContainerKind kind, const g2::TG2FileDataStream& data);

// The bytes of data in a container of that kind; a program file takes programName as
// its program name. Raises std::runtime_error when the container cannot hold the data
// (ContainerHolds), and the library's errors.
std::vector<uint8_t> SaveContainer(g2::TG2FileDataStream& data, TContainerKind kind, const std::string& programName);

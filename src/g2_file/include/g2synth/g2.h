#pragma once

// The one header a program needs to read and write the G2's patches and performances
// kept on a computer: patch files (.pch2), performance files (.prf2), SysEx dumps
// (.syx), VST program files (.fxp, a patch) and VST bank files (.fxb, a performance).
// It brings the model (patch, performance, slots, modules, cables, parameters), the
// definitions component TG2File and the calls below.
//
//   g2::TLoadedData loaded = g2::LoadContainerFile("bass.pch2");   // any container
//   if (const g2::TG2FilePatch* patch = loaded.Patch()) { ... }
//   g2::SaveContainerFile("bass.syx", *loaded.Data, g2::TContainerKind::SysEx);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <g2synth/ansi_string.h>
#include <g2synth/cable_list.h>
#include <g2synth/file_io.h>
#include <g2synth/g2_exception.h>
#include <g2synth/g2_file.h>
#include <g2synth/g2_file_cable.h>
#include <g2synth/g2_file_connector.h>
#include <g2synth/g2_file_data_stream.h>
#include <g2synth/g2_file_module.h>
#include <g2synth/g2_file_parameter.h>
#include <g2synth/g2_file_patch.h>
#include <g2synth/g2_file_patch_part.h>
#include <g2synth/g2_file_performance.h>
#include <g2synth/g2_file_slot.h>
#include <g2synth/g2_name.h>
#include <g2synth/g2synth_export.h>
#include <g2synth/module_facts.h>
#include <g2synth/module_list.h>
#include <g2synth/param_display.h>

namespace g2 {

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
G2SYNTH_EXPORT std::optional<TContainerKind> ContainerKindFromName(std::string name);
// The kind that the extension of path names, or none.
G2SYNTH_EXPORT std::optional<TContainerKind> ContainerKindFromPath(const std::string& path);
// The kind the bytes look like: a preset file by its magic words, a dump by its first
// byte, else a patch or performance file by the data kind byte after its text header.
G2SYNTH_EXPORT TContainerKind ContainerKindFromContent(const std::vector<uint8_t>& bytes);
// The container of bytes: by content when they start as a container does (magic words,
// a dump's first byte, a file's "Version=" line and a zero byte after it), else hint when there is one, else as
// ContainerKindFromContent says.
G2SYNTH_EXPORT TContainerKind DetectContainer(const std::vector<uint8_t>& bytes, std::optional<TContainerKind> hint);
// The extension of the kind, without its dot.
G2SYNTH_EXPORT const char* ContainerName(TContainerKind kind);

// A patch or performance as read from a container.
struct G2SYNTH_EXPORT TLoadedData {
  std::unique_ptr<TG2FileDataStream> Data;  // a TG2FilePatch or a TG2FilePerformance
  TContainerKind Container = TContainerKind::PatchFile;  // what it was read from
  std::string ProgramName;  // the name in a program file's header; else empty
  // The name of the data: a performance's own name, a program file's program name, else
  // (patch files and dumps carry no name) for LoadContainerFile the file name without
  // its extension, for LoadContainer "".
  std::string Name;
  int64_t UnreadBytes = 0;  // bytes after the data that the loader did not read
  // What the loader noticed and read past, one sentence each: a MacBinary wrapper
  // around the container, an extension that names another kind than the content.
  std::vector<std::string> Warnings;

  bool IsPerformance() const { return Data->PatchType() == PERF_DATA; }
  // The data as a patch, or nullptr for a performance (and the reverse); owned by Data.
  TG2FilePatch* Patch() const;
  TG2FilePerformance* Performance() const;
};

// Loads the patch or performance that bytes hold in a container of that kind. The
// kind of data decides between patch and performance: a patch or performance file and
// a dump may hold either, a program file must hold a patch and a bank file a
// performance. With g2 (not owned; it must outlive the result) modules are built from
// its definitions. Every container's checksum is verified, also the CRC that a dump
// carries. Raises EG2Error with the library's texts ("Crc error.", "The file holds no
// patch." for data of another kind than its container holds, ...), except that bytes
// that start as no container does fail with "not a G2 file" (followed by what they look
// like when that is plain: " (text)", " (an ELF binary)", ...) and a container that ends
// before its data does with "truncated at byte N", N being the size of bytes. A
// container in a MacBinary wrapper (its 128-byte header checked) is read from inside
// it, with a warning. A patch or performance file's Container is that of the data it
// holds.
G2SYNTH_EXPORT TLoadedData LoadContainer(const std::vector<uint8_t>& bytes, TContainerKind kind, TG2File* g2 = nullptr);
// Loads bytes in the container that DetectContainer finds (hint: e.g. from a file name).
G2SYNTH_EXPORT TLoadedData LoadContainer(const std::vector<uint8_t>& bytes,
                                         std::optional<TContainerKind> hint = std::nullopt, TG2File* g2 = nullptr);

// Reads the file at path (ReadInputFile) and loads it in the container its content
// shows, its extension being the hint; an extension that names another container than
// the one read adds a warning. Raises the errors of ReadInputFile and LoadContainer.
G2SYNTH_EXPORT TLoadedData LoadContainerFile(const std::string& path, TG2File* g2 = nullptr);

// Whether a container of that kind can hold the data (a patch file or a program file
// only a patch, a performance file or a bank file only a performance, a dump either).
G2SYNTH_EXPORT bool ContainerHolds(TContainerKind kind, const TG2FileDataStream& data);

// The bytes of data in a container of that kind; a program file takes programName as
// its program name. Raises EG2Error "a patch cannot be saved as a .prf2 file" (and the
// like) when the container cannot hold the data (ContainerHolds), and the library's
// errors.
G2SYNTH_EXPORT std::vector<uint8_t> SaveContainer(TG2FileDataStream& data, TContainerKind kind,
                                                 const std::string& programName = "");

// Saves data in a container of that kind to the file at path atomically
// (WriteFileAtomically): on any error the file is as it was. Raises the errors of
// SaveContainer and WriteFileAtomically.
G2SYNTH_EXPORT void SaveContainerFile(const std::string& path, TG2FileDataStream& data, TContainerKind kind,
                       const std::string& programName = "");

}  // namespace g2

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "chunk_test_util.h"
#include "g2_file.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "module_list.h"

namespace g2 {

// The folder of the definition files written for the tests.
inline std::string DefsDir() { return std::string(G2_TEST_DATA_DIR) + "/defs/"; }

// The module (cable) list chunk of a location: its 2-bit location, then the list.
inline Bytes WriteModuleList(TG2FilePatch& patch, uint8_t location) {
  return ChunkBytes([&](TPatchChunk& c) {
    c.WriteBits(location, 2);
    patch.GetPatchPart(location)->ModuleList().Write(c);
  });
}
inline Bytes WriteCableList(TG2FilePatch& patch, uint8_t location) {
  return ChunkBytes([&](TPatchChunk& c) {
    c.WriteBits(location, 2);
    patch.GetPatchPart(location)->CableList().Write(c);
  });
}

// Reads a module (cable) list chunk into the location its first two bits name.
inline void ReadModuleList(TG2FilePatch& patch, const Bytes& bytes, std::vector<std::string>* log = nullptr) {
  ReadChunkBytes(
      bytes, [&](TPatchChunk& c) { patch.GetPatchPart(static_cast<int>(c.ReadBits(2)))->ModuleList().Read(c); }, log);
}
inline void ReadCableList(TG2FilePatch& patch, const Bytes& bytes) {
  ReadChunkBytes(bytes, [&](TPatchChunk& c) { patch.GetPatchPart(static_cast<int>(c.ReadBits(2)))->CableList().Read(c); });
}

// Creates a module through the patch and appends it to its location's list.
inline TG2FileModule* AddModule(TG2FilePatch& patch, int location, uint8_t index, uint8_t type, uint8_t row = 0,
                                uint8_t col = 0) {
  TModuleList& list = patch.GetPatchPart(location)->ModuleList();
  std::unique_ptr<TG2FileModule> module = patch.CreateModule(static_cast<TLocationType>(location), index, type);
  module->SetRow(row);
  module->SetCol(col);
  return list.Items(list.AddModule(std::move(module)));
}

// A patch whose component has the test definitions loaded.
class TModelTest : public ::testing::Test {
protected:
  TModelTest() {
    g2.LoadModuleDefs(DefsDir());
    patch.SetG2(&g2);
  }
  TG2FilePatchPart& Part(int location) { return *patch.GetPatchPart(location); }

  TG2File g2;
  std::unique_ptr<TG2FilePatch> patchOwner = Construct<TG2FilePatch>();
  TG2FilePatch& patch = *patchOwner;
};

}  // namespace g2

#pragma once

// Whole patches for the tests: written and read as chunk sequences, and built through
// the model's editing operations as the message layer builds them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chunk_test_util.h"
#include "g2_protocol.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "model_fixture.h"

namespace g2 {

// The chunk sequence of patch with aVariationCount variations, followed by the two
// checksum bytes that close it in a file or message.
inline Bytes WritePatch(TG2FilePatch& patch, int aVariationCount = NVARIATIONS) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  patch.Write(chunk, aVariationCount);
  chunk.WriteCrc(stream);
  return stream.Bytes();
}

// Resets patch and reads the chunk sequence of bytes into it, as a loader does.
inline void ReadPatch(TG2FilePatch& patch, const Bytes& bytes) {
  TMemoryStream stream(bytes);
  TPatchChunk chunk(stream);
  patch.Init();
  chunk.ReadChunk();
  patch.Read(chunk);
}

// Hands the single chunk of bytes to the patch's ReadChunk, as the message layer does
// with the chunks of an editing message; returns its answer.
inline bool ReadOneChunk(TG2FilePatch& patch, const Bytes& bytes) {
  TMemoryStream stream(bytes);
  TPatchChunk chunk(stream);
  chunk.ReadChunk();
  return patch.ReadChunk(chunk);
}

// The values chunk of one module: aValues in each of aVariationCount variations.
inline Bytes ModuleValuesChunk(TLocationType aLocation, uint8_t aModuleIndex, const std::vector<uint8_t>& aValues,
                               int aVariationCount = NVARIATIONS) {
  return ChunkBytes(
      [&](TPatchChunk& c) {
        c.WriteBits(aLocation, 2);
        c.WriteBits(1, 8);
        c.WriteBits(static_cast<uint32_t>(aVariationCount), 8);
        c.WriteBits(aModuleIndex, 8);
        c.WriteBits(static_cast<uint32_t>(aValues.size()), 7);
        for (int v = 0; v < aVariationCount; ++v) {
          c.WriteBits(static_cast<uint32_t>(v), 8);
          for (uint8_t value : aValues) c.WriteBits(value, 7);
        }
      },
      C_PARAM_LIST);
}

// Adds a module through the editing operations (which select it) and gives its
// parameters their default values in every variation, as the G2 reports a new module.
inline TG2FileModule* AddModuleWithValues(TG2FilePatch& patch, TLocationType aLocation, uint8_t aIndex,
                                          uint8_t aType, uint8_t aCol = 0, uint8_t aRow = 0) {
  std::unique_ptr<TG2FileModule> created = patch.CreateModule(aLocation, aIndex, aType);
  created->SetCol(aCol);
  created->SetRow(aRow);
  TG2FileModule* module = patch.AddModuleToPatch(aLocation, std::move(created));
  if (module->ParameterCount() > 0) {
    std::vector<uint8_t> defaults;
    for (int i = 0; i < module->ParameterCount(); ++i) defaults.push_back(module->Param(i)->DefaultValue());
    EXPECT_TRUE(ReadOneChunk(patch, ModuleValuesChunk(aLocation, aIndex, defaults)));
  }
  return module;
}

}  // namespace g2

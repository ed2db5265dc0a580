#pragma once

// The frame of every command builder of TG2MessPatch; not part of the layer's public face.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "g2_file.h"
#include "g2_mess_patch.h"
#include "g2_message.h"
#include "patch_chunk.h"

namespace g2 {

// One command being built: starts the command and its undo (CreatePatchMessage); Finish
// hands out the command carrying the undo and dumps it to the log. A build that is left
// without Finish (a builder raised) leaves neither behind.
class TG2MessPatch::TBuild {
public:
  explicit TBuild(TG2MessPatch& aPatch) : FPatch(aPatch), FCommand(aPatch.CreatePatchMessage()) {}
  ~TBuild() { FPatch.FUndoMessage.reset(); }
  TBuild(const TBuild&) = delete;
  TBuild& operator=(const TBuild&) = delete;

  TG2SendMessage& Command() { return *FCommand; }
  TG2SendMessage& Undo() { return *FPatch.FUndoMessage; }
  // The command with its undo; owned by the caller.
  std::unique_ptr<TG2SendMessage> Finish() {
    FCommand->SetUndoMessage(std::move(FPatch.FUndoMessage));
    if (TG2File* g2 = FPatch.G2()) g2->dump_buffer(FCommand->Bytes().data(), FCommand->Bytes().size());
    return std::move(FCommand);
  }

private:
  TG2MessPatch& FPatch;
  std::unique_ptr<TG2SendMessage> FCommand;
};

// Adds the sub-message aBytes to aMessage (in front, for an undo message).
inline void AddSubMessage(TG2SendMessage& aMessage, std::initializer_list<uint8_t> aBytes) {
  TG2Message sub;
  for (uint8_t b : aBytes) sub.WriteMessage(b);
  aMessage.Add(sub);
}

// Adds a chunk written by aWrite with id aId to aMessage, as one sub-message.
inline void AddChunk(TG2SendMessage& aMessage, uint8_t aId, const std::function<void(TPatchChunk&)>& aWrite) {
  TG2Message buffer;
  TPatchChunk chunk(buffer);
  aWrite(chunk);
  chunk.WriteChunk(aId);
  aMessage.Add(buffer);
}

}  // namespace g2

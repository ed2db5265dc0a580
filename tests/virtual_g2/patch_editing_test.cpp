// Editing commands sent to the virtual G2 as raw frames: each is applied to the device's
// patch exactly as the file model applies the same edit, or refused with nothing changed.

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "virtual_g2_fixture.h"

// The expected patches are built with the file model.
#include "g2_file_cable.h"
#include "g2_file_module.h"
#include "g2_file_patch.h"
#include "g2_file_patch_part.h"
#include "g2_file_performance.h"
#include "g2_file_slot.h"
#include "global_knob_list.h"
#include "patch_chunk.h"
#include "stream.h"

namespace g2test {
namespace {

using g2::TG2FilePatch;
using g2::TG2FilePerformance;
using g2::TPatchChunk;

// Variations are numbered 0 to 8, so kVariations itself is the first number that is out of range,
// and the refusal cases use it that way.
constexpr int kVariations = 9;  // what the built-in patches hold
// These are the location numbers as the two-bit fields carry them. PS addresses the patch settings
// and is used for parameter values only; a module command with location 2 is refused.
constexpr uint8_t FX = 0, VA = 1, PS = 2;
// The kind of a connector goes into the top two bits of its byte, so output 1 is 0x41 and input 1
// is 0x01.
constexpr uint8_t kIn = 0, kOut = 1;

// --- Sub-messages, packed as the wire formats give them.

Bytes SetParam(uint8_t loc, uint8_t mod, uint8_t par, uint8_t value, uint8_t var) { return {0x40, loc, mod, par, value, var}; }
// The wire carries the size of the range and a separate sign flag, while the file model takes one
// signed byte. A range of -30 is sent as 30 with flag 1 and given to the model as 256 - 30 = 226;
// the lowest, -128, is 128 with flag 1, or 0x80.
Bytes Morph(uint8_t loc, uint8_t mod, uint8_t par, uint8_t morph, uint8_t value, uint8_t negative, uint8_t var) {
  return {0x43, loc, mod, par, morph, value, negative, var};
}
Bytes Mode(uint8_t loc, uint8_t mod, uint8_t mode, uint8_t value) { return {0x2B, loc, mod, mode, value}; }
// The location comes after the module and parameter here, and in the top two bits: VA gives 0x40.
// SetParam and AssignCC send it first and unshifted.
Bytes AssignKnob(uint8_t loc, uint8_t mod, uint8_t par, uint8_t knob) {
  return {0x25, mod, par, static_cast<uint8_t>(loc << 6), 0x00, knob};
}
Bytes DeassignKnob(uint8_t knob) { return {0x26, 0x00, knob}; }
Bytes KnobPage(uint8_t page) { return {0x2D, page}; }
Bytes AssignCC(uint8_t loc, uint8_t mod, uint8_t par, uint8_t cc) { return {0x22, loc, mod, par, cc}; }
Bytes DeassignCC(uint8_t cc) { return {0x23, cc}; }
// Slot and location share a byte: slot 2 with VA gives 2 << 4 | 1 << 2 = 0x24.
Bytes AssignGlobal(uint8_t slot, uint8_t loc, uint8_t mod, uint8_t par, uint8_t knob) {
  return {0x1C, static_cast<uint8_t>(slot << 4 | loc << 2), mod, par, 0x00, knob};
}
Bytes DeassignGlobal(uint8_t knob) { return {0x1D, 0x00, knob}; }
Bytes GlobalPage(uint8_t page) { return {0x1E, page}; }
Bytes Uprate(uint8_t loc, uint8_t mod, uint8_t value) { return {0x2A, loc, mod, value}; }
Bytes ModuleColor(uint8_t loc, uint8_t mod, uint8_t color) { return {0x31, loc, mod, color}; }
Bytes DeleteModule(uint8_t loc, uint8_t mod) { return {0x32, loc, mod}; }
Bytes Move(uint8_t loc, uint8_t mod, uint8_t col, uint8_t row) { return {0x34, loc, mod, col, row}; }
// The zero byte ends only names shorter than 16 characters: "Tone1" takes 6 bytes, and a name of
// exactly 16 takes 16 with no terminator. Longer names are not cut here, so callers must stay
// within 16.
Bytes Name(const std::string& name) {
  Bytes bytes(name.begin(), name.end());
  if (name.size() < 16) bytes.push_back(0x00);
  return bytes;
}
Bytes ModuleLabel(uint8_t loc, uint8_t mod, const std::string& name) { return Cat({0x33, loc, mod}, Name(name)); }
// One label entry: kind 1, entry length 8, the parameter and its label in 7 bytes.
Bytes LabelEntry(uint8_t par, const std::string& text) {
  // The length 8 counts the parameter byte and the seven text bytes. "Gain" is padded with three
  // zeros, and text past seven characters is dropped.
  Bytes entry{0x01, 0x08, par};
  for (size_t i = 0; i < 7; ++i) entry.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0x00);
  return entry;
}
// The 10 is the size of the one entry that follows: its kind and length bytes plus the 8 bytes
// counted by that length.
Bytes ParamLabel(uint8_t loc, uint8_t mod, uint8_t par, const std::string& text) {
  return Cat({0x42, loc, mod, 10}, LabelEntry(par, text));
}
// Location and colour share a byte: VA with colour 1 gives 0x10 | 0x08 | 0x01 = 0x19. The target
// connector is sent without a kind, which makes it an input, so the refusal case that ends at an
// output has to spell out its bytes.
Bytes AddCable(uint8_t loc, uint8_t color, uint8_t from, uint8_t fromKind, uint8_t fromConn, uint8_t to, uint8_t toConn) {
  return {0x50, static_cast<uint8_t>(0x10 | loc << 3 | color), from, static_cast<uint8_t>(fromKind << 6 | fromConn), to, toConn};
}
// Both ends carry their kind, since a cable may be named from either end. No colour is sent: the
// ends alone identify the cable.
Bytes DeleteCable(uint8_t loc, uint8_t from, uint8_t fromKind, uint8_t fromConn, uint8_t to, uint8_t toKind, uint8_t toConn) {
  return {0x51, static_cast<uint8_t>(0x02 | loc), from, static_cast<uint8_t>(fromKind << 6 | fromConn), to,
          static_cast<uint8_t>(toKind << 6 | toConn)};
}
// Location and colour are packed as in AddCable but without the 0x10 bit, so VA with colour 3 is
// 0x0B.
Bytes CableColor(uint8_t loc, uint8_t color, uint8_t from, uint8_t fromKind, uint8_t fromConn, uint8_t to, uint8_t toConn) {
  return {0x54, static_cast<uint8_t>(loc * 8 + color), from, static_cast<uint8_t>(fromKind * 64 + fromConn), to, toConn};
}
// No count precedes the modes, so the receiver must know from the type how many there are to find
// where the name starts. The caller has to pass exactly as many as the type has.
Bytes AddModule(uint8_t type, uint8_t loc, uint8_t mod, uint8_t col, uint8_t row, uint8_t led, const Bytes& modes,
                const std::string& name) {
  return Cat(Cat({0x30, type, loc, mod, col, row, 0x00, 0x00, led}, modes), Name(name));
}

// A chunk written with the file model's chunk writer.
Bytes Chunk(uint8_t id, const std::function<void(TPatchChunk&)>& write) {
  // The content is written first and WriteChunk() then puts it out behind its header: the id and a
  // two-byte length, high byte first. Code that steps over a chunk therefore skips 3 bytes plus
  // that length.
  g2::TMemoryStream stream;
  TPatchChunk chunk(stream);
  write(chunk);
  chunk.WriteChunk(id);
  return stream.Bytes();
}

// The module-creation chunks for new modules of one location: no cables but those given
// (colour, from, from connector, link, to, to connector), one value set per module
// (index, values in 10 variations), label records, names.
struct TNewModules {
  // Values holds the values of variation 0; Chunks() derives the other variations from it.
  struct TSet {
    uint8_t Module;
    Bytes Values;
  };
  struct TCable {
    // The order matters, as the cables are brace-initialized: {2, 6, 0, 1, 7, 2} is colour 2 from
    // connector 0 of module 6, link 1, to connector 2 of module 7.
    uint8_t Color, From, FromConn, Link, To, ToConn;
  };
  uint8_t Location = VA;
  std::vector<TCable> Cables;
  std::vector<TSet> Sets;
  std::vector<std::pair<uint8_t, Bytes>> LabelRecords;  // module, its entries
  std::vector<std::pair<uint8_t, std::string>> Names;

  // All four chunks are written even when their lists are empty, each with a count of zero. Their
  // order is cables, values, labels, names, and the case with a second value set relies on the
  // values being the second chunk.
  Bytes Chunks() const {
    const Bytes cables = Chunk(0x52, [&](TPatchChunk& c) {
      c.WriteBits(Location, 2);
      c.WriteBits(0, 12);
      c.WriteBits(static_cast<uint32_t>(Cables.size()), 10);
      for (const TCable& k : Cables) {
        c.WriteBits(k.Color, 3);
        c.WriteBits(k.From, 8);
        c.WriteBits(k.FromConn, 6);
        c.WriteBits(k.Link, 1);
        c.WriteBits(k.To, 8);
        c.WriteBits(k.ToConn, 6);
      }
    });
    const Bytes values = Chunk(0x4D, [&](TPatchChunk& c) {
      c.WriteBits(Location, 2);
      c.WriteBits(static_cast<uint32_t>(Sets.size()), 8);
      // Ten variations are sent although the patches are written with nine. The loop below must
      // match this count.
      c.WriteBits(10, 8);
      for (const TSet& set : Sets) {
        c.WriteBits(set.Module, 8);
        c.WriteBits(static_cast<uint32_t>(set.Values.size()), 7);
        for (uint8_t v = 0; v < 10; ++v) {
          c.WriteBits(v, 8);
          // Adding the variation number makes the variations differ, so a mix-up between them
          // shows: 64 becomes 67 in variation 3. The remainder keeps the result within the field's
          // 7 bits.
          for (uint8_t value : set.Values) c.WriteBits(static_cast<uint8_t>((value + v) % 128), 7);
        }
      }
    });
    const Bytes labels = Chunk(0x5B, [&](TPatchChunk& c) {
      c.WriteBits(Location, 2);
      c.WriteBits(static_cast<uint32_t>(LabelRecords.size()), 8);
      for (const auto& [module, entries] : LabelRecords) {
        c.WriteBits(module, 8);
        // This is the length of the entries in bytes, not their number: one LabelEntry() counts as
        // 10.
        c.WriteBits(static_cast<uint32_t>(entries.size()), 8);
        for (uint8_t b : entries) c.WriteBits(b, 8);
      }
    });
    const Bytes names = Chunk(0x5A, [&](TPatchChunk& c) {
      c.WriteBits(Location, 2);
      c.WriteBits(0, 6);
      c.WriteBits(static_cast<uint32_t>(Names.size()), 8);
      for (const auto& [module, name] : Names) {
        c.WriteBits(module, 8);
        c.WriteName(name);
      }
    });
    return Cat(Cat(Cat(cables, values), labels), names);
  }
};

// The module list chunk of one location holding the given modules (type, index, column,
// row, LED flag, modes; colour, uprate and the unknown field 0), as a patch file has it.
Bytes ModuleListChunk(uint8_t loc, const std::vector<std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, Bytes>>& modules) {
  return Chunk(0x4A, [&](TPatchChunk& c) {
    c.WriteBits(loc, 2);
    c.WriteBits(static_cast<uint32_t>(modules.size()), 8);
    for (const auto& [type, mod, col, row, led, modes] : modules) {
      c.WriteBits(type, 8);
      c.WriteBits(mod, 8);
      c.WriteBits(col, 7);
      c.WriteBits(row, 7);
      c.WriteBits(0, 8);
      c.WriteBits(0, 1);
      c.WriteBits(led, 1);
      c.WriteBits(0, 6);
      // Here the number of modes is written out, in 4 bits, unlike in the AddModule sub-message
      // for the same module.
      c.WriteBits(static_cast<uint32_t>(modes.size()), 4);
      for (uint8_t mode : modes) c.WriteBits(mode, 6);
    }
  });
}

// A performance of the file model read from the device's dump.
class TModel {
public:
  // The first chunk has to be in hand before Read() is called, which goes on from there. The
  // argument must begin with a whole chunk, as the device's performance dump does.
  explicit TModel(const Bytes& chunks) : Performance(g2::Construct<TG2FilePerformance>()) {
    g2::TMemoryStream data(chunks);
    TPatchChunk chunk(data);
    chunk.ReadChunk();
    Performance->Read(chunk);
  }
  // The file model does not unlink global knobs from the patch-settings parameters it frees.
  ~TModel() {
    // The destructor body runs before the Performance member is destroyed, so the links are cut
    // while the parameters they point to still exist.
    for (int i = 0; i < Performance->GlobalKnobList().Count(); ++i)
      Performance->GlobalKnobList().GetGlobalKnob(i).SetParameter(nullptr);
  }
  // The reference points into Performance and is valid only as long as this model lives; edits
  // made through it show up in Chunks().
  TG2FilePatch& Patch(uint8_t slot) { return *Performance->GetSlot(slot).Patch(); }
  // Reads chunks (a sequence of whole chunks) into the patch as a patch's chunks.
  void ReadChunks(uint8_t slot, const Bytes& chunks) {
    // ASSERT_TRUE returns from this function alone, which must therefore be void. A chunk that is
    // refused marks the test as failed, and the chunks after it are not read.
    g2::TMemoryStream data(chunks);
    TPatchChunk chunk(data);
    while (!chunk.AtEnd()) {
      chunk.ReadChunk();
      ASSERT_TRUE(Patch(slot).ReadChunk(chunk));
    }
  }
  // The settings go first and the patches after them, the order of the device's dump, so the
  // result can be compared with State() byte for byte.
  Bytes Chunks() {
    g2::TMemoryStream stream;
    TPatchChunk chunk(stream);
    Performance->WriteSettings(chunk);
    Performance->Write(chunk, kVariations);
    return stream.Bytes();
  }
  std::unique_ptr<TG2FilePerformance> Performance;
};

// Connectors are ignored: with two cables between the same modules the first in the list is
// returned. Without a match the result is null, so callers name a pair that is known to be
// connected.
g2::TG2FileCable* CableOf(TG2FilePatch& patch, uint8_t loc, uint8_t from, uint8_t to) {
  const g2::TCableList& cables = patch.GetCableList(loc);
  for (int i = 0; i < cables.Count(); ++i)
    if (cables.Items(i)->ModuleFrom() == from && cables.Items(i)->ModuleTo() == to) return cables.Items(i);
  return nullptr;
}

// Edit() wraps sub-messages into one command for a slot, and Ok() and Refused() build the exact
// answer to expect, so a test compares whole messages. State() gives the contents of all slots,
// which shows whether a command changed anything beyond its answer.
class VirtualG2Editing : public VirtualG2 {
protected:
  // The slot number is added to 0x28, so slot B is 0x29, and its answer comes with 0x08 + 1 =
  // 0x09. V[slot] is sent along and comes back in the answer.
  TReceived Edit(uint8_t slot, const Bytes& subMessages) {
    return Request(Cat({0x01, static_cast<uint8_t>(0x28 + slot), V[slot]}, subMessages));
  }
  Bytes Ok(uint8_t slot) const { return {0x01, static_cast<uint8_t>(0x08 + slot), V[slot], 0x7F}; }
  Bytes Refused(uint8_t slot, uint8_t code) const { return {0x01, static_cast<uint8_t>(0x08 + slot), V[slot], 0x7E, code}; }
  // The 9 goes with kVariations, the count with which TModel::Chunks() writes. If they differed,
  // equal patches would compare as unequal.
  static Bytes State() { return Dump("performance 9"); }
};

// What a user does, the command the host sends for it, and the same edit made on the
// file model. The built-in slot A "Deep Bass" holds in VA the types 12, 4, 4, 7, 20 at
// indices 1-5 (cables 1>2, 2>3, 3>4, 4>5; knob 0, controller 21, global knob 0 and a
// morph on 1's parameter 0) and in FX 4, 31, 20 (cable 1>2).
struct TEditCase {
  const char* What;
  uint8_t Slot;
  // Only the sub-messages: Edit() puts the header for the slot in front.
  Bytes Command;
  std::function<void(TModel&)> Expected;
};

TEST_F(VirtualG2Editing, EachEditChangesThePatchAsTheFileModelDoes) {
  // This model serves only to produce the description and notes chunks. They are kept as bytes,
  // and the cases repeat the same edit on their own models.
  TModel fresh(State());
  TG2FilePatch& a = fresh.Patch(0);
  a.PatchDescription().SetVoiceCount(9);
  const Bytes description = Chunk(0x21, [&](TPatchChunk& c) { a.PatchDescription().Write(c); });
  a.PatchNotes().SetText("Notes of\r\nthe user.\r\n");
  const Bytes notes = Chunk(0x6F, [&](TPatchChunk& c) { a.PatchNotes().Write(c); });

  TNewModules one;
  // Index 6 is the first one free in VA of slot A, whose modules are 1 to 5. The pasted pair takes
  // 6 and 7.
  one.Sets = {{6, {64, 100, 1}}};
  one.Names = {{6, "Tone1"}};
  TNewModules two;
  two.Cables = {{2, 6, 0, 1, 7, 2}};
  two.Sets = {{6, {21}}, {7, {64, 100, 1}}};
  two.LabelRecords = {{6, LabelEntry(0, "Depth")}};
  two.Names = {{6, "Ctl2"}, {7, "Tone3"}};
  // The value chunk alone, as the undo of a delete sends it after the module's labels.
  const Bytes valuesOnly = Chunk(0x4D, [](TPatchChunk& c) {
    c.WriteBits(VA, 2);
    c.WriteBits(1, 8);
    c.WriteBits(10, 8);
    c.WriteBits(6, 8);
    c.WriteBits(3, 7);
    for (uint8_t v = 0; v < 10; ++v) {
      c.WriteBits(v, 8);
      // The largest value is 30 + 9 = 39, so no remainder is needed to stay within 7 bits.
      for (uint8_t value : {10, 20, 30}) c.WriteBits(static_cast<uint8_t>(value + v), 7);
    }
  });

  // Arguments are not in the same order on both sides: SetParam takes the value before the
  // variation, SetParamInPatch the variation before the value. In the first case 77 is the value
  // and 3 the variation.
  const TEditCase cases[] = {
      {"turns a module value in variation 3", 0, SetParam(VA, 2, 1, 77, 3),
       [](TModel& m) { m.Patch(0).SetParamInPatch(g2::ltVA, 2, 1, 3, 77); }},
      {"turns the patch volume", 0, SetParam(PS, 2, 0, 5, 0),
       [](TModel& m) { m.Patch(0).SetParamInPatch(g2::ltPatch, 2, 0, 0, 5); }},
      {"sets a positive morph range", 0, Morph(VA, 2, 0, 3, 40, 0, 2),
       [](TModel& m) { m.Patch(0).SetMorphValue(g2::ltVA, 2, 0, 3, 40, 2); }},
      {"sets a negative morph range", 0, Morph(VA, 2, 0, 4, 30, 1, 2),
       [](TModel& m) { m.Patch(0).SetMorphValue(g2::ltVA, 2, 0, 4, 226, 2); }},
      {"sets the lowest morph range", 0, Morph(VA, 2, 0, 4, 128, 1, 2),
       [](TModel& m) { m.Patch(0).SetMorphValue(g2::ltVA, 2, 0, 4, 0x80, 2); }},
      {"clears a morph range", 0, Morph(VA, 1, 0, 1, 0, 0, 0),
       [](TModel& m) { m.Patch(0).SetMorphValue(g2::ltVA, 1, 0, 1, 0, 0); }},
      {"switches a mode", 0, Mode(VA, 1, 1, 3), [](TModel& m) { m.Patch(0).SetModeValue(g2::ltVA, 1, 1, 3); }},
      {"assigns knob 13 and shows its page", 0, Cat(AssignKnob(VA, 3, 2, 13), KnobPage(1)),
       [](TModel& m) { m.Patch(0).AssignKnobInPatch(13, g2::ltVA, 3, 2); }},
      {"frees knob 0", 0, DeassignKnob(0), [](TModel& m) { m.Patch(0).DeassignKnobInPatch(0); }},
      {"assigns controller 64", 0, AssignCC(VA, 2, 0, 64),
       [](TModel& m) { m.Patch(0).AssignMidiCCInPatchX(64, g2::ltVA, 2, 0); }},
      {"removes controller 7", 0, DeassignCC(7), [](TModel& m) { m.Patch(0).DeassignMidiCCInPatchX(7); }},
      {"assigns a global knob to slot C's parameter", 0, Cat(AssignGlobal(2, VA, 1, 2, 50), GlobalPage(6)),
       [](TModel& m) { m.Performance->AssignGlobalKnobInPerf(50, 2, g2::ltVA, 1, 2); }},
      {"frees global knob 0", 0, DeassignGlobal(0), [](TModel& m) { m.Performance->DeassignGlobalKnobInPerf(0); }},
      {"labels a parameter", 0, ParamLabel(VA, 2, 1, "Gain"),
       [](TModel& m) { m.Patch(0).SetParameterLabel(g2::ltVA, 2, 1, 0, "Gain"); }},
      {"renames a module", 0, ModuleLabel(VA, 3, "Second Osc"),
       [](TModel& m) { m.Patch(0).SetModuleLabel(g2::ltVA, 3, "Second Osc"); }},
      {"changes the description", 0, description,
       [](TModel& m) { m.Patch(0).PatchDescription().SetVoiceCount(9); }},
      {"writes notes", 0, notes, [](TModel& m) { m.Patch(0).PatchNotes().SetText("Notes of\r\nthe user.\r\n"); }},
      {"adds a cable; the uprate and a cable colour follow", 0,
       Cat(Cat(AddCable(VA, 1, 1, kOut, 1, 4, 1), Uprate(VA, 4, 1)), CableColor(VA, 3, 4, kOut, 0, 5, 1)),
       [](TModel& m) {
         TG2FilePatch& p = m.Patch(0);
         p.AddCableToPatch(g2::ltVA, p.CreateCable(g2::ltVA, 1, 1, 1, 1, 4, 1));
         // The command states the new uprate and colour itself, so the expected model is given
         // both by hand; neither side is expected to derive them from the cable.
         p.GetModule(VA, 4)->SetUprate(1);
         CableOf(p, VA, 4, 5)->SetCableColor(3);
       }},
      {"deletes a cable named from its input end", 0, DeleteCable(VA, 2, kIn, 0, 1, kOut, 0),
       [](TModel& m) { m.Patch(0).DeleteCableFromPatch(g2::ltVA, CableOf(m.Patch(0), VA, 1, 2)); }},
      {"recolours and moves a module", 0, Cat(ModuleColor(VA, 2, 7), Move(VA, 2, 1, 9)),
       [](TModel& m) {
         g2::TG2FileModule* module = m.Patch(0).GetModule(VA, 2);
         module->SetModuleColor(7);
         module->SetCol(1);
         module->SetRow(9);
       }},
      {"adds a module (a name of 16 characters, no zero byte) with its creation chunks", 0,
       Cat(AddModule(4, VA, 6, 2, 12, 0, {2}, "Tone generator 1"), one.Chunks()),
       [&](TModel& m) { m.ReadChunks(0, Cat(ModuleListChunk(VA, {{4, 6, 2, 12, 0, {2}}}), one.Chunks())); }},
      {"pastes two modules with their cable, values and labels", 0,
       Cat(Cat(AddModule(12, VA, 6, 0, 20, 0, {1, 1}, "Ctl2"), AddModule(4, VA, 7, 1, 20, 0, {0}, "Tone3")),
           two.Chunks()),
       [&](TModel& m) {
         // The model has no counterpart to the add sub-message, so it reads a module list chunk
         // first. The modules must exist before the chunks with their cable, values and labels
         // refer to them.
         m.ReadChunks(0, Cat(ModuleListChunk(VA, {{12, 6, 0, 20, 0, {1, 1}}, {4, 7, 1, 20, 0, {0}}}), two.Chunks()));
       }},
      {"re-creates a module as an undone delete does: name and labels before values", 0,
       Cat(Cat(Cat(AddModule(4, VA, 6, 1, 30, 0, {1}, "Tone9"), ModuleLabel(VA, 6, "Tone9")),
               Cat(ParamLabel(VA, 6, 1, "Gain"), valuesOnly)),
           Cat(Cat(Morph(VA, 6, 0, 2, 12, 1, 4), AssignKnob(VA, 6, 0, 40)), AddCable(VA, 0, 6, kOut, 0, 5, 0))),
       [&](TModel& m) {
         TG2FilePatch& p = m.Patch(0);
         m.ReadChunks(0, ModuleListChunk(VA, {{4, 6, 1, 30, 0, {1}}}));
         p.SetModuleLabel(g2::ltVA, 6, "Tone9");
         p.SetParameterLabel(g2::ltVA, 6, 1, 0, "Gain");
         m.ReadChunks(0, valuesOnly);
         // The command sends the range as 12 with the negative flag, which is 256 - 12 = 244 for
         // the model.
         p.SetMorphValue(g2::ltVA, 6, 0, 2, 244, 4);
         p.AssignKnobInPatch(40, g2::ltVA, 6, 0);
         p.AddCableToPatch(g2::ltVA, p.CreateCable(g2::ltVA, 0, 6, 0, 1, 5, 0));
       }},
      {"deletes a module with its knob, controller, global knob and morph, after its cable", 0,
       Cat(DeleteCable(VA, 1, kOut, 0, 2, kIn, 0), DeleteModule(VA, 1)),
       [](TModel& m) {
         TG2FilePatch& p = m.Patch(0);
         // The cable goes first, because a module that still has a cable cannot be deleted; that
         // refusal is a case of its own further down. The assignments to the module's parameter
         // are named on neither side and have to go with the module.
         p.DeleteCableFromPatch(g2::ltVA, CableOf(p, VA, 1, 2));
         p.DeleteModuleFromPatch(g2::ltVA, p.GetModule(VA, 1));
       }},
      {"recolours a module of slot D", 3, ModuleColor(VA, 1, 3),
       [](TModel& m) { m.Patch(3).GetModule(VA, 1)->SetModuleColor(3); }},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case needs the built-in patches back: three of them add a module at index 6, which is
    // refused while the index is taken.
    Reopen();
    TModel expected(State());
    c.Expected(expected);
    const Bytes before = State();
    EXPECT_EQ(Edit(c.Slot, c.Command).Message, Ok(c.Slot));
    const Bytes after = State();
    // Without this check, a case whose edit changes nothing on either side would pass.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, expected.Chunks());
  }
}

TEST_F(VirtualG2Editing, TheKnobPageShowsInTheNextPatchAnswer) {
  ASSERT_EQ(Edit(1, KnobPage(4)).Message, Ok(1));
  const Bytes answer = Request({0x01, 0x29, V[1], 0x3C}).Message;
  const Bytes chunks = Dump("patch 1");
  // The answer has 3 bytes in front, then the description chunk with a 3-byte header and the body
  // length read from the dump. The page sub-message follows directly after that.
  const size_t afterDescription = 3 + 3 + static_cast<size_t>(chunks[1] << 8 | chunks[2]);
  ASSERT_GT(answer.size(), afterDescription + 2);
  EXPECT_EQ(Bytes(answer.begin() + afterDescription, answer.begin() + afterDescription + 2), (Bytes{0x2D, 0x04}));
}

// A command with one sub-message the device cannot apply, after good ones: refused, and
// neither the patches, the global knobs nor the knob page changed.
TEST_F(VirtualG2Editing, ACommandWithOneBadSubMessageChangesNothing) {
  // Slot B "Warm Pad" holds in VA the types 4, 4, 4, 12, 20, 31 at indices 1-6 (cables
  // 1>2, 2>3, 3>4, 4>5) and in FX one module of type 20.
  TNewModules chunks;
  // Slot B already uses indices 1 to 6, so the module added in these cases is 7.
  chunks.Sets = {{7, {64, 100, 1}}};
  Bytes cutChunk = Chunk(0x21, [](TPatchChunk& c) { c.WriteBits(0, 8); });
  // Byte 2 is the low byte of the length, so the header now promises 64 bytes while only one
  // follows.
  cutChunk[2] = 0x40;  // a body longer than the command
  const struct {
    const char* What;
    Bytes Command;
    // In these cases 0x02 answers an unknown sub-command, 0x03 a sub-message whose fields do not
    // fit the patch or the format, and 0x04 a chunk that cannot be applied.
    uint8_t Code;
  } cases[] = {
      {"a colour for a module past the list", Cat(Cat(ModuleColor(VA, 2, 5), Move(VA, 2, 0, 30)), ModuleColor(VA, 9, 5)), 0x03},
      {"a value in a variation the patch lacks",
       Cat(Cat(AssignGlobal(1, VA, 1, 0, 60), KnobPage(3)), SetParam(VA, 2, 0, 10, kVariations)), 0x03},
      {"a cable to an input the module lacks",
       Cat(Cat(AddModule(4, VA, 7, 2, 12, 0, {2}, "Tone1"), chunks.Chunks()), AddCable(VA, 0, 7, kOut, 0, 5, 2)), 0x03},
      {"a module deleted twice", Cat(Cat(ModuleColor(FX, 1, 2), DeleteModule(FX, 1)), DeleteModule(FX, 1)), 0x03},
      {"a module deleted with a cable on it", Cat(DeassignKnob(0), DeleteModule(VA, 1)), 0x03},
      {"a chunk cut short", Cat(ModuleLabel(VA, 1, "Gone"), cutChunk), 0x04},
      {"a sub-command that is no edit", Cat(AssignKnob(VA, 2, 0, 30), {0x77, 0x00}), 0x02},
      {"a second value set for a module", Cat(ModuleColor(VA, 1, 5), [] {
         TNewModules again;
         again.Sets = {{2, {1, 2, 3}}};
         const Bytes all = again.Chunks();
         // Each size is the 3-byte header plus the length in it. Skipping the first chunk and
         // copying the second leaves the values chunk alone, for module 2, which already has its
         // values.
         const size_t cables = 3 + static_cast<size_t>(all[1] << 8 | all[2]);
         const size_t values = 3 + static_cast<size_t>(all[cables + 1] << 8 | all[cables + 2]);
         return Bytes(all.begin() + static_cast<std::ptrdiff_t>(cables), all.begin() + static_cast<std::ptrdiff_t>(cables + values));
       }()),
       0x04},
  };
  // This answer includes the knob page, so comparing it at the end also covers the case that sends
  // KnobPage(3) before its bad sub-message.
  const Bytes patchB = Request({0x01, 0x29, V[1], 0x3C}).Message;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The device is not reopened between cases. Since each one must leave it untouched, all of
    // them run against the same patches.
    const Bytes before = State();
    EXPECT_EQ(Edit(1, c.Command).Message, Refused(1, c.Code));
    EXPECT_EQ(State(), before);
  }
  EXPECT_EQ(Request({0x01, 0x29, V[1], 0x3C}).Message, patchB);  // the knob page too
}

// Commands that break the wire format are refused; the device stays up and unchanged.
TEST_F(VirtualG2Editing, MalformedCommandsAreRefused) {
  const struct {
    const char* What;
    Bytes Command;
    uint8_t Code;
  } cases[] = {
      {"empty", {}, 0x03},
      {"short", {0x31, 0x01}, 0x03},
      {"a cable cut short", {0x50, 0x18, 0x01}, 0x03},
      {"a module without its name", {0x30, 0x04, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 'A'}, 0x03},
      {"location 2 for a module", ModuleColor(2, 1, 3), 0x03},
      {"location 3 for a value", SetParam(3, 1, 0, 3, 0), 0x03},
      {"a module index past the list", Move(VA, 0xC8, 0, 0), 0x03},
      {"a parameter past the module's", SetParam(VA, 1, 1, 3, 0), 0x03},
      {"a value above 127", SetParam(VA, 2, 0, 0x80, 0), 0x03},
      {"a negative flag of 2", Morph(VA, 2, 0, 0, 3, 2, 0), 0x03},
      {"morph 8", Morph(VA, 2, 0, 8, 3, 0, 0), 0x03},
      {"a positive morph range of 128", Morph(VA, 2, 0, 0, 128, 0, 0), 0x03},
      {"a negative morph range of 0", Morph(VA, 2, 0, 0, 0, 1, 0), 0x03},
      {"knob 120", AssignKnob(VA, 2, 0, 120), 0x03},
      {"slot 4 of a global knob", AssignGlobal(4, VA, 1, 0, 1), 0x03},
      {"mode 2 of a one-mode module", Mode(VA, 2, 1, 0), 0x03},
      {"an unknown module type", AddModule(99, VA, 6, 0, 0, 0, {}, "X"), 0x03},
      {"a module index that is taken", AddModule(4, VA, 3, 0, 0, 0, {2}, "Tone9"), 0x03},
      {"module index 0", AddModule(4, VA, 0, 0, 0, 0, {2}, "Tone9"), 0x03},
      {"a cable that is there", AddCable(VA, 0, 1, kOut, 0, 2, 0), 0x03},
      {"a cable ending at an output", {0x50, 0x18, 0x01, 0x40, 0x02, 0x40}, 0x03},
      {"a cable that is not there", DeleteCable(VA, 1, kOut, 0, 3, kIn, 0), 0x03},
      {"a label record longer than the command", {0x42, 0x01, 0x02, 0x0A, 0x01, 0x08, 0x00}, 0x03},
      {"a value chunk of location 3", Chunk(0x4D, [](TPatchChunk& c) { c.WriteBits(3, 2); c.WriteBits(0, 16); }), 0x04},
      {"an empty cable chunk", Chunk(0x52, [](TPatchChunk&) {}), 0x04},
  };
  // One snapshot is enough for all the cases: a change left by any of them would still show in the
  // comparison after the loop.
  const Bytes before = State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Edit(0, c.Command).Message, Refused(0, c.Code));
  }
  EXPECT_EQ(State(), before);
  // A parameter command (no answer) that cannot be applied is a violation and changes nothing.
  Write(Frame({0x01, 0x38, V[0], 0x40, 0x01, 0x02, 0x00, 0x40, kVariations}));
  // The parameter command gets no answer, so this query is sent after it: its reply must be the
  // next message, and the checks below run once the device has got past the command.
  EXPECT_EQ(Request({0x01, 0x2C, 0x41, 0x81}).Message, (Bytes{0x01, 0x0C, Pv, 0x80}));
  // Exactly one: the refused edits above count as errors answered, not as violations.
  EXPECT_EQ(Stat("violations"), 1);
  EXPECT_EQ(State(), before);
}

TEST_F(VirtualG2Editing, ModulesComeFromTheDefinitionsWhenGiven) {
  setenv("G2_VIRTUAL_DEFS", G2_TEST_DATA_DIR "/defs", 1);
  Reopen();
  // The variable is needed only while the device opens, and is removed at once so that later tests
  // do not inherit it.
  unsetenv("G2_VIRTUAL_DEFS");
  TNewModules one;
  // Type 12 takes one value here. The set with two values below is refused for that reason, and
  // the module sent in the same command is not added either.
  one.Sets = {{6, {21}}};
  EXPECT_EQ(Edit(0, Cat(AddModule(12, VA, 6, 0, 20, 0, {1, 1}, "Ctl2"), one.Chunks())).Message, Ok(0));
  // A value set that does not match the definition's parameters is refused.
  TNewModules wrong;
  wrong.Sets = {{7, {1, 2}}};
  EXPECT_EQ(Edit(0, Cat(AddModule(12, VA, 7, 0, 24, 0, {1, 1}, "Ctl3"), wrong.Chunks())).Message, Refused(0, 0x04));
  // A cable to the new module's second output.
  EXPECT_EQ(Edit(0, AddCable(VA, 0, 6, kOut, 1, 5, 0)).Message, Ok(0));
  // Outputs count from 0: output 1, the second, was accepted just above, and output 2 is past the
  // last.
  EXPECT_EQ(Edit(0, AddCable(VA, 0, 6, kOut, 2, 5, 1)).Message, Refused(0, 0x03));
}

// Random commands built of editing sub-commands and random fields: each is answered with
// R_OK or R_ERROR, and the patch still writes.
TEST_F(VirtualG2Editing, RandomCommandsAreAnsweredAndLeaveAWritablePatch) {
  // The list mixes the edit sub-commands with chunk ids, so random bytes also reach the chunk
  // reader, mostly with lengths that do not fit.
  const uint8_t subs[] = {0x40, 0x43, 0x2B, 0x25, 0x26, 0x2D, 0x22, 0x23, 0x1C, 0x1D, 0x1E, 0x2A, 0x30, 0x31, 0x32,
                          0x33, 0x34, 0x42, 0x50, 0x51, 0x54, 0x21, 0x4A, 0x4D, 0x52, 0x5A, 0x5B, 0x60, 0x62, 0x65,
                          0x69, 0x6F};
  // The fixed seed makes every run send the same commands, so a failure can be repeated.
  std::mt19937 random(20261214);
  int applied = 0;
  // The device is not reopened in this loop, so accepted edits pile up and later commands meet
  // patches that have already been changed.
  for (int i = 0; i < 1500; ++i) {
    Bytes command;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int s = 0; s < count; ++s) {
      command.push_back(subs[random() % std::size(subs)]);
      const size_t fields = random() % 12;
      // Small numbers hit modules, parameters and locations that exist.
      for (size_t f = 0; f < fields; ++f) command.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 8));
    }
    const uint8_t slot = static_cast<uint8_t>(random() % 4);
    const Bytes answer = Edit(slot, command).Message;
    // The length is checked first because the next check takes four bytes from the answer. The
    // command is printed on failure, since it cannot be read from the source.
    ASSERT_GE(answer.size(), 4u) << ::testing::PrintToString(command);
    ASSERT_TRUE(answer == Ok(slot) || (answer.size() == 5 && Bytes(answer.begin(), answer.begin() + 4) ==
                                                                 Bytes{0x01, static_cast<uint8_t>(0x08 + slot), V[slot], 0x7E}))
        << ::testing::PrintToString(command);
    applied += answer == Ok(slot);
  }
  // If every command were refused, the checks below would only look at the built-in patches.
  EXPECT_GT(applied, 0);
  const Bytes state = State();
  ASSERT_FALSE(state.empty());
  TModel model(state);
  // The file model must read the edited state and write it back byte for byte, which fails if an
  // accepted command left something the model cannot represent.
  EXPECT_EQ(model.Chunks(), state);
}

}  // namespace
}  // namespace g2test

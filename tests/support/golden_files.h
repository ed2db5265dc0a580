#pragma once

// Patch, performance, dump and preset files assembled field by field from the byte
// layouts of the chunks and the containers, without the library's writers. The fields
// that the G2's own files fill with values of their own (kept fields) hold non-zero
// values. Needs no test framework.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crc_g2.h"
#include "g2_file_data_stream.h"

namespace g2 {
namespace golden {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fields packed most significant bit first, independent of the library's bit writer.
class TBits {
public:
  TBits& operator()(uint32_t aValue, int aBits) {
    for (int i = aBits - 1; i >= 0; --i) {
      if (FBitCount % 8 == 0) FBytes.push_back(0);
      if ((aValue >> i) & 1) FBytes.back() |= static_cast<uint8_t>(0x80 >> (FBitCount % 8));
      ++FBitCount;
    }
    return *this;
  }
  TBits& Text(const std::string& aText, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i) (*this)(i < aText.size() ? static_cast<uint8_t>(aText[i]) : 0, 8);
    return *this;
  }
  // Fills the free bits of the last byte with the low bits of aValue: the padding that
  // the G2's own files do not always leave zero.
  TBits& Pad(uint32_t aValue) {
    const int free = (8 - FBitCount % 8) % 8;
    if (free > 0) (*this)(aValue & ((1u << free) - 1), free);
    return *this;
  }
  const Bytes& Data() const { return FBytes; }

private:
  Bytes FBytes;
  int FBitCount = 0;
};

// The G2's CRC worked bit by bit, apart from the library's: polynomial 0x1021, start 0,
// most significant bit first.
inline uint16_t BitwiseCrc(const Bytes& aBytes) {
  uint16_t crc = 0;
  for (uint8_t b : aBytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// aMessage followed by its CRC, high byte first.
inline Bytes AndCrc(const Bytes& aMessage) {
  const uint16_t crc = BitwiseCrc(aMessage);
  return aMessage + Bytes{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

// A command as it goes to the G2: two length bytes (the whole frame), the message, the
// CRC of the message.
inline Bytes CommandFrame(const Bytes& aMessage) {
  const size_t size = aMessage.size() + 4;
  return Bytes{static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)} + AndCrc(aMessage);
}

// A chunk: id, 16-bit big-endian length, body.
inline Bytes Chunk(uint8_t aId, const TBits& aBody) {
  const Bytes& body = aBody.Data();
  Bytes chunk{aId, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  return chunk + body;
}

inline Bytes Int32(uint32_t aValue) {
  return {static_cast<uint8_t>(aValue >> 24), static_cast<uint8_t>(aValue >> 16), static_cast<uint8_t>(aValue >> 8),
          static_cast<uint8_t>(aValue)};
}

inline Bytes Text(const std::string& aText) { return Bytes(aText.begin(), aText.end()); }

inline constexpr int kVariations = 9;

// The padding of the chunks with aPadded: the bits after the last field of each chunk
// whose body ends inside a byte are not zero.
inline constexpr uint32_t kPadding = 0x55;

// A chunk whose free bits at the end hold kPadding when aPadded.
inline Bytes Chunk(uint8_t aId, TBits aBody, bool aPadded) { return Chunk(aId, aPadded ? aBody.Pad(kPadding) : aBody); }

// The chunk sequence of a patch in the order the G2 writes it. With aContent false it is
// the sequence of a new patch; with it, a VA module with a mode, a cable, values, a
// morph assignment, a knob, labels, notes and non-zero kept fields, varied by aSeed.
inline Bytes PatchChunks(bool aContent, int aSeed = 0, bool aPadded = false) {
  const auto seed = static_cast<uint32_t>(aSeed);
  const auto chunk = [aPadded](uint8_t aId, const TBits& aBody) { return golden::Chunk(aId, aBody, aPadded); };
  Bytes out;
  TBits description;
  for (int i = 0; i < 7; ++i) description(aContent ? 0x11u * (i + 1) : 0, 8);  // kept bytes
  description(aContent ? 3 : 0, 5)(aContent ? 4 + seed : 1, 5)(600, 14)(2, 3);  // kept, voices, bar, kept
  for (int i = 0; i < 7; ++i) description(1, 1);                                  // cable colours shown
  description(1, 2)(aContent ? 2 : 0, 8)(aContent ? 5 : 0, 8)(aContent ? 0xABC : 0, 12);
  out = out + chunk(0x21, description);

  TBits vaModules;
  vaModules(1, 2)(aContent ? 1 : 0, 8);
  if (aContent) vaModules(4, 8)(1, 8)(2, 7)(3 + seed, 7)(5, 8)(0, 1)(0, 1)(0x2A, 6)(1, 4)(2, 6);
  out = out + chunk(0x4A, vaModules) + chunk(0x4A, TBits()(0, 2)(0, 8));

  TBits note;
  note(64, 7)(0, 7)(0, 7)(0, 5)(aContent ? 60 : 64, 7)(aContent ? 100 : 0, 7)(aContent ? 20 : 0, 7);
  out = out + chunk(0x69, note);

  TBits vaCables;
  vaCables(1, 2)(aContent ? 0x123 : 0, 12)(aContent ? 1 : 0, 10);
  if (aContent) vaCables(2, 3)(1, 8)(0, 6)(1, 1)(1, 8)(1, 6);
  out = out + chunk(0x52, vaCables) + chunk(0x52, TBits()(0, 2)(0, 12)(0, 10));

  TBits settings;
  settings(2, 2)(7, 8)(kVariations, 8);
  const std::vector<std::vector<uint32_t>> sections = {
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},  // morph dials, then modes
      {100, 1}, {0, 28}, {1, 1}, {0, 50, 64}, {0, 3, 0, 0}, {2, 1}};
  for (uint32_t section = 1; section <= sections.size(); ++section) {
    const std::vector<uint32_t>& entries = sections[section - 1];
    settings(section, 8)(static_cast<uint32_t>(entries.size()), 7);
    for (uint32_t v = 0; v < kVariations; ++v) {
      settings(v, 8);
      for (size_t e = 0; e < entries.size(); ++e)
        settings(aContent && section == 2 && e == 0 && v == 1 ? 90 : entries[e], 7);  // variation 1's volume
    }
  }
  out = out + chunk(0x4D, settings);

  TBits vaValues;
  vaValues(1, 2)(aContent ? 1 : 0, 8)(aContent ? kVariations : 0, 8);
  if (aContent) {
    vaValues(1, 8)(2, 7);
    for (uint32_t v = 0; v < kVariations; ++v) vaValues(v, 8)(10 + v + seed, 7)(20 + v, 7);
  }
  // A location without modules: real files carry 9 variations there, a new patch 0.
  out = out + chunk(0x4D, vaValues) + chunk(0x4D, TBits()(0, 2)(0, 8)(aContent ? 9 : 0, 8));

  TBits morphs;
  morphs(kVariations, 8)(8, 4)(aContent ? 0x12345 : 0, 20);
  for (uint32_t v = 0; v < kVariations; ++v) {
    const bool assigned = aContent && v == 0;
    morphs(v, 4)(aContent ? v : 0, 4);  // kept per block
    for (int i = 0; i < 6; ++i) morphs(aContent && i == 0 ? 0x40 + v : 0, 8);
    morphs(aContent ? 0xC : 0, 4)(assigned ? 1 : 0, 8);
    if (assigned) morphs(1, 2)(1, 8)(0, 7)(2, 4)(100, 8);
    if (v + 1 < kVariations) morphs(aContent ? 0xA : 0, 4);
  }
  out = out + chunk(0x65, morphs);

  TBits knobs;
  knobs(120, 16);
  for (int k = 0; k < 120; ++k) {
    const bool assigned = aContent && k == 3;
    knobs(assigned ? 1 : 0, 1);
    if (assigned) knobs(1, 2)(1, 8)(0, 2)(1, 7);
  }
  out = out + chunk(0x62, knobs);

  out = out + chunk(0x60, TBits()(2, 7)(7, 7)(2, 2)(2, 8)(0, 7)(17, 7)(2, 2)(7, 8)(0, 7));

  TBits morphNames;
  morphNames(2, 2)(1, 8)(1, 8)(80, 8);
  const char* names[] = {"Wheel", "Vel", "Keyb", "Aft.Tch", "Sust.Pd", "Ctrl.Pd", "P.Stick", "G.Wh 2"};
  for (uint32_t i = 0; i < 8; ++i) morphNames(1, 8)(8, 8)(8 + i, 8).Text(aContent && i == 1 ? "Bright" : names[i], 7);
  out = out + chunk(0x5B, morphNames);

  TBits vaLabels;
  vaLabels(1, 2)(aContent ? 1 : 0, 8);
  if (aContent) vaLabels(1, 8)(10, 8)(1, 8)(8, 8)(0, 8).Text("Lvl", 7);
  out = out + chunk(0x5B, vaLabels) + chunk(0x5B, TBits()(0, 2)(0, 8));

  TBits vaNames;
  vaNames(1, 2)(aContent ? 0x12 : 0, 6)(aContent ? 1 : 0, 8);  // the 6-bit field is kept
  if (aContent) vaNames(1, 8).Text("Osc", 4);
  out = out + chunk(0x5A, vaNames) + chunk(0x5A, TBits()(0, 2)(aContent ? 0x35 : 0, 6)(0, 8));

  TBits notes;
  if (aContent) notes.Text("Hi\r\n", 4);
  return out + chunk(0x6F, notes);
}

// Version, data kind, the chunks and their CRC: the data of a file and of a dump.
inline Bytes FileData(uint8_t aPatchType, const Bytes& aChunks) {
  Bytes data = Bytes{23, aPatchType} + aChunks;
  const uint16_t crc = CrcG2(0, data.data(), data.size());
  return data + Bytes{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
}

inline Bytes FileOf(uint8_t aPatchType, const Bytes& aChunks) {
  // The header text is not examined by the readers; its first line is the G2's format line.
  const auto& formatLine = TG2FileDataStream::FILE_FORMAT_LINE;
  const std::string header = std::string(formatLine.begin(), formatLine.end()) + "\r\nType=" +
                             (aPatchType == 0 ? "Patch" : "Performance") + "\r\nVersion=23\r\nInfo=BUILD 320\r\n";
  return Text(header) + Bytes{0} + FileData(aPatchType, aChunks);
}

inline Bytes PerformanceChunks(bool aPadded = false) {
  const auto chunk = [aPadded](uint8_t aId, const TBits& aBody) { return golden::Chunk(aId, aBody, aPadded); };
  TBits settings;
  settings(0x21, 8)(0x5, 4)(2, 2)(1, 2)(1, 8)(120, 8)(0x33, 8)(1, 8)(0x44, 8)(0x55, 8);
  for (uint32_t s = 0; s < 4; ++s)
    settings.Text("Slot " + std::string(1, static_cast<char>('A' + s)), 7)(s % 2, 8)(1, 8)(0, 8)(0x10 + s, 8)(0, 8)(
        12 * s, 8)(12 * s + 47, 8)(0, 8)(0x20 + s, 8)(0, 8);
  Bytes out = chunk(0x11, settings);
  for (int s = 0; s < 4; ++s) out = out + PatchChunks(s != 1, s, aPadded);
  // Global knob 0 on slot A's patch volume, knob 2 on slot D's module parameter.
  TBits knobs;
  knobs(120, 16);
  for (int k = 0; k < 120; ++k) {
    knobs(k == 0 || k == 2 ? 1 : 0, 1);
    if (k == 0) knobs(2, 2)(2, 8)(0, 2)(0, 7)(0, 2);
    if (k == 2) knobs(1, 2)(1, 8)(1, 2)(0, 7)(3, 2);
  }
  return out + chunk(0x5F, knobs);
}

// A dump of aData (the zero byte comes first) in blocks of at most 419 data bytes, each
// sent as 7-bit groups, the last group of a block padded with zero bits.
inline Bytes DumpOf(uint8_t aDataType, const Bytes& aData, const std::string& aName, uint8_t aSlot) {
  constexpr size_t kBlockBytes = 419;
  const size_t blocks = (aData.size() + kBlockBytes - 1) / kBlockBytes;
  Bytes dump;
  for (size_t b = 0; b < blocks; ++b) {
    const Bytes slice(aData.begin() + static_cast<long>(b * kBlockBytes),
                      aData.begin() + static_cast<long>(std::min(aData.size(), (b + 1) * kBlockBytes)));
    Bytes septets;
    for (size_t bit = 0; bit < slice.size() * 8; bit += 7) {
      uint8_t septet = 0;
      for (size_t i = bit; i < bit + 7; ++i)
        septet = static_cast<uint8_t>(septet << 1 | (i < slice.size() * 8 ? (slice[i / 8] >> (7 - i % 8)) & 1 : 0));
      septets.push_back(septet);
    }
    Bytes block{0xF0, 0x33, 0x7F, 0x0A, aDataType, 0, aSlot, 0, static_cast<uint8_t>(b >> 7),
                static_cast<uint8_t>(b & 0x7F), static_cast<uint8_t>(blocks >> 7), static_cast<uint8_t>(blocks & 0x7F)};
    block = block + Text(aName) + Bytes(17 - aName.size(), 0) +
            Bytes{static_cast<uint8_t>(septets.size() >> 7), static_cast<uint8_t>(septets.size() & 0x7F)} + septets;
    int sum = 0;
    for (uint8_t byte : block) sum += byte;
    dump = dump + block + Bytes{static_cast<uint8_t>(sum & 0x7F), 0xF7};
  }
  return dump;
}

inline Bytes ProgramOf(const Bytes& aFile, const std::string& aName) {
  return Text("CcnK") + Int32(static_cast<uint32_t>(aFile.size()) + 52) + Text("FPCh") + Int32(1) + Text("QVTX") +
         Int32(1) + Int32(1) + Text(aName) + Bytes(28 - aName.size(), 0) + Int32(static_cast<uint32_t>(aFile.size())) +
         aFile;
}

inline Bytes BankOf(const Bytes& aFile) {
  return Text("CcnK") + Int32(static_cast<uint32_t>(aFile.size()) + 152) + Text("FBCh") + Int32(1) + Text("QVTX") +
         Int32(1) + Int32(1) + Bytes(128, 0) + Int32(static_cast<uint32_t>(aFile.size())) + aFile;
}

}  // namespace golden
}  // namespace g2

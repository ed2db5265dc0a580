#pragma once

// Answers of the G2 and acknowledged commands built by hand for the tests of the message
// layer, and a fixture with a host (TG2Mess) and a device model to build answers from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunk_test_util.h"
#include "crc_g2.h"
#include "g2_protocol.h"
#include "g2_file_performance.h"
#include "g2_mess.h"
#include "g2_mess_patch.h"
#include "g2_mess_performance.h"
#include "g2_mess_slot.h"
#include "g2_response_reader.h"
#include "sample_files.h"

namespace g2 {

// message followed by its CRC, high byte first.
inline Bytes WithCrc(const Bytes& message) {
  const uint16_t crc = CrcG2(0, message.data(), message.size());
  Bytes framed = message;
  framed.push_back(static_cast<uint8_t>(crc >> 8));
  framed.push_back(static_cast<uint8_t>(crc));
  return framed;
}

// The 16-byte interrupt packet that carries message (at most 13 bytes) embedded.
inline Bytes EmbeddedPacket(const Bytes& message) {
  Bytes packet{static_cast<uint8_t>((message.size() + 2) << 4 | 2)};
  packet = packet + WithCrc(message);
  packet.resize(TG2ResponseReader::PACKET_SIZE, 0);
  return packet;
}

// The interrupt packet that announces an extended message of aLength bytes.
inline Bytes ExtendedPacket(size_t aLength) {
  Bytes packet{0x01, static_cast<uint8_t>(aLength >> 8), static_cast<uint8_t>(aLength)};
  packet.resize(TG2ResponseReader::PACKET_SIZE, 0);
  return packet;
}

// A command as the host sends it: length field, message, CRC.
inline Bytes Framed(const Bytes& message) {
  TG2SendMessage m;
  for (uint8_t b : message) m.WriteMessage(b);
  m.PrepareForSend();
  return m.Bytes();
}

inline Bytes FramedBytes(TG2SendMessage& aMessage) {
  aMessage.PrepareForSend();
  return aMessage.Bytes();
}

// The lines of g2's log list that contain text.
inline int LogCount(TG2File& g2, const std::string& text) {
  const std::vector<std::string> lines = g2.LogLines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The chunk sequence of a patch with 10 variations, as the G2 sends it.
inline Bytes PatchChunks(TG2FilePatch& aPatch) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPatch.Write(chunk, 10);
  return stream.Bytes();
}

inline Bytes SettingsChunk(TG2FilePerformance& aPerf) {
  TMemoryStream stream;
  TPatchChunk chunk(stream);
  aPerf.WriteSettings(chunk);
  return stream.Bytes();
}

inline Bytes GlobalKnobChunk(TG2FilePerformance& aPerf) {
  return ChunkBytes([&](TPatchChunk& c) { aPerf.GlobalKnobList().Write(c); }, C_KNOBS_GLOBAL);
}

inline Bytes G2String(const std::string& aName) {
  TG2Message m;
  m.WriteG2String(aName);
  return m.Bytes();
}

// A host that notes each slot whose patch it finds out of step with the G2.
class TTestHost : public TG2Mess {
public:
  void PatchOutOfStep(uint8_t aSlot) override { OutOfStep.push_back(aSlot); }
  std::vector<uint8_t> OutOfStep;
};

// A host with the test definitions and a log list, and a device model (a performance
// with four different patches) to build the G2's answers from.
class TMessTest : public ::testing::Test {
protected:
  TMessTest() {
    host.LoadModuleDefs(std::string(G2_TEST_DATA_DIR) + "/defs/");
    host.SetLogLevel(1);
    device = SampleG2();
    devicePerf = MakeSamplePerformance(*device, 4);
    devicePerf->SetPerformanceName("Device perf");
  }

  // Hands message (without CRC) to the host as the G2 sends it: embedded up to 13
  // bytes, else extended; through the checked parser, then the answer dispatcher.
  bool Answer(const Bytes& message) {
    TG2ResponseReader reader(&host);
    TG2ResponseMessage received;
    bool taken = false;
    if (message.size() <= 13) {
      const Bytes packet = EmbeddedPacket(message);
      taken = reader.TakeEmbedded(packet.data(), packet.size(), received);
    } else {
      const Bytes bulk = WithCrc(message);
      taken = reader.TakeExtended(bulk.data(), bulk.size(), bulk.size(), received);
    }
    EXPECT_TRUE(taken);
    return taken && host.ProcessReceivedMessage(received);
  }

  // Hands message (without length field and CRC) to the host as an acknowledged command.
  bool Acknowledge(const Bytes& message, int aSenderID = 7) {
    TMemoryStream stream(Framed(message));
    return host.ProcessSendMessage(stream, aSenderID);
  }
  bool Acknowledge(TG2SendMessage& aMessage, int aSenderID = 7) {
    TMemoryStream stream(FramedBytes(aMessage));
    return host.ProcessSendMessage(stream, aSenderID);
  }

  // The answer to a patch request for slot s: the device's patch of that slot.
  Bytes PatchAnswer(uint8_t s) {
    return Bytes{0x01, static_cast<uint8_t>(CMD_SLOT + s), host.GetSlot(s).PatchVersion()} +
           PatchChunks(*devicePerf->GetSlot(s).Patch());
  }

  TTestHost host;
  std::unique_ptr<TG2File> device;
  std::unique_ptr<TG2FilePerformance> devicePerf;
};

}  // namespace g2

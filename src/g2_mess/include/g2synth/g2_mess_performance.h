#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <g2synth/g2_file_performance.h>
#include <g2synth/g2_message.h>
#include <g2synth/g2synth_export.h>

namespace g2 {

class TG2Mess;
class TG2MessSlot;
class TMessageReader;

// The performance of the message layer: the model performance plus the performance
// version the G2 reports, the builders of the performance requests and commands, and
// the processing of acknowledged performance commands and of the G2's performance
// answers.
//
// What comes in is read aside and applied only when it was read whole: an uploaded
// performance's patches are read into new patches that replace the slots' patches,
// settings and global knobs are read into a scratch object before this one; knobs and
// global knobs are linked after every parameter object exists. Made with Construct (the
// synthesizer's CreatePerformance); used on the thread that owns the model. Processors
// never raise (see TG2Mess).
class G2SYNTH_EXPORT TG2MessPerformance : public TG2FilePerformance {
public:
  TG2MessPerformance();
  ~TG2MessPerformance() override;

  // The slot of this layer (TG2MessSlot); the performance owns it.
  std::unique_ptr<TG2FileSlot> CreateSlot() override;
  // Slot aSlot typed for this layer; raises "Slot index N out of range." outside 0-3.
  TG2MessSlot& GetSlot(uint8_t aSlot) const;
  // The synthesizer object of this layer, or none.
  TG2Mess* G2Mess() const;
  // Writes to the synthesizer object's log, when there is one.
  void add_log_line(const std::string& tekst, int log_cmd) const;

  // The performance version last reported by the G2 (0 at creation).
  uint8_t PerfVersion() const { return FPerfVersion; }
  void SetPerfVersion(uint8_t aValue) { FPerfVersion = aValue; }

  // --- Builders. Each logs a header line (after checking its arguments) and returns a
  // new message owned by the caller. The version byte is PerfVersion unless said.

  std::unique_ptr<TG2SendMessage> CreateGetPerfSettingsMessage();
  std::unique_ptr<TG2SendMessage> CreateUnknown2Message();
  // Raises "Slot index N out of range." outside 0-3.
  std::unique_ptr<TG2SendMessage> CreateSelectSlotMessage(uint8_t aSlot);
  // Version 0x41; slot 4 is the performance. Raise "Slot index N out of range." above 4.
  std::unique_ptr<TG2SendMessage> CreateRetrieveMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch);
  std::unique_ptr<TG2SendMessage> CreateStoreMessage(uint8_t aSlot, uint8_t aBank, uint8_t aPatch);
  // The upload of aPerf under aPerfName (version 0x42): 37 00 00 00, name, 1A 29, name,
  // settings chunk, four patches with 10 variations, global knob chunk. A longer name
  // goes as its first 16 characters. aPerf's patches keep the
  // variations added to reach 10; its name changes only when the G2 acknowledges.
  std::unique_ptr<TG2SendMessage> CreateSetPerformanceMessage(const std::string& aPerfName, TG2FilePerformance& aPerf);
  // The settings chunk (0x11) in the place of the sub-command.
  std::unique_ptr<TG2SendMessage> CreateSetPerfSettingsMessage();
  // A longer name goes as its first 16 characters.
  std::unique_ptr<TG2SendMessage> CreateSetPerfNameMessage(const std::string& aPerfName);
  std::unique_ptr<TG2SendMessage> CreateGetGlobalKnobsMessage();

  // --- Processors.

  // An acknowledged performance command positioned at its sub-command (S_SEL_SLOT,
  // Q_PERF_SETTINGS, C_PERF_SETTINGS, C_PERF_NAME or S_SET_PATCH); the last two bytes of
  // the stream are its check bytes. True when applied.
  virtual bool ProcessSendMessage(TStream& MemStream, int SenderID);

  // For the synthesizer object's answer processing. Both raise EG2Error on a bad or cut
  // chunk, with this performance unchanged.
  // The performance name and settings answer: aName, then the settings chunk at
  // aReader's position ("Performance chunk expected" for another chunk).
  void ApplyNameAndSettings(TMessageReader& aReader, const std::string& aName);
  // The global knob chunk at aReader's position.
  void ApplyGlobalKnobs(TMessageReader& aReader);

private:
  bool DoProcessSend(TStream& MemStream, int SenderID);
  // The upload of an acknowledged command, from its three unused bytes on.
  void ApplyUpload(TMessageReader& aReader, int SenderID);
  // The settings chunk at aReader's position, read into a scratch performance (which
  // raises where reading it here would); "Performance chunk expected" for another chunk.
  std::unique_ptr<TMemoryStream> TakeSettingsChunk(TMessageReader& aReader);
  // Reads the settings or global knob chunk aCopy (made by TMessageReader::TakeChunk)
  // into a scratch object: it raises where reading it into this performance would, and
  // changes nothing here.
  void CheckPerformanceChunk(TMemoryStream& aCopy);
  // The settings chunk at aReader's position, checked aside, then aName (when given)
  // and the settings taken by this performance.
  void ApplySettingsChunk(TMessageReader& aReader, const std::string* aName);
  void RaisePerfSettingsUpdate(int SenderID);
  void RaisePatchUpdate(int SenderID, int aSlot);
  // A new message 01 2C aVersion aBytes..., logged with aLogLine.
  std::unique_ptr<TG2SendMessage> SystemMessage(const std::string& aLogLine, uint8_t aVersion,
                                                std::initializer_list<uint8_t> aBytes) const;

  uint8_t FPerfVersion = 0;
  std::unique_ptr<TG2FilePerformance> FScratch;  // made on first use
};

}  // namespace g2

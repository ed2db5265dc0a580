#pragma once

// Small helpers shared by the builders and processors of the message layer; not part
// of its public face.

#include <ctime>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "g2_protocol.h"
#include "g2_file.h"
#include "event_scope.h"
#include "g2_message.h"
#include "hex_dump.h"
#include "patch_chunk.h"

namespace g2 {

// A new command holding aBytes after its two length bytes.
inline std::unique_ptr<TG2SendMessage> NewSendMessage(std::initializer_list<uint8_t> aBytes) {
  auto message = std::make_unique<TG2SendMessage>();
  for (uint8_t b : aBytes) message->WriteMessage(b);
  return message;
}

// The local date and time as the transport's "not processed" lines start with it.
inline std::string DateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A byte as two upper-case hexadecimal digits, as every log line of the processors shows it.
inline std::string Hex2(uint8_t aValue) { return HexText(aValue, 2); }

// A morph range travels as its amount and a negative flag: 0-127 with the flag clear,
// 1-128 with it set (-128 is the lowest range a patch holds).
inline bool MorphRangeFits(uint8_t aAmount, uint8_t aNegative) {
  constexpr uint8_t kMaxPositive = 127, kMaxNegative = 128;
  return aNegative == 0 ? aAmount <= kMaxPositive : aNegative == 1 && aAmount >= 1 && aAmount <= kMaxNegative;
}

// The log of an event's sender: the synthesizer object itself, or the one of a slot,
// patch or performance.
template <class TSender>
TG2File* EventLog(TSender* aSender) {
  if constexpr (std::is_base_of_v<TG2File, TSender>)
    return aSender;
  else
    return aSender != nullptr ? aSender->G2() : nullptr;
}

// Raises anEvent (an event member of an object that outlives the message's processing,
// when it is assigned) with aSender and copies of anArgs: at the end of the processing of
// the message (TEventScope), or now outside one; guarded. A handler unassigned in the
// meantime is not called.
template <class TEvent, class TSender, class... TArgs>
void Raise(const TEvent& anEvent, TSender* aSender, TArgs&&... anArgs) {
  if (!anEvent) return;
  TEventScope::Run(EventLog(aSender),
                   [event = &anEvent, aSender, ... args = std::decay_t<TArgs>(std::forward<TArgs>(anArgs))] {
                     if (*event) (*event)(aSender, args...);
                   });
}

// Raises anEvent now (an event that is no model change, such as one that lets the
// handler change a message before it goes), guarded.
template <class TEvent, class TSender, class... TArgs>
void RaiseNow(const TEvent& anEvent, TSender* aSender, TArgs&&... anArgs) {
  if (!anEvent) return;
  TEventScope::RunNow(EventLog(aSender), [&] { anEvent(aSender, std::forward<TArgs>(anArgs)...); });
}

// Runs aProcess and returns its result; an exception that leaves it is logged on aLog
// (when there is one) as an error line and gives false. Every processor runs inside
// one, so that nothing a message holds can throw out of the message layer.
template <class TProcess>
bool Guarded(TG2File* aLog, TProcess&& aProcess) noexcept {
  // The events of the message run when it is processed, outside the guard.
  const TEventScope events;
  std::string error;
  try {
    return aProcess();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (aLog) {
    try {
      aLog->add_log_line("Message not processed: " + error, LOGCMD_ERR);
    } catch (...) {  // a failing log cannot be reported anywhere
    }
  }
  return false;
}

// The chunk log of a reader or writer: attached when aWanted and aG2 has a log, its
// lines go to aG2's log when the object goes.
class TChunkLog {
public:
  TChunkLog(TG2File* aG2, bool aWanted, TPatchChunk& aChunk) : FG2(aG2) {
    if (aWanted && aG2 && aG2->LogLevel() != 0) aChunk.FLogLines = &FLines;
  }
  TChunkLog(const TChunkLog&) = delete;
  TChunkLog& operator=(const TChunkLog&) = delete;
  ~TChunkLog() {
    try {
      for (const std::string& line : FLines) FG2->add_log_line(line, LOGCMD_NUL);
    } catch (...) {  // a failing log cannot be reported anywhere
    }
  }

private:
  TG2File* FG2;
  std::vector<std::string> FLines;
};

}  // namespace g2

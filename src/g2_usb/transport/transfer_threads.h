#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "g2_consts.h"
#include "in_flight_limit.h"
#include "request_tracker.h"
#include "worker_thread.h"

namespace g2 {

class TG2ResponseMessage;
class TG2ResponseReader;
class TParamUpdBuffer;
class TUSBDevice;

// The two threads of a running connection over the device.
//
// The receive thread reads interrupt-in (and bulk-in for an extended message), checks
// every message with the parser and hands it on without waiting (at most
// kMaxReceivedBacklog unprocessed: then it reads no further packet, and the G2 waits with
// its next message); it tells when the line goes quiet after messages, and ends on a
// read error. The send thread writes the parameter changes between requests and the
// head of the send queue when nothing is on the line, waits for its answer until the
// request time-out, writes a query once more, and tells a failure.
//
// What the threads find goes to the transport through TEvents, which run on the thread
// that found it and must not block (they post to the user-interface thread). The
// threads log directly (the log is thread-safe). Start and Stop belong to the
// user-interface thread; every wait of the threads is bounded and sees a stop request.
class TTransferThreads {
public:
  static constexpr int kMaxReceivedBacklog = 64;
  // A receive thread that finds the backlog full this long (by default) drops the
  // message it holds (logged): a user-interface thread that takes nothing cannot hold
  // the G2's line.
  static constexpr std::chrono::milliseconds kBacklogWait{5000};

  struct TEvents {
    std::function<void(const std::string& aLine, int aLogCmd)> Log;
    // A hex dump of bytes into the log.
    std::function<void(const uint8_t* aBytes, size_t aSize)> Dump;
    // A checked message; aBacklogPlace is to be kept until it is processed. False: the
    // user-interface thread takes no more (the receive thread ends when its dispatcher
    // is shut down, see Ended).
    std::function<bool(std::shared_ptr<TG2ResponseMessage> aMessage, std::shared_ptr<void> aBacklogPlace)> Received;
    // The dispatcher is shut down: the receive thread ends.
    std::function<bool()> DispatcherShutDown;
    // The line went quiet after the messages handed on before.
    std::function<void()> LineQuiet;
    // An interrupt read failed: the receive thread ends.
    std::function<void(int aErrNo, const std::string& aErrText, const std::string& aLastCmd)> ReadError;
    // Request aSerial failed: it could not be written, or no answer came in time.
    std::function<void(uint64_t aSerial, const std::string& aReason, bool aTimedOut)> RequestFailed;
    // The G2 takes no data (writes time out again and again); aLastCmd is the frame.
    std::function<void(const std::string& aLastCmd)> DeviceStalled;
    // A parameter change went out (aConnection: the sharing connection it came from, 0
    // this program's), or could not be written.
    std::function<void(const TRequestTracker::TFrame& aFrame, int aConnection)> ParamWritten;
    std::function<void(const std::vector<uint8_t>& aFrame)> ParamNotWritten;
    // The request time-out now.
    std::function<std::chrono::milliseconds()> RequestTimeout;
  };

  TTransferThreads(TUSBDevice& aDevice, TG2ResponseReader& aReader, TRequestTracker& aTracker,
                   std::array<TParamUpdBuffer, NSLOTS>& aParamUpdBufs,
                   std::chrono::milliseconds aBacklogWait = kBacklogWait);
  TTransferThreads(const TTransferThreads&) = delete;
  TTransferThreads& operator=(const TTransferThreads&) = delete;
  // Stops and joins both threads.
  ~TTransferThreads();

  // Starts the receive thread, then the send thread.
  void Start(TEvents anEvents);
  bool Running() const { return FSendThread.Joinable() && FReceiveThread.Joinable(); }
  bool AnyRunning() const { return FSendThread.Joinable() || FReceiveThread.Joinable(); }
  bool SendThreadRunning() const { return FSendThread.Joinable(); }
  bool ReceiveThreadEnded() const { return FReceiveThread.Ended(); }
  // Asks both threads to end, then joins the send thread and the receive thread, logging
  // each step and the error that ended a thread.
  void Stop(const std::function<void(const std::string&, int)>& aLog);
  // After the stop: reads and drops what the G2 still sends (up to aMax, each read
  // waiting at most aReadTimeoutMs). User-interface thread, the threads joined.
  void Drain(std::chrono::milliseconds aMax, int aReadTimeoutMs);
  // The frame written last (hex, at most 64 bytes), for error texts. Any thread.
  std::string LastFrameText() const;
  // Nothing is written any more until the next start (the G2 took no data).
  bool BulkOutStalled() const { return FBulkOutStalled.load(); }
  // Messages handed on and not yet processed.
  int Backlog() const { return FReceivedBacklog.Count(); }

  // The first aMax bytes of aBytes as hexadecimal, " ..." after them when there are more.
  static std::string HexBytes(const std::vector<uint8_t>& aBytes, size_t aMax);

private:
  void ReceiveLoop(std::stop_token stop);
  // Reads the bulk part of an extended message of aLength bytes into FBulk; the bytes
  // read. Gives up after 5 reads that brought nothing; checks stop between reads.
  size_t ReadExtended(size_t aLength, std::stop_token stop);
  // Hands aMessage on; false when the receive thread is to end.
  bool HandOn(std::shared_ptr<TG2ResponseMessage> aMessage, std::stop_token stop);

  void SendLoop(std::stop_token stop);
  void SendHead(std::stop_token stop);
  void SendParamChanges(std::stop_token stop);
  // Writes request aSerial's frame: a write error fails the request; a G2 that does not
  // take the bytes ends the connection's work.
  void WriteRequest(const TRequestTracker::TFrame& aFrame, uint64_t aSerial, std::stop_token stop);
  // Writes aFrame in pieces of at most MAX_BULK_DATA_SIZE bytes; false after a write
  // error or five write time-outs (logged; *aTimedOut set), or a stop.
  bool WriteFrame(const std::vector<uint8_t>& aFrame, std::stop_token stop, bool* aTimedOut);
  void WaitForAnswer(std::stop_token stop);
  void TellFailure(uint64_t aSerial, const std::string& aReason, bool aTimedOut);

  TUSBDevice& FDevice;
  TG2ResponseReader& FReader;
  TRequestTracker& FTracker;
  std::array<TParamUpdBuffer, NSLOTS>& FParamUpdBufs;
  const std::chrono::milliseconds FBacklogWait;
  TEvents FEvents;  // set by Start before the threads run
  TInFlightLimit FReceivedBacklog{kMaxReceivedBacklog};
  std::vector<uint8_t> FBulk;                            // receive thread (and Drain)
  std::vector<std::vector<uint8_t>> FParamFrames;        // send thread
  std::vector<int> FParamClients;                        // send thread: the connection of each frame
  std::atomic<bool> FBulkOutStalled{false};
  // Declared last: joined before the members above go.
  TWorkerThread FReceiveThread;
  TWorkerThread FSendThread;
};

}  // namespace g2

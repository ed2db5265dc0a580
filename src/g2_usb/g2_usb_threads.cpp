// How TG2USB wires its transfer threads: what they find goes to the user-interface
// thread by posts that never wait.

#include <utility>

#include "g2_server.h"
#include "g2_usb.h"
#include "g2_usb_parts.h"

namespace g2 {

// Log, Dump, DispatcherShutDown and RequestTimeout run directly on the thread that calls them; the
// other events post their work with a generation, so nothing here touches the model from a
// transfer thread.
void TG2USB::StartThreads(uint64_t aGeneration) {
  TTransferThreads::TEvents events;
  events.Log = [this](const std::string& aLine, int aLogCmd) { add_log_line(aLine, aLogCmd); };
  events.Dump = [this](const uint8_t* aBytes, size_t aSize) { dump_buffer(aBytes, aSize); };
  events.Received = [this, aGeneration](std::shared_ptr<TG2ResponseMessage> aMessage,
                                        std::shared_ptr<void> aBacklogPlace) {
    // The task never reads the backlog place but owns it, so this share is released only when the
    // task is destroyed, after ProcessReceived. The result of the post goes back to the caller.
    return PostToUI(aGeneration, [this, message = std::move(aMessage), place = std::move(aBacklogPlace)] {
      ProcessReceived(*message, true);
    });
  };
  events.DispatcherShutDown = [this] { return FDispatcher->IsShutDown(); };
  events.LineQuiet = [this, aGeneration] { PostToUI(aGeneration, [this] { LineQuiet(); }); };
  events.ReadError = [this, aGeneration](int aErrNo, const std::string& aErrText, const std::string& aLastCmd) {
    // The inner lambda copies the strings, because the references may be gone when the task runs.
    PostToUI(aGeneration, [this, aErrNo, aErrText, aLastCmd] { ConnectionLost(aErrNo, aErrText, aLastCmd); });
  };
  events.RequestFailed = [this, aGeneration](uint64_t aSerial, const std::string& aReason, bool aTimedOut) {
    PostToUI(aGeneration, [this, aSerial, aReason, aTimedOut] { FailRequest(aSerial, aReason, aTimedOut); });
  };
  events.DeviceStalled = [this, aGeneration](const std::string& aLastCmd) {
    PostToUI(aGeneration, [this, aLastCmd] { DeviceTakesNoData(aLastCmd); });
  };
  events.ParamWritten = [this](const TRequestTracker::TFrame& aFrame, int aConnection) {
    // Only a sharing server tells the clients; the one running now, by its generation.
    const uint64_t server = FSharing.Generation();
    // Generation 0 means no server. If 3 is read here and the server is 4 when the task runs,
    // PostForServer drops it.
    if (server != 0)
      PostForServer(server, [this, frame = aFrame, aConnection] { ServerParamChangeWritten(*frame, aConnection); });
  };
  events.ParamNotWritten = [this, aGeneration](const std::vector<uint8_t>& aFrame) {
    PostToUI(aGeneration, [this, frame = aFrame] { ParamChangeNotWritten(frame); });
  };
  events.RequestTimeout = [this] { return RequestTimeout(); };
  FThreads.Start(std::move(events));
}

// Call it after the work is in place, as AddParamUpdRec does after adding its record.
void TG2USB::WakeSendThread() { FTracker.Wake(); }

}  // namespace g2

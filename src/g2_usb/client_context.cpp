#include "client_context.h"

namespace g2 {

namespace {
constexpr std::chrono::milliseconds kIdleWait{100};
}

TClientContext::TClientContext(int aConnectionID, TTcpSocket aSocket)
    : FConnectionID(aConnectionID),
      FSocket(std::move(aSocket)),
      FPeerAddress(FSocket.PeerAddress()),
      FPeerPort(FSocket.PeerPort()) {}

TClientContext::~TClientContext() {
  Close();
  Join();
}

TClient TClientContext::Client() const {
  std::scoped_lock clientLock(FClientLock);
  return FClient;
}

void TClientContext::SetClient(const TClient& aClient) {
  std::scoped_lock clientLock(FClientLock);
  FClient = aClient;
}

void TClientContext::Start(std::function<void(TClientContext&, std::stop_token)> aReaderBody) {
  FWriter.Start([this](std::stop_token stop) { WriteLoop(stop); });
  FReader.Start([this, body = std::move(aReaderBody)](std::stop_token stop) {
    body(*this, stop);
    Close();
  });
}

bool TClientContext::Send(std::vector<uint8_t> aUnit) {
  {
    std::scoped_lock queueLock(FQueueLock);
    if (FClosing.load()) return false;
    if (FQueue.size() < kMaxQueuedUnits && FQueuedBytes + aUnit.size() <= kMaxQueuedBytes) {
      FQueuedBytes += aUnit.size();
      FQueue.push_back(std::move(aUnit));
      FQueueChanged.notify_all();
      return true;
    }
  }
  FStalled = true;
  Close();  // the client does not read: it goes rather than holding the others
  return false;
}

void TClientContext::Close() {
  if (FClosing.exchange(true)) return;
  FSocket.Shutdown();
  std::scoped_lock queueLock(FQueueLock);
  FQueueChanged.notify_all();
}

void TClientContext::Join() {
  FReader.Stop();
  FWriter.Stop();
}

void TClientContext::WriteLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::vector<uint8_t> unit;
    {
      std::unique_lock queueLock(FQueueLock);
      FQueueChanged.wait_for(queueLock, stop, kIdleWait, [this] { return !FQueue.empty() || FClosing.load(); });
      if (FClosing.load()) return;
      if (FQueue.empty()) continue;
      unit = std::move(FQueue.front());
      FQueue.pop_front();
      FQueuedBytes -= unit.size();
    }
    const TTcpResult written = FSocket.Write(unit.data(), unit.size(), kWriteTimeout, stop);
    if (!written.Ok()) {
      if (written.Status == TTcpStatus::tsTimedOut) FStalled = true;
      Close();  // this connection alone goes
      return;
    }
  }
}

std::shared_ptr<void> TClientContext::TakeInFlight(std::stop_token stop) {
  std::shared_ptr<TInFlight> inFlight = FInFlight;
  {
    std::unique_lock countLock(inFlight->CountLock);
    while (inFlight->Count >= kMaxInFlight) {
      if (stop.stop_requested() || FClosing.load()) return nullptr;
      inFlight->Changed.wait_for(countLock, kIdleWait);
    }
    ++inFlight->Count;
  }
  // The token points at the counter (never empty) and keeps it alive.
  return std::shared_ptr<void>(inFlight.get(), [inFlight](void*) {
    {
      std::scoped_lock countLock(inFlight->CountLock);
      --inFlight->Count;
    }
    inFlight->Changed.notify_all();
  });
}

int TClientContext::InFlight() const {
  std::scoped_lock countLock(FInFlight->CountLock);
  return FInFlight->Count;
}

}  // namespace g2

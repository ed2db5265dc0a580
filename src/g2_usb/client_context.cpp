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
  // Close comes first so that blocked threads wake up before Join stops them.
  Close();
  Join();
}

TClient TClientContext::Client() const {
  TLock clientLock(FClientLock);
  return FClient;
}

void TClientContext::SetClient(const TClient& aClient) {
  TLock clientLock(FClientLock);
  FClient = aClient;
}

void TClientContext::Start(std::function<void(TClientContext&, std::stop_token)> aReaderBody) {
  FWriter.Start([this](std::stop_token stop) { WriteLoop(stop); });
  FReader.Start([this, body = std::move(aReaderBody)](std::stop_token stop) {
    body(*this, stop);
    // When the reader body returns, the connection closes, which also ends WriteLoop.
    Close();
  });
}

bool TClientContext::TakeLedTurn(uint32_t aNow, uint32_t aDue) {
  // Only the user-interface thread broadcasts LED data: no race between the look and
  // the store.
  if (aNow - FLastLedWrite.load() < aDue) return false;
  FLastLedWrite = aNow;
  return true;
}

bool TClientContext::Send(const std::vector<uint8_t>& aUnit) {
  {
    TLock queueLock(FQueueLock);
    if (FClosing.load()) return false;
    size_t sent = 0;
    if (FQueue.empty() && !FWriting) {
      // Nothing goes before it: the socket takes what it can at once, without waking the
      // writer; the writer sends the rest.
      const TTcpResult written = FSocket.Write(aUnit.data(), aUnit.size(), std::chrono::milliseconds(0));
      if (written.Ok()) return true;
      sent = written.Count;
      if (written.Status != TTcpStatus::tsTimedOut) {
        // The client went: what it sent before is still read.
        FClosing = true;
        FSocket.ShutdownWrite();
        FQueueChanged.notify_all();
        return false;
      }
    }
    const size_t rest = aUnit.size() - sent;
    if (FQueue.size() < kMaxQueuedUnits && FQueuedBytes + rest <= kMaxQueuedBytes) {
      FQueuedBytes += rest;
      FQueue.emplace_back(aUnit.begin() + static_cast<std::ptrdiff_t>(sent), aUnit.end());
      FQueueChanged.notify_all();
      return true;
    }
    FStalled = true;  // its queue is full: the client does not read
  }
  // A client that does not read goes rather than holding the others.
  Close();
  return false;
}

void TClientContext::EndWrites() {
  FClosing = true;
  FSocket.ShutdownWrite();
  TLock queueLock(FQueueLock);
  FQueueChanged.notify_all();
}

void TClientContext::Close() {
  if (FReadingEnds.exchange(true)) return;
  CloseSocket();
}

void TClientContext::CloseSocket() {
  FClosing = true;
  FReadingEnds = true;
  FSocket.Shutdown();
  TLock queueLock(FQueueLock);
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
      TUniqueLock queueLock(FQueueLock);
      FQueueChanged.wait_for(queueLock, stop, kIdleWait,
                             [this]() REQUIRES(FQueueLock) { return !FQueue.empty() || FClosing.load(); });
      if (FClosing.load()) return;
      if (FQueue.empty()) continue;
      unit = std::move(FQueue.front());
      FQueue.pop_front();
      FQueuedBytes -= unit.size();
      FWriting = true;
    }
    const TTcpResult written = FSocket.Write(unit.data(), unit.size(), kWriteTimeout, stop);
    {
      TLock queueLock(FQueueLock);
      FWriting = false;
    }
    if (!written.Ok()) {
      // This connection alone goes: at once when it does not read, else once the reader
      // has read what the client sent before it went.
      if (written.Status == TTcpStatus::tsTimedOut) {
        FStalled = true;
        Close();
      } else {
        EndWrites();
      }
      return;
    }
  }
}

std::shared_ptr<void> TClientContext::TakeInFlight(std::stop_token stop) {
  return FInFlight.Take(stop, [this] { return FReadingEnds.load(); });
}

int TClientContext::InFlight() const { return FInFlight.Count(); }

}  // namespace g2

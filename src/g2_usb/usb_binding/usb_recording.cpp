#include <g2synth/usb_recording.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "thread_annotations.h"
#include "usb_binding_internal.h"
#include "usb_capture.h"

namespace g2 {

namespace {

// The running recording: the library's own references, the file and the clock.
class TRecorder {
public:
  TRecorder(const TLibUSBBinding& aReal, std::FILE* aFile)
      : Real(aReal), FFile(aFile), FWallStart(std::chrono::system_clock::now()),
        FSteadyStart(std::chrono::steady_clock::now()) {}
  ~TRecorder() { std::fclose(FFile); }
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  // Writes the file header; false when it could not be written.
  bool Begin() {
    const std::vector<uint8_t> header = EncodeUSBCaptureHeader();
    return std::fwrite(header.data(), 1, header.size(), FFile) == header.size() && std::fflush(FFile) == 0;
  }

  // A transfer under way: its id and where it goes, taken at its submission (the handle
  // may be closed while the call waits).
  struct TTransfer {
    uint64_t Id;
    uint16_t Bus;
    uint8_t Device;
    uint8_t Type;
    uint8_t Endpoint;
  };

  // The submission event of a transfer on aHandle. anOut holds the bytes of a transfer
  // to the device, none for one from it.
  TTransfer Submit(usb_dev_handle* aHandle, uint8_t aTransfer, uint8_t anEndpoint, int aLength, const void* anOut,
                   const std::array<uint8_t, 8>* aSetup = nullptr) {
    TTransfer transfer{0, 0, 0, aTransfer, anEndpoint};
    if (Real.usb_get_device != nullptr && aHandle != nullptr) {
      if (const struct usb_device* device = Real.usb_get_device(aHandle)) {
        transfer.Device = device->devnum;
        if (device->bus != nullptr)
          transfer.Bus = static_cast<uint16_t>(std::strtoul(device->bus->dirname, nullptr, 10));
      }
    }
    TUSBCaptureEvent event = Event(transfer);
    event.Kind = 'S';
    event.Status = kUSBStatusInProgress;
    event.Length = aLength > 0 ? static_cast<uint32_t>(aLength) : 0;
    if (aSetup != nullptr) {
      event.HasSetup = true;
      event.Setup = *aSetup;
    }
    if (anOut != nullptr && aLength > 0) {
      const auto* bytes = static_cast<const uint8_t*>(anOut);
      event.Data.assign(bytes, bytes + aLength);
    }
    TLock lock(FLock);
    transfer.Id = event.Id = ++FNextId;
    Write(event, false);
    return transfer;
  }

  // The completion event: aResult is the call's (bytes moved or a negative code);
  // anIn holds the bytes that came from the device.
  void Complete(const TTransfer& aTransfer, int aResult, const void* anIn) {
    TUSBCaptureEvent event = Event(aTransfer);
    event.Kind = 'C';
    event.Id = aTransfer.Id;
    event.Status = aResult < 0 ? aResult : 0;
    event.Length = aResult > 0 ? static_cast<uint32_t>(aResult) : 0;
    if (anIn != nullptr && aResult > 0) {
      const auto* bytes = static_cast<const uint8_t*>(anIn);
      event.Data.assign(bytes, bytes + aResult);
    }
    TLock lock(FLock);
    Write(event, true);
    ++FTransfers;
  }

  unsigned long Transfers() {
    TLock lock(FLock);
    return FTransfers;
  }

  const TLibUSBBinding Real;

private:
  TUSBCaptureEvent Event(const TTransfer& aTransfer) const {
    TUSBCaptureEvent event;
    event.Transfer = aTransfer.Type;
    event.Endpoint = aTransfer.Endpoint;
    event.Device = aTransfer.Device;
    event.Bus = aTransfer.Bus;
    // A monotonic clock, started at the wall-clock time of the recording's start.
    const auto stamp = FWallStart.time_since_epoch() + (std::chrono::steady_clock::now() - FSteadyStart);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(stamp).count();
    event.Seconds = micros / 1000000;
    event.Microseconds = static_cast<int32_t>(micros % 1000000);
    return event;
  }

  // A completion is flushed, so that the file holds every transfer that ended even when
  // the program does not end well.
  void Write(const TUSBCaptureEvent& anEvent, bool aFlush) REQUIRES(FLock) {
    FRecord.clear();
    AppendUSBCaptureRecord(FRecord, anEvent);
    std::fwrite(FRecord.data(), 1, FRecord.size(), FFile);
    if (aFlush) std::fflush(FFile);
  }

  TMutex FLock;
  std::FILE* FFile PT_GUARDED_BY(FLock);
  std::vector<uint8_t> FRecord GUARDED_BY(FLock);
  uint64_t FNextId GUARDED_BY(FLock) = 0;
  unsigned long FTransfers GUARDED_BY(FLock) = 0;
  const std::chrono::system_clock::time_point FWallStart;
  const std::chrono::steady_clock::time_point FSteadyStart;
};

// Set while a recording runs; the recording references below are installed only then.
std::unique_ptr<TRecorder> gRecorder;
std::atomic<unsigned long> gLastTransfers{0};

// One transfer through aCall (the library's own entry point): its submission with the
// bytes anOut to the device, its completion with the bytes anIn from it.
template <typename Call>
int Recorded(usb_dev_handle* dev, uint8_t aTransfer, int ep, int size, const char* anOut, const char* anIn, Call aCall) {
  TRecorder& r = *gRecorder;
  const auto endpoint = static_cast<uint8_t>(ep);
  const TRecorder::TTransfer transfer = r.Submit(dev, aTransfer, endpoint, size, anOut);
  const int result = aCall(r.Real);
  r.Complete(transfer, result, anIn);
  return result;
}

int RecordedInterruptRead(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
  return Recorded(dev, utInterrupt, ep, size, nullptr, bytes,
                  [&](const TLibUSBBinding& usb) { return usb.usb_interrupt_read(dev, ep, bytes, size, timeout); });
}

int RecordedBulkRead(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
  return Recorded(dev, utBulk, ep, size, nullptr, bytes,
                  [&](const TLibUSBBinding& usb) { return usb.usb_bulk_read(dev, ep, bytes, size, timeout); });
}

int RecordedBulkWrite(usb_dev_handle* dev, int ep, const char* bytes, int size, int timeout) {
  return Recorded(dev, utBulk, ep, size, bytes, nullptr,
                  [&](const TLibUSBBinding& usb) { return usb.usb_bulk_write(dev, ep, bytes, size, timeout); });
}

// SET_CONFIGURATION on the default control endpoint.
int RecordedSetConfiguration(usb_dev_handle* dev, int configuration) {
  TRecorder& r = *gRecorder;
  const std::array<uint8_t, 8> setup{0x00, 0x09, static_cast<uint8_t>(configuration),
                                     static_cast<uint8_t>(configuration >> 8), 0, 0, 0, 0};
  const TRecorder::TTransfer transfer = r.Submit(dev, utControl, 0x00, 0, nullptr, &setup);
  const int result = r.Real.usb_set_configuration(dev, configuration);
  r.Complete(transfer, result, nullptr);
  return result;
}

// Puts aFunction in aReference when the library has the entry point.
template <typename Reference, typename Function>
void Wrap(Reference& aReference, Function aFunction) {
  if (aReference != nullptr) aReference = aFunction;
}

}  // namespace

bool StartUSBRecording(const std::string& aFileName, std::string& aError) {
  StopUSBRecording();
  const TLibUSBBinding& real = LibUSB();
  if (real.LibUSBHandle == nullptr) {
    aError = "no USB library is loaded";
    return false;
  }
  std::FILE* file = std::fopen(aFileName.c_str(), "wb");
  if (file == nullptr) {
    aError = std::strerror(errno);
    return false;
  }
  auto recorder = std::make_unique<TRecorder>(real, file);
  if (!recorder->Begin()) {
    aError = "the file header could not be written";
    return false;
  }
  gRecorder = std::move(recorder);
  gLastTransfers = 0;
  TLibUSBBinding& binding = MutableLibUSB();
  Wrap(binding.usb_interrupt_read, &RecordedInterruptRead);
  Wrap(binding.usb_bulk_read, &RecordedBulkRead);
  Wrap(binding.usb_bulk_write, &RecordedBulkWrite);
  Wrap(binding.usb_set_configuration, &RecordedSetConfiguration);
  return true;
}

void StopUSBRecording() {
  if (!gRecorder) return;
  MutableLibUSB() = gRecorder->Real;
  gLastTransfers = gRecorder->Transfers();
  gRecorder.reset();
}

bool USBRecordingActive() { return gRecorder != nullptr; }

unsigned long USBRecordedTransfers() { return gRecorder ? gRecorder->Transfers() : gLastTransfers.load(); }

}  // namespace g2

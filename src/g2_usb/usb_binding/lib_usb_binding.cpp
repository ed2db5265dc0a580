#include "lib_usb_binding.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "thread_annotations.h"
#include "usb_binding_internal.h"
#include <g2synth/usb_recording.h>

namespace g2 {

namespace {

TLibUSBBinding gBinding;

// A program may set the hook while another thread loads the library.
TMutex gHookLock;
TUSBLibraryMessageHook gMessageHook GUARDED_BY(gHookLock);

void ShowLibraryMessage(const std::string& text) {
  TUSBLibraryMessageHook hook;
  {
    TLock lock(gHookLock);
    hook = gMessageHook;
  }
  if (hook)
    hook(text);
  else
    std::cerr << text << std::endl;
}

std::string LibraryFileName(const std::string& fileName) {
  if (!fileName.empty()) return fileName;
  const char* named = std::getenv(USB_LIBRARY_VARIABLE);
  return named != nullptr && *named != '\0' ? named : USB_LIBRARY_DEFAULT;
}

}  // namespace

const TLibUSBBinding& LibUSB() { return gBinding; }

TLibUSBBinding& MutableLibUSB() { return gBinding; }

void SetUSBLibraryMessageHook(TUSBLibraryMessageHook hook) {
  TLock lock(gHookLock);
  gMessageHook = std::move(hook);
}

bool LoadUSBLibrary(const std::string& fileName) {
  UnloadUSBLibrary();
  void* handle = dlopen(LibraryFileName(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ShowLibraryMessage(USB_LIBRARY_MISSING);
    return false;
  }
  gBinding.LibUSBHandle = handle;
  ForEachEntryPoint(gBinding, [handle](const char* exportName, auto& reference) {
    reference = reinterpret_cast<std::remove_reference_t<decltype(reference)>>(dlsym(handle, exportName));
  });
  return true;
}

void UnloadUSBLibrary() {
  StopUSBRecording();  // puts the library's own references back
  void* handle = gBinding.LibUSBHandle;
  gBinding = TLibUSBBinding{};
  if (handle != nullptr) dlclose(handle);
}

std::optional<TUSBVersion> GetUSBVersion() {
  if (gBinding.usb_get_version == nullptr) return std::nullopt;
  const TUSBVersion* version = gBinding.usb_get_version();
  if (version == nullptr) return std::nullopt;
  return *version;
}

std::string FormatUSBVersion(const TUSBVersion::TNumbers& numbers) {
  return std::to_string(numbers.major) + "." + std::to_string(numbers.minor) + "." + std::to_string(numbers.micro) +
         "." + std::to_string(numbers.nano);
}

}  // namespace g2

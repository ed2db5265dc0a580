/*
 * Loads a libusb 0.1 implementation with dlopen and keeps its entry points in one process-wide
 * table, which callers read through LibUSB(). A load first unloads, then chooses the file and
 * looks up each export by name. Only the message hook has a lock; the table has none, so loading
 * and unloading must not overlap its use.
 */
#include "lib_usb_binding.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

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
    // Copied under the lock but called outside it, so a hook may itself set another hook without
    // deadlock.
    TLock lock(gHookLock);
    hook = gMessageHook;
  }
  if (hook)
    hook(text);
  else
    std::cerr << text << std::endl;
}

// The file to load, and whether G2_USB_LIBRARY named it.
std::pair<std::string, bool> LibraryFileName(const std::string& fileName) {
  if (!fileName.empty()) return {fileName, false};
  const char* named = std::getenv(USB_LIBRARY_VARIABLE);
  // A variable that is set but empty counts as unset.
  if (named != nullptr && *named != '\0') return {named, true};
  return {USB_LIBRARY_DEFAULT, false};
}

}  // namespace

const TLibUSBBinding& LibUSB() { return gBinding; }

TLibUSBBinding& MutableLibUSB() { return gBinding; }

void SetUSBLibraryMessageHook(TUSBLibraryMessageHook hook) {
  TLock lock(gHookLock);
  gMessageHook = std::move(hook);
}

std::string USBLibraryMissingText(const std::string& aFileName, bool aFromVariable, const std::string& aReason) {
  std::string reason = aReason;
  // With file "libx.so", the reason "libx.so: not found" becomes "not found"; the 2 covers the
  // colon and space.
  if (reason.rfind(aFileName + ": ", 0) == 0) reason.erase(0, aFileName.size() + 2);
  if (reason.empty()) reason = "unknown error";
  std::string text = "Cannot load the USB library " + aFileName;
  if (aFromVariable)
    text += std::string(" that ") + USB_LIBRARY_VARIABLE + " names";
  text += ": " + reason;
  if (!aFromVariable && aFileName == USB_LIBRARY_DEFAULT)
    text += std::string(" (install libusb 0.1, or name another library in ") + USB_LIBRARY_VARIABLE + ")";
  return text;
}

bool LoadUSBLibrary(const std::string& fileName) {
  UnloadUSBLibrary();
  const auto [file, fromVariable] = LibraryFileName(fileName);
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once.
    const char* reason = dlerror();
    ShowLibraryMessage(USBLibraryMissingText(file, fromVariable, reason != nullptr ? reason : ""));
    return false;
  }
  gBinding.LibUSBHandle = handle;
  ForEachEntryPoint(gBinding, [handle](const char* exportName, auto& reference) {
    // A missing export gives null here and does not make the load fail.
    reference = reinterpret_cast<std::remove_reference_t<decltype(reference)>>(dlsym(handle, exportName));
  });
  return true;
}

void UnloadUSBLibrary() {
  StopUSBRecording();  // puts the library's own references back
  void* handle = gBinding.LibUSBHandle;
  // Emptied after the recording has stopped, which would otherwise restore old references, and
  // before dlclose, so that none points into unloaded code.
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

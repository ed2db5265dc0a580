#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <string>

// The control entry point of the virtual G2 loaded as the USB library (libraryFile);
// "" when the command failed or the library is not loaded.
inline std::string VirtualG2Control(const char* libraryFile, const std::string& command) {
  using TControl = int (*)(const char*, char*, int);
  void* library = dlopen(libraryFile, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return "";
  auto control = reinterpret_cast<TControl>(dlsym(library, "g2v_control"));
  std::string reply;
  if (control != nullptr) {
    // Once: a command may act (a knob turn); replies of the tests are far shorter.
    reply.resize(size_t{4} << 20);
    const int length = control(command.c_str(), reply.data(), static_cast<int>(reply.size()));
    reply.resize(length >= 0 ? std::min(static_cast<size_t>(length), reply.size() - 1) : 0);
  }
  dlclose(library);
  return reply;
}

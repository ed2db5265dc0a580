#pragma once

// The control entry point of the virtual G2 for tests that load it through the USB
// binding: it takes g2v_control from the library the binding loaded (the same copy,
// so it sees the devices the binding opened) and turns its hex dumps into bytes.

#include <dlfcn.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace g2 {

class TVirtualG2Control {
public:
  // aLibrary must be loaded already (LoadUSBLibrary); this holds one more reference to it
  // until destruction, so the library stays while this object exists.
  explicit TVirtualG2Control(const char* aLibrary) : FLibrary(dlopen(aLibrary, RTLD_NOW | RTLD_NOLOAD)) {
    if (FLibrary != nullptr) FControl = reinterpret_cast<TControl>(dlsym(FLibrary, "g2v_control"));
  }
  ~TVirtualG2Control() {
    if (FLibrary != nullptr) dlclose(FLibrary);
  }
  TVirtualG2Control(const TVirtualG2Control&) = delete;
  TVirtualG2Control& operator=(const TVirtualG2Control&) = delete;

  // Whether the entry point was found.
  bool Loaded() const { return FControl != nullptr; }

  // Runs aCommand; the whole reply, or "failed: " and the reply when the command failed.
  std::string Run(const std::string& aCommand) const {
    if (FControl == nullptr) return "failed: no g2v_control";
    std::vector<char> reply(4096);
    int length = FControl(aCommand.c_str(), reply.data(), static_cast<int>(reply.size()));
    if (length >= static_cast<int>(reply.size())) {
      reply.resize(static_cast<size_t>(length) + 1);
      length = FControl(aCommand.c_str(), reply.data(), static_cast<int>(reply.size()));
    }
    const std::string text(reply.data());
    return length < 0 ? "failed: " + text : text;
  }

  // A dump command's hex reply as bytes (empty for a reply that is not hex).
  std::vector<uint8_t> Bytes(const std::string& aCommand) const {
    const std::string hex = Run(aCommand);
    std::vector<uint8_t> bytes;
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
  }

private:
  using TControl = int (*)(const char*, char*, int);
  void* FLibrary = nullptr;
  TControl FControl = nullptr;
};

}  // namespace g2

// The reply of the virtual G2 loaded as the USB library (libraryFile) to command; ""
// when the command failed or the library is not loaded.
inline std::string VirtualG2Control(const char* libraryFile, const std::string& command) {
  const g2::TVirtualG2Control control(libraryFile);
  const std::string reply = control.Run(command);
  return reply.rfind("failed: ", 0) == 0 ? "" : reply;
}

// The requests the virtual G2 has seen in its current or last session (the "request"
// lines of its stats: first message bytes, hex), in arrival order.
inline std::vector<std::string> VirtualG2Requests(const char* libraryFile) {
  std::vector<std::string> requests;
  std::istringstream stream(VirtualG2Control(libraryFile, "stats"));
  for (std::string line; std::getline(stream, line);)
    if (line.rfind("request ", 0) == 0) requests.push_back(line.substr(8));
  return requests;
}

// The stats counter aName of the virtual G2; -1 when there is none.
inline int VirtualG2Stat(const char* libraryFile, const std::string& aName) {
  std::istringstream stream(VirtualG2Control(libraryFile, "stats"));
  for (std::string line; std::getline(stream, line);)
    if (line.rfind(aName + " ", 0) == 0) return std::stoi(line.substr(aName.size() + 1));
  return -1;
}

#pragma once

// Sets an environment variable for the life of the object and puts back what was there
// (or unsets it) at its end. The virtual G2 reads its session variables at usb_open.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace g2 {

class TScopedEnv {
public:
  TScopedEnv(std::string aName, const std::string& aValue) : FName(std::move(aName)) {
    if (const char* old = std::getenv(FName.c_str())) FOld = old;
    setenv(FName.c_str(), aValue.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

}  // namespace g2

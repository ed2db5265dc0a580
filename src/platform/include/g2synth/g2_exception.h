#pragma once

#include <stdexcept>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The one exception class of the library. Its message is a fixed English text
// ("Read error.", "Crc error.", ...) that callers may show to a user as it is.
class G2SYNTH_EXPORT EG2Error : public std::runtime_error {
public:
  explicit EG2Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace g2

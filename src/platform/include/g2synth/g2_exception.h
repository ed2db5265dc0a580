#pragma once

#include <stdexcept>
#include <string>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The exception class of the library. Its message is a fixed English text
// ("Read error.", "Crc error.", ...) that callers may show to a user as it is.
class G2SYNTH_EXPORT EG2Error : public std::runtime_error {
public:
  explicit EG2Error(const std::string& message) : std::runtime_error(message) {}
};

// An EG2Error raised where the input ends before the data its reader needs (a chunk, a
// file header, a preset's chunk, a dump's block cut short), with the reader's own text;
// the file containers report it as a file cut short.
class G2SYNTH_EXPORT EG2EndOfData : public EG2Error {
public:
  using EG2Error::EG2Error;
};

}  // namespace g2

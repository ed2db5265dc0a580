#pragma once

// The fuzzed entry points: one function per target, compiled into the libFuzzer
// programs (clang, build-fuzz/) and into the replay test of the ordinary build, which
// runs every seed and every input that once failed through the same function.
//
// Each takes the bytes of one input (copied first into a heap buffer of exactly that
// size, so that a read past the end is caught) and returns 0. A defect that is not a
// crash (a saved file that loads to something else, an answer that breaks a rule) is
// raised as TFuzzFailure; the libFuzzer program aborts on it, the replay test reports it.
// Nothing else may leave these functions.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace g2::fuzz {

// A defect found in the library by an input.
class TFuzzFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Any container through the one door: load; when it loads, save to the same container,
// load again and save again: both saves must be equal.
int FuzzContainer(const uint8_t* data, size_t size);
// ModuleDef.xml and ParamDef.xml (the input split at its first zero byte) loaded as a
// definitions folder; when they load, a sample patch is loaded with them and saved.
int FuzzDefinitions(const uint8_t* data, size_t size);
// What the G2 sends: a sequence of messages through the checked parser and the
// response processors of one model.
int FuzzResponses(const uint8_t* data, size_t size);
// What a client may send: a sequence of commands applied to a model that holds four
// patches, as the G2's acknowledgement applies them.
int FuzzCommands(const uint8_t* data, size_t size);
// The TCP units of a sharing connection, read from a socket as the server reads them.
int FuzzSharingUnits(const uint8_t* data, size_t size);
// A client's queries answered from the model, each answer taken by a second model.
int FuzzClientAnswers(const uint8_t* data, size_t size);
// A USB capture file read; when it reads, written again and read again: the same events.
int FuzzUSBCapture(const uint8_t* data, size_t size);
// The index of a bank backup read; when it reads, written again and read again: the
// same entries.
int FuzzBankIndex(const uint8_t* data, size_t size);

struct TFuzzTarget {
  const char* Name;  // the folder of its corpus and regression inputs
  int (*Entry)(const uint8_t*, size_t);
};

// Every target, by name.
inline constexpr TFuzzTarget kFuzzTargets[] = {
    {"container", FuzzContainer},          {"definitions", FuzzDefinitions},
    {"responses", FuzzResponses},          {"commands", FuzzCommands},
    {"sharing_units", FuzzSharingUnits},   {"client_answers", FuzzClientAnswers},
    {"usb_capture", FuzzUSBCapture},       {"bank_index", FuzzBankIndex},
};

}  // namespace g2::fuzz

#pragma once

#include <exception>
#include <string>

// Runs action, which works on one file, and returns the text of the exception it
// raised (the library's EG2Error or any other std::exception), or "" when it raised
// none. A bad file thus ends in one error text and never stops the program.
template <class TAction>
std::string FileError(TAction&& action) {
  try {
    action();
  } catch (const std::exception& e) {  // EG2Error included
    return e.what();
  }
  return "";
}

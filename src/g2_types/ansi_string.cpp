#include "ansi_string.h"

namespace g2 {

std::string AnsiToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) AppendAnsiChar(text, static_cast<unsigned char>(c));
  return text;
}

}  // namespace g2

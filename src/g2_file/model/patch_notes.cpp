/*
 * Keeps the patch notes as ANSI bytes and converts them to and from UTF-8 lines.
 */
#include "patch_notes.h"

#include "ansi_string.h"

namespace g2 {

void TPatchNotes::Read(TPatchChunk& aChunk) {
  // The text has no length field: it takes the whole bytes left, counted before reading uses them
  // up.
  FText.assign(static_cast<size_t>(aChunk.GetReadBufferBitsLeft() / 8), '\0');
  for (char& c : FText) c = static_cast<char>(aChunk.ReadBits(8));
}

void TPatchNotes::Write(TPatchChunk& aChunk) const {
  for (char c : FText) aChunk.WriteBits(static_cast<uint8_t>(c), 8);
}

std::vector<std::string> TPatchNotes::GetLines() const {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < FText.size(); ++i) {
    const char c = FText[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(AnsiToUtf8(line));
      line.clear();
      // A CR LF pair is one break; without this skip it would add an empty line.
      if (c == '\r' && i + 1 < FText.size() && FText[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text without a closing break is still a line, while a final break adds no empty one.
  if (!line.empty()) lines.push_back(AnsiToUtf8(line));
  return lines;
}

void TPatchNotes::SetLines(const std::vector<std::string>& aLines) {
  FText.clear();
  for (const std::string& line : aLines) FText += Utf8ToAnsi(line) + "\r\n";
}

}  // namespace g2

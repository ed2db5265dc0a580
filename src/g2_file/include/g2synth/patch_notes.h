#pragma once

#include <string>
#include <vector>

#include <g2synth/g2synth_export.h>
#include <g2synth/patch_chunk.h>

namespace g2 {

// The notes text of a patch (chunk 0x6F): its whole body, one byte per character.
class G2SYNTH_EXPORT TPatchNotes {
public:
  // Empty text.
  void Init() { FText.clear(); }
  // Takes the rest of the current chunk's body as the text.
  void Read(TPatchChunk& aChunk);
  void Write(TPatchChunk& aChunk) const;
  // The text as UTF-8 lines (the line breaks of the text are CR LF, LF or CR).
  std::vector<std::string> GetLines() const;
  // The lines, each followed by CR LF, one byte per character (the low byte of each
  // character code of the UTF-8 lines).
  void SetLines(const std::vector<std::string>& aLines);

  const std::string& Text() const { return FText; }
  void SetText(std::string value) { FText = std::move(value); }

private:
  std::string FText;
};

}  // namespace g2

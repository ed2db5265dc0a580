#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <g2synth/g2synth_export.h>

namespace g2 {

// The longest name the G2 keeps for a patch or performance.
inline constexpr size_t kG2NameLength = 16;

// aText (UTF-8; a byte that is not part of valid UTF-8 counts as the Latin-1 character
// of that code) as a name the G2 can show: printable ASCII only (0x20-0x7E). A letter
// with an accent becomes its base letter ("é" -> "e", "Å" -> "A"), a ligature its
// letters ("æ" -> "ae", "ß" -> "ss"), every other character "_" (one per character, so
// control characters never pass). Not cut: the result may be longer than
// kG2NameLength; the caller decides (refuse or cut, with a word to the user).
G2SYNTH_EXPORT std::string G2NameFromText(std::string_view aText);

}  // namespace g2

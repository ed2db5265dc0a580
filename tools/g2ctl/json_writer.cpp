/*
 * Writes JSON straight to the stream, keeping just enough state to place commas and line breaks:
 * one flag per open object or array, and one that tells whether a key was just written. Keys and
 * values alike pass through BeforeValue, so a key brings the separator and its value follows on
 * the same line. Open and Close add and drop a level. JsonQuote turns text into literals and leans
 * on Utf8Sequence, which the JSON reader shares.
 */
#include "json_writer.h"

#include <cstdio>

#include <g2synth/ansi_string.h>

void TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  FOut << JsonQuote(name) << ": ";
  FAfterKey = true;
}

void TJsonWriter::String(std::string_view utf8) {
  BeforeValue();
  FOut << JsonQuote(utf8);
}

void TJsonWriter::Number(int64_t value) {
  BeforeValue();
  FOut << value;
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  FOut << (value ? "true" : "false");
}

// Writes the brackets itself instead of through Open, so no level is added and the numbers stay on
// one line: "a": [1, 2, 3].
void TJsonWriter::Member(std::string_view name, const std::vector<int>& values) {
  Key(name);
  BeforeValue();
  FOut << '[';
  for (size_t i = 0; i < values.size(); ++i) FOut << (i ? ", " : "") << values[i];
  FOut << ']';
}

void TJsonWriter::Member(std::string_view name, const std::vector<std::string>& values) {
  Key(name);
  BeginArray();
  for (const std::string& value : values) String(value);
  EndArray();
}

void TJsonWriter::NumberObject(TNumberMembers members) {
  BeginObject();
  for (const auto& [name, value] : members) Member(name, value);
  EndObject();
}

// After a key there is nothing to write, and at the top level there is no separator either.
// Otherwise the comma goes before the second and later items, so none is left over before the
// closing bracket.
void TJsonWriter::BeforeValue() {
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (FHasItems.empty()) return;
  if (FHasItems.back()) FOut << ',';
  FHasItems.back() = true;
  NewLine();
}

void TJsonWriter::Open(char bracket) {
  // Must come before the push, as it looks at the level that encloses the new one.
  BeforeValue();
  FOut << bracket;
  FHasItems.push_back(false);
}

// Needs an open level. The level is dropped before the line break, so the bracket lines up with
// the line that opened it; an empty object or array stays {} or []. Closing the outermost one ends
// the document with a newline.
void TJsonWriter::Close(char bracket) {
  const bool hadItems = FHasItems.back();
  FHasItems.pop_back();
  if (hadItems) NewLine();
  FOut << bracket;
  if (FHasItems.empty()) FOut << '\n';
}

void TJsonWriter::NewLine() { FOut << '\n' << std::string(2 * FHasItems.size(), ' '); }

// text must not be empty, for its first byte is read at once. code means something only when the
// result is not 0, since a failed sequence may leave a partial value in it.
size_t Utf8Sequence(std::string_view text, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t least = 0;  // the smallest code that needs this length
  if ((lead & 0xE0) == 0xC0) length = 2, least = 0x80, code = lead & 0x1Fu;
  else if ((lead & 0xF0) == 0xE0) length = 3, least = 0x800, code = lead & 0x0Fu;
  else if ((lead & 0xF8) == 0xF0) length = 4, least = 0x10000, code = lead & 0x07u;
  else return 0;
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // The bytes C0 AF would decode to 0x2F, which fits one byte; being below least, they are refused
  // as overlong.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

// The character that the single byte b means in the G2's character set (the model's
// names are single bytes), or U+FFFD when it means none.
uint32_t G2Character(unsigned char b) {
  const std::string utf8 = g2::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1));
  uint32_t code = 0;
  // The conversion counts only if it gave exactly one whole character.
  if (utf8.empty() || Utf8Sequence(utf8, code) != utf8.size()) return 0xFFFD;
  return code;
}

// Four digits reach up to U+FFFF; the buffer has room for the six characters and the closing null.
void AppendEscape(std::string& quoted, uint32_t code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
  quoted += escaped;
}

}  // namespace

std::string JsonQuote(std::string_view utf8) {
  std::string quoted = "\"";
  for (size_t at = 0; at < utf8.size();) {
    uint32_t code = 0;
    const size_t length = Utf8Sequence(utf8.substr(at), code);
    if (length == 0) {
      // Not UTF-8: a byte of a name that came in the G2's single-byte characters.
      AppendEscape(quoted, G2Character(static_cast<unsigned char>(utf8[at])));
      // Moves on by one byte only, so a well-formed sequence right after a stray byte is still
      // recognised.
      ++at;
      continue;
    }
    switch (code) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      default:
        // The control characters: C0, DEL and C1.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
          AppendEscape(quoted, code);
        else
          quoted.append(utf8.substr(at, length));
    }
    at += length;
  }
  return quoted + '"';
}

/*
 * Streams JSON without building a tree, working out commas and line breaks from a stack with one
 * flag per open bracket and a flag set between a key and its value. Keys and values pass through
 * BeforeValue, which reads and updates both. Closing the outermost bracket ends the document with
 * a line break.
 */
#include "json_writer.h"

#include <cstdio>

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

void TJsonWriter::Member(std::string_view name, const std::vector<int>& values) {
  Key(name);
  // Clears FAfterKey, since the numbers are written directly; otherwise the next key would go out
  // without its comma and line break.
  BeforeValue();
  FOut << '[';
  for (size_t i = 0; i < values.size(); ++i) FOut << (i ? ", " : "") << values[i];
  FOut << ']';
}

void TJsonWriter::NumberObject(TNumberMembers members) {
  BeginObject();
  for (const auto& [name, value] : members) Member(name, value);
  EndObject();
}

void TJsonWriter::BeforeValue() {
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  // A value outside any bracket needs neither comma nor indentation.
  if (FHasItems.empty()) return;
  if (FHasItems.back()) FOut << ',';
  FHasItems.back() = true;
  NewLine();
}

void TJsonWriter::Open(char bracket) {
  BeforeValue();
  FOut << bracket;
  FHasItems.push_back(false);
}

void TJsonWriter::Close(char bracket) {
  // Needs an open bracket, as back() on an empty vector is undefined. The level is popped before
  // NewLine so that the bracket lines up with the outer level; an empty object stays "{}".
  const bool hadItems = FHasItems.back();
  FHasItems.pop_back();
  if (hadItems) NewLine();
  FOut << bracket;
  if (FHasItems.empty()) FOut << '\n';
}

void TJsonWriter::NewLine() { FOut << '\n' << std::string(2 * FHasItems.size(), ' '); }

std::string JsonQuote(std::string_view utf8) {
  std::string quoted = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(c));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + '"';
}

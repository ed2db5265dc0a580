/*
 * Loads XML files and reads numbers and text from their nodes. Numbers that cannot be read become
 * 0, missing nodes become nullopt, and only RequiredChildValue and LoadXMLDocument raise errors
 * themselves.
 */
#include "xml_text.h"

#include <cstdint>
#include <limits>

#include "g2_exception.h"

namespace g2 {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than either base, so the digit test in GetInt rejects the character.
  return 99;
}

}  // namespace

// The whole text after leading blanks must be a number: "-$10" gives -16, but "12a" and "12 " give
// 0.
int GetInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) return 0;
    value = value * base + digit;
    // Stopping here keeps the next multiplication far from int64_t overflow. 2^31 itself may pass,
    // because "-2147483648" needs it; without the minus sign it is refused below.
    if (value > int64_t{1} << 31) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int>(value);
}

std::optional<std::string> FirstChildValue(pugi::xml_node node, const char* name) {
  const pugi::xml_node first = node.child(name).first_child();
  // A missing child gives a null node, whose first_child is null too, so one test covers both
  // cases. Only the first node is read: "12" followed by a CDATA section "3" gives "12", where
  // ChildTextContent gives "123".
  if (!first) return std::nullopt;
  return std::string(first.value());
}

std::string RequiredChildValue(pugi::xml_node node, const char* name) {
  std::optional<std::string> value = FirstChildValue(node, name);
  if (!value) throw EG2Error("\"" + std::string(name) + "\" missing or empty in \"" + node.name() + "\".");
  return *value;
}

std::optional<std::string> ChildTextContent(pugi::xml_node node, const char* name) {
  const pugi::xml_node child = node.child(name);
  if (!child) return std::nullopt;
  std::string text;
  ForEachDescendant(child, [&text](pugi::xml_node n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  });
  return text;
}

std::unique_ptr<pugi::xml_document> LoadXMLDocument(const std::string& fileName) {
  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result = document->load_file(fileName.c_str());
  // These failures come from reading the file, so the message leaves out the offset that helps to
  // locate a parse error.
  if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error ||
      result.status == pugi::status_out_of_memory)
    throw EG2Error("Error reading " + fileName + ": " + result.description() + ".");
  if (!result)
    throw EG2Error("Error parsing " + fileName + ": " + result.description() + " at offset " +
                   std::to_string(result.offset) + ".");
  return document;
}

}  // namespace g2

#pragma once

// Reading values out of the definition files' DOM: the two ways a child element's text
// is taken, the integer conversion and parsing a file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace g2 {

// The integer in text: optional leading blanks (spaces, tabs), an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". 0 when the whole text does
// not parse (a trailing blank included) or the number does not fit in 32 bits.
int GetInt(std::string_view text);

// The value of the first child node of node's first child named name (first-child
// value); nullopt when that child is absent or has no child node.
std::optional<std::string> FirstChildValue(pugi::xml_node node, const char* name);
// As FirstChildValue, but raises "\"<name>\" missing or empty in \"<element>\"." when
// absent: for the elements a definition must have.
std::string RequiredChildValue(pugi::xml_node node, const char* name);
// The concatenated text below node's first child named name (text content); nullopt
// when there is no such child. An empty child gives "".
std::optional<std::string> ChildTextContent(pugi::xml_node node, const char* name);

// Parses the file fileName. Raises EG2Error "Error parsing <file>: <reason> at offset
// <n>." when it is not well-formed XML, or the parser's text when it cannot be read.
std::unique_ptr<pugi::xml_document> LoadXMLDocument(const std::string& fileName);

// Calls f(node) for every node below root, depth first, in document order. Walks
// without recursion, so a deeply nested file cannot exhaust the stack.
template <class F>
void ForEachDescendant(pugi::xml_node root, F&& f) {
  pugi::xml_node n = root.first_child();
  while (n) {
    f(n);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) return;
    n = n.next_sibling();
  }
}

}  // namespace g2

#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "xml_text.h"

namespace g2 {

// The elements with one tag name below a DOM node, depth first in document order, seen
// through the element view TView. The elements stay owned by their document: a list and
// every view taken from it are valid only while that document lives.
template <class TView>
class TXMLElementList {
public:
  // Collects every descendant element of aNode whose name is exactly aTagName.
  TXMLElementList(pugi::xml_node aNode, const char* aTagName) : FNode(aNode) {
    ForEachDescendant(aNode, [this, aTagName](pugi::xml_node n) {
      if (n.type() == pugi::node_element && std::strcmp(n.name(), aTagName) == 0) FItems.push_back(n);
    });
  }

  int Count() const { return static_cast<int>(FItems.size()); }

protected:
  // The element at position aIndex; nullopt outside 0..Count-1.
  std::optional<TView> Item(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) return std::nullopt;
    return TView(FItems[static_cast<size_t>(aIndex)]);
  }
  // The value of the attribute "version" of the node the list was made on; "" without it.
  std::string Version() const { return FNode.attribute("version").value(); }

private:
  pugi::xml_node FNode;
  std::vector<pugi::xml_node> FItems;
};

}  // namespace g2

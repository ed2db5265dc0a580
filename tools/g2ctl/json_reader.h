#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small JSON reader for the files g2ctl writes itself (a backup's index): the whole
// text into a tree of values. Numbers are integers (what the writer writes); strings
// come back as UTF-8 (\uXXXX escapes included). Nesting deeper than 64 levels, text after
// the value, and anything malformed raise std::runtime_error with the byte offset.
struct TJsonValue {
  enum class TKind { Null, Bool, Number, String, Array, Object };
  TKind Kind = TKind::Null;
  bool Flag = false;
  int64_t Number = 0;
  std::string Text;
  std::vector<TJsonValue> Items;               // of an array
  std::map<std::string, TJsonValue> Members;   // of an object

  // The member aName of an object, or none.
  const TJsonValue* Member(const std::string& aName) const;
};

TJsonValue ParseJson(std::string_view aText);

#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small streaming JSON writer: values are written to the stream as they come, with
// two blanks of indentation per level. Strings are given as UTF-8 and written with
// quotes, backslashes and control characters escaped; what is written is always valid
// UTF-8, also when a string holds bytes that are not (see JsonQuote). The caller keeps
// the nesting right (a Key before every value inside an object, every Begin closed by
// its End).
class TJsonWriter {
public:
  // out is not owned and must outlive the writer.
  explicit TJsonWriter(std::ostream& out) : FOut(out) {}
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The name of the next member of the current object.
  void Key(std::string_view name);
  void String(std::string_view utf8);
  void Number(int64_t value);
  void Bool(bool value);

  // A member of the current object with a scalar value.
  void Member(std::string_view name, std::string_view utf8) { Key(name), String(utf8); }
  void Member(std::string_view name, const char* utf8) { Key(name), String(utf8); }
  void Member(std::string_view name, int value) { Key(name), Number(value); }
  void Member(std::string_view name, bool value) { Key(name), Bool(value); }
  // A member whose value is an array of numbers, written on one line.
  void Member(std::string_view name, const std::vector<int>& values);
  // A member whose value is an array of strings, one a line.
  void Member(std::string_view name, const std::vector<std::string>& values);

  // Numbers with their names: the members of an object.
  using TNumberMembers = std::initializer_list<std::pair<std::string_view, int>>;
  // An object value holding just these number members, in order.
  void NumberObject(TNumberMembers members);
  // A member whose value is such an object.
  void NumberObjectMember(std::string_view name, TNumberMembers members) { Key(name), NumberObject(members); }

private:
  // Writes what precedes a value: the comma and line break of an array element or
  // nothing after a key.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::ostream& FOut;
  std::vector<bool> FHasItems;  // per open object or array: whether it holds a value yet
  bool FAfterKey = false;
};

// One JSON document on out: an object whose one member name holds the array of items,
// each written as a value by writeItem(json, item). The shape of the file commands'
// documents ({"files": [...]}), for one file as for many.
template <class TItems, class TWriteItem>
void WriteArrayDocument(std::ostream& out, std::string_view name, const TItems& items, TWriteItem writeItem) {
  TJsonWriter json(out);
  json.BeginObject();
  json.Key(name);
  json.BeginArray();
  for (const auto& item : items) writeItem(json, item);
  json.EndArray();
  json.EndObject();
}

// text as a JSON string literal, quotes included: '"', '\' and the control characters
// (U+0000-U+001F, U+007F-U+009F) escaped, other UTF-8 as it is. A byte that is not part
// of well-formed UTF-8 (a raw 0xFC of a single-byte name) becomes the \u escape of the
// character it means in the G2's character set (AnsiToUtf8), or of U+FFFD.
std::string JsonQuote(std::string_view utf8);

// The length of the well-formed UTF-8 sequence at the start of text (1 to 4), or 0 when
// it does not start with one: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a code beyond U+10FFFF. code gets its character code.
size_t Utf8Sequence(std::string_view text, uint32_t& code);

/*
 * Parses JSON by recursive descent over a text that is viewed, not copied, with one cursor, FAt,
 * shared by all the methods. Document reads one value and insists that nothing but blanks follows;
 * Value chooses by the first character and calls itself for the contents of objects and arrays,
 * one level deeper each time. Errors leave through Fail, which throws, so a caller gets a whole
 * tree or none. Strings are checked with the same Utf8Sequence that the writer uses.
 */
#include "json_reader.h"

#include <stdexcept>

#include "json_writer.h"

namespace {

// Bounds the recursion of Value, so that a long run of opening brackets cannot exhaust the stack.
// The outermost value has depth 0; one at depth 64 is still read, one at 65 is refused.
constexpr int kMaxDepth = 64;

// Good for one Document call, since FAt is never set back to the start. The text must outlive the
// parser.
class TJsonParser {
public:
  explicit TJsonParser(std::string_view aText) : FText(aText) {}

  TJsonValue Document() {
    TJsonValue value = Value(0);
    Blanks();
    if (FAt != FText.size()) Fail("text after the value");
    return value;
  }

private:
  // Reports the position of FAt, which may already be past the character at fault, as after a bad
  // escape.
  [[noreturn]] void Fail(const std::string& aWhat) const {
    throw std::runtime_error("not valid JSON at byte " + std::to_string(FAt) + ": " + aWhat);
  }
  void Blanks() {
    while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\n' || FText[FAt] == '\r' || FText[FAt] == '\t'))
      ++FAt;
  }
  // Skips blanks and returns the next character without taking it. String does not use it, because
  // blanks inside a string belong to the text.
  char Peek() {
    Blanks();
    if (FAt >= FText.size()) Fail("the text ends");
    return FText[FAt];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++FAt;
  }
  // Takes aWord if the text continues with it. Just the prefix is compared: in "truex" the word is
  // taken and the x is then refused by whoever reads on.
  bool Word(std::string_view aWord) {
    if (FText.substr(FAt, aWord.size()) != aWord) return false;
    FAt += aWord.size();
    return true;
  }

  TJsonValue Value(int aDepth) {
    if (aDepth > kMaxDepth) Fail("nested too deeply");
    TJsonValue value;
    const char c = Peek();
    if (c == '{') {
      value.Kind = TJsonValue::TKind::Object;
      ++FAt;
      // The empty object is settled before the loop, so inside the loop a name must follow each
      // comma and {"a":1,} is refused.
      if (Peek() == '}') {
        ++FAt;
        return value;
      }
      for (;;) {
        if (Peek() != '"') Fail("expected a member name");
        std::string name = String();
        Expect(':');
        // A name that occurs twice keeps its last value.
        value.Members[name] = Value(aDepth + 1);
        if (Peek() == ',') {
          ++FAt;
          continue;
        }
        Expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.Kind = TJsonValue::TKind::Array;
      ++FAt;
      // As with objects, [] is handled here, and [1,] fails because Value finds no value at the
      // closing bracket.
      if (Peek() == ']') {
        ++FAt;
        return value;
      }
      for (;;) {
        value.Items.push_back(Value(aDepth + 1));
        if (Peek() == ',') {
          ++FAt;
          continue;
        }
        Expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.Kind = TJsonValue::TKind::String;
      value.Text = String();
      return value;
    }
    if (Word("true")) {
      value.Kind = TJsonValue::TKind::Bool;
      value.Flag = true;
      return value;
    }
    if (Word("false")) {
      value.Kind = TJsonValue::TKind::Bool;
      return value;
    }
    if (Word("null")) return value;
    // Whatever is left must be a number; for any other character Integer fails with "expected a
    // value".
    value.Kind = TJsonValue::TKind::Number;
    value.Number = Integer();
    return value;
  }

  // Reads an optional minus and digits. Value has called Peek before, so there is a character at
  // FAt. A fraction or exponent is not taken: of 1.5 the 1 is read, and the caller then refuses
  // the dot.
  int64_t Integer() {
    const bool negative = FText[FAt] == '-';
    if (negative) ++FAt;
    const size_t start = FAt;
    int64_t number = 0;
    while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') {
      // At most 18 digits are taken, not counting the sign, so the largest result,
      // 999999999999999999, fits int64_t and the multiplication cannot overflow.
      if (FAt - start >= 18) Fail("a number too large");
      number = number * 10 + (FText[FAt++] - '0');
    }
    if (FAt == start) Fail("expected a value");
    return negative ? -number : number;
  }

  // Takes exactly four hexadecimal digits, each adding four bits at the low end: 00e9 gives 0xE9.
  unsigned Hex4() {
    if (FAt + 4 > FText.size()) Fail("a short \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = FText[FAt++];
      code <<= 4;
      if (h >= '0' && h <= '9')
        code |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f')
        code |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        code |= static_cast<unsigned>(h - 'A' + 10);
      else
        Fail("a bad \\u escape");
    }
    return code;
  }

  // Puts the top bits of the code in a lead byte that tells the length, and six more in each
  // following byte: 0x20AC becomes E2 82 AC. The caller has already refused lone surrogates.
  static void AppendUtf8(std::string& aText, unsigned aCode) {
    if (aCode < 0x80) {
      aText += static_cast<char>(aCode);
    } else if (aCode < 0x800) {
      aText += static_cast<char>(0xC0 | (aCode >> 6));
      aText += static_cast<char>(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
      aText += static_cast<char>(0xE0 | (aCode >> 12));
      aText += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
      aText += static_cast<char>(0x80 | (aCode & 0x3F));
    } else {
      aText += static_cast<char>(0xF0 | (aCode >> 18));
      aText += static_cast<char>(0x80 | ((aCode >> 12) & 0x3F));
      aText += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
      aText += static_cast<char>(0x80 | (aCode & 0x3F));
    }
  }

  // Must be called with FAt on the opening quote; returns with FAt just after the closing one.
  std::string String() {
    ++FAt;  // the opening quote
    std::string text;
    for (;;) {
      if (FAt >= FText.size()) Fail("a string that does not end");
      const char c = FText[FAt++];
      if (c == '"') return text;
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        // JSON is UTF-8: a byte that starts no well-formed sequence is refused, so that
        // what is read is what a writer of the same text would write.
        uint32_t code = 0;
        // FAt is already past the lead byte, hence the FAt - 1 here and the length - 1 below.
        const size_t length = Utf8Sequence(FText.substr(FAt - 1), code);
        // Steps back first, so that the error names the offending byte.
        if (length == 0) --FAt, Fail("bytes that are not UTF-8");
        text.append(FText.substr(FAt - 1, length));
        FAt += length - 1;
        continue;
      }
      if (c != '\\') {
        text += c;
        continue;
      }
      if (FAt >= FText.size()) Fail("a string that does not end");
      const char e = FText[FAt++];
      switch (e) {
        case '"': case '\\': case '/': text += e; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          // Codes beyond 0xFFFF come as two escapes, each half giving ten bits: D83D and DE00 make
          // 0x10000 + 0xF400 + 0x200 = 0x1F600. Half a pair has no UTF-8 form and is refused.
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && FText.substr(FAt, 2) == "\\u") {
            FAt += 2;
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            Fail("a surrogate without its pair");
          }
          AppendUtf8(text, code);
          break;
        }
        default: Fail("a bad escape");
      }
    }
  }

  std::string_view FText;
  size_t FAt = 0;
};

}  // namespace

// The pointer leads into this value's own map, so it lasts no longer than the value. Values that
// are not objects have no members and give null.
const TJsonValue* TJsonValue::Member(const std::string& aName) const {
  const auto at = Members.find(aName);
  return at == Members.end() ? nullptr : &at->second;
}

// The tree holds copies of its strings, so aText may go away after the call. An empty text is an
// error, not a null value.
TJsonValue ParseJson(std::string_view aText) { return TJsonParser(aText).Document(); }

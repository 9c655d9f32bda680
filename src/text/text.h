// The text model: GBK byte strings (`Text`), byte sets (`Bytes`), 1-based lists of
// texts (`TextArray`) and the primitives on them. Every primitive returns a new value;
// a primitive whose result is empty returns it absent (only ConcatText returns a
// present empty text). Positions are 1-based byte positions; -1 means not found.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

// A GBK byte string that never holds a zero byte, or no text at all. Absent and empty
// behave alike everywhere except at a system interface, where an absent text goes as a
// null pointer and a present one as the address of its bytes.
class Text {
 public:
  Text() = default;  // absent
  // A null pointer gives an absent text, anything else (the literal "" too) a present
  // one holding the bytes before the first zero byte.
  Text(const char* s);  // NOLINT(google-explicit-constructor): literals are texts
  // Present; keeps the bytes before the first zero byte.
  explicit Text(std::string_view bytes);
  // Present; takes the buffer over, cut before its first zero byte.
  explicit Text(std::string&& bytes);

  bool IsAbsent() const { return !present_; }
  std::string_view View() const { return bytes_; }
  const std::string& Str() const { return bytes_; }
  // Null when absent: what a system interface receives.
  const char* Pointer() const { return present_ ? bytes_.c_str() : nullptr; }
  int Length() const { return static_cast<int>(bytes_.size()); }

  // Byte equality; absent equals empty.
  friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_; }

 private:
  friend Text TextFromTextBytes(std::string bytes);

  std::string bytes_;
  bool present_ = false;
};

// The empty result of a primitive: absent.
Text AbsentWhenEmpty(std::string bytes);
// The same for bytes made only of texts' bytes, which hold no zero byte: none is looked
// for, which spares a pass over a large result.
Text TextFromTextBytes(std::string bytes);

// An owned byte set; zero bytes allowed; absent counts as empty.
class Bytes {
 public:
  Bytes() = default;  // absent
  explicit Bytes(std::string_view bytes) : bytes_(bytes), present_(true) {}
  // Present; takes the buffer over (a page's body is not copied on its way).
  explicit Bytes(std::string&& bytes) : bytes_(std::move(bytes)), present_(true) {}
  explicit Bytes(const char* bytes) : Bytes(std::string_view(bytes)) {}

  bool IsAbsent() const { return !present_; }
  std::string_view View() const { return bytes_; }
  const std::string& Str() const { return bytes_; }
  const char* Pointer() const { return present_ ? bytes_.data() : nullptr; }
  char* MutablePointer() { return present_ ? bytes_.data() : nullptr; }
  int Length() const { return static_cast<int>(bytes_.size()); }

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.bytes_ == b.bytes_; }

 private:
  friend Text BytesToText(Bytes&& bytes);

  std::string bytes_;
  bool present_ = false;
};

Bytes BytesAbsentWhenEmpty(std::string bytes);

// A list of texts numbered from 1; an element may be absent (an empty piece).
class TextArray {
 public:
  const std::vector<Text>& Elements() const { return elements_; }
  friend void TextArrayAppend(TextArray* array, const Text& t);
void TextArrayAppend(TextArray* array, Text&& t);  // the same, without a copy
  friend void TextArrayAppend(TextArray* array, Text&& t);

 private:
  std::vector<Text> elements_;
};

int TextLength(const Text& text);
Text TextLeft(const Text& text, int n);
Text TextRight(const Text& text, int n);
Text TextMid(const Text& text, int start, int n);

// First occurrence at or after `start` (below 1 means the first byte), stepping by
// characters from the scan's first byte. An empty `sought` gives 1 when the scan start
// lies within the text.
int FindText(const Text& text, const Text& sought, std::optional<int> start, bool ignoreCase);
// Last occurrence lying wholly within the first start-1 bytes (all bytes when `start`
// is left out); candidates are character beginnings counted from the first byte.
int FindTextReverse(const Text& text, const Text& sought, std::optional<int> start,
                    bool ignoreCase);

Text ToLower(const Text& text);
// Blanks are 0x20 and the full-width space 0xA1 0xA1; a final unpartnered byte of
// 0x80 or above is cut off instead of trailing blanks.
Text TrimBoth(const Text& text);
Text RemoveAllSpaces(const Text& text);

// Left to right, non-overlapping. A left-out `count` or a negative one replaces every
// occurrence; `caseSensitive` true demands exact bytes. A final unpartnered byte
// reached while scanning is dropped.
Text ReplaceSubtext(const Text& text, const Text& sought, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive);

// Exact-byte split; empty pieces are absent elements; a separator at the very end adds
// no final empty piece; the empty text gives no element.
TextArray SplitText(const Text& text, const Text& separator);

// Full-width digits and signs count; 32-bit wrap-around without overflow check.
std::int32_t ToInt(const Text& text);

Text CharFromCode(unsigned char code);  // absent for 0
Text BlankText(int n);
Text ConcatText(std::initializer_list<Text> parts);  // always present
// The same bytes, present even when empty. Absence matters where a text reaches the
// system: a null pointer there means "none given", "" means "given, and empty".
inline Text PresentText(const Text& text) { return Text(text.View()); }
int CompareText(const Text& a, const Text& b);         // -1, 0 or 1

Bytes TextToBytes(const Text& text);
Text BytesToText(const Bytes& bytes);  // the bytes before the first zero byte
Text BytesToText(Bytes&& bytes);       // the same, taking the buffer over
int BytesLength(const Bytes& bytes);
Bytes BytesLeft(const Bytes& bytes, int n);
Bytes BlankBytes(int n);
Bytes ConcatBytes(std::initializer_list<Bytes> parts);
int CompareBytes(const Bytes& a, const Bytes& b);  // 0 when equal

int TextArraySize(const TextArray& array);
// Index below 1: fatal code 4; above the size: fatal code 1.
Text TextArrayAt(const TextArray& array, int i);
void TextArrayAppend(TextArray* array, const Text& t);
void TextArrayAppend(TextArray* array, Text&& t);  // the same, without a copy

}  // namespace lumivo

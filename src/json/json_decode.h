// Streaming JSON decoding: a pull parser over a base::Reader that reads exactly one JSON value,
// chunk by chunk, so that a response body is decoded while it arrives and memory follows the
// value, not the input. Records bind their fields straight from it (client/records.h); generic data
// (spec, status, DecodeValue) becomes a base::Value tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "base/value.h"

namespace json {

// The kind of a JSON value, as announced by its first byte.
enum class JSONKind { kNull, kBool, kNumber, kString, kArray, kObject };

// The kind's name in error texts: "null", "bool", "number", "string", "array", "object".
std::string_view JSONKindName(JSONKind kind);

// What one decoded value may hold. The defaults lie far above any real console answer (a list of
// a million domains fits) and stop an endless or absurd answer before it exhausts memory.
struct JSONLimits {
  size_t max_string = 16u << 20;   // bytes of one string or key, as decoded
  size_t max_elements = 4u << 20;  // elements of one array, members of one object
};

// Reads one JSON value from |in| by pulling chunks of kChunkSize bytes; whatever follows the
// value is looked at only by ExpectEnd. Not thread-safe; the reader must outlive the decoder.
//
// Use: Peek() announces the next value's kind; then exactly one of the Read*, Begin* or Skip
// calls consumes it. Inside an object, NextKey() steps to each member (then Peek its value);
// inside an array, NextElement() steps to each element. Every call returns the first syntax or
// input error it meets; after an error the decoder must not be used again.
//
// Error texts: "EOF" when the input holds no value at all, "unexpected EOF" when it ends inside
// one, the reader's own error when a read fails, and "invalid character 'X' <where>" for syntax
// errors (X quoted as a character literal, e.g. '\n'). Input beyond the limits fails with
// "exceeded max string length of N bytes", "exceeded max array length of N elements" or
// "exceeded max object size of N members", also while skipping.
class JSONDecoder {
 public:
  static constexpr size_t kChunkSize = 16 * 1024;
  // Objects and arrays nest at most this deep; deeper input is an error. Far beyond any real
  // answer, and shallow enough that freeing the tree (recursive) never exhausts the stack.
  static constexpr size_t kMaxDepth = 1000;

  // Reads from |in| within |limits| (the defaults for every answer; tests pass smaller ones).
  explicit JSONDecoder(base::Reader& in, JSONLimits limits = {});

  // Skips white space and sets |kind| to the kind of the value that starts there, consuming
  // nothing of it.
  base::Error Peek(JSONKind* kind);

  // Reads a string value, decoding escapes; invalid UTF-8 bytes and unpaired surrogate escapes
  // become U+FFFD. |out| is replaced; nullptr discards the text.
  base::Error ReadString(std::string* out);
  // Reads a number and gives its literal text as written (nullptr discards it).
  base::Error ReadNumber(std::string* literal);
  base::Error ReadBool(bool* out);
  base::Error ReadNull();

  // Consumes the '{' of an object; fails when nesting would exceed kMaxDepth.
  base::Error BeginObject();
  // Steps to the next member of the innermost object: sets |more|, and when true reads the key
  // into |key| (nullptr discards it) and the ':' after it. When false, the closing '}' is consumed.
  base::Error NextKey(bool* more, std::string* key);
  // Consumes the '[' of an array; fails when nesting would exceed kMaxDepth.
  base::Error BeginArray();
  // Steps to the next element of the innermost array: |more| false means the ']' was consumed.
  base::Error NextElement(bool* more);

  // Consumes the value whose kind Peek() gave, checking its syntax, nesting and limits but
  // building nothing and no number's range (SkipGenericValue checks that too).
  base::Error Skip(JSONKind kind);

  // After a whole value: reads the rest of the input and fails unless it is only white space,
  // with "invalid character 'X' after top-level value" or the reader's error.
  base::Error ExpectEnd();

  // Remembers the first mismatch between the input and its destination: "cannot unmarshal
  // <what> into field <field> of type <type>" ("into value of type <type>" when |field| is
  // empty). Decoding goes on past it, so a later syntax error is still the one reported.
  void SetTypeError(std::string_view what, std::string_view field, std::string_view type);
  // The first remembered mismatch, or no error.
  const base::Error& type_error() const { return type_error_; }

 private:
  // One open container: its kind and how many elements or members it has so far.
  struct Open {
    bool object;
    size_t count;
  };

  int PeekByte();
  int PeekNonSpace();
  size_t Ensure(size_t n);
  base::Error Unexpected() const;
  base::Error Push(bool object);
  base::Error Count(Open& top);
  base::Error ReadLiteral(std::string_view word);
  base::Error ReadEscape(std::string* out);
  void ReadDigits(std::string* literal);

  base::Reader& in_;
  const JSONLimits limits_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  base::Error read_err_;
  std::vector<Open> stack_;
  base::Error type_error_;
};

// Parses a JSON number literal as a double the way generic values hold numbers. Fails (returns
// false) only for magnitudes beyond the double range; values too small to represent become zero.
bool ParseJSONFloat(std::string_view literal, double* out);

// Reads the next value into a generic tree: objects as unordered maps (a repeated key keeps its
// last value, in the place of its first), arrays as lists, every number as a double. A number out
// of double range is recorded as a type error naming |field| and read as null.
base::Error ReadGenericValue(JSONDecoder& d, std::string_view field, base::Value* out);

// Reads the members of the object that Peek() announced into |m|, replacing the values of keys
// already there and appending new ones. Numbers as in ReadGenericValue.
base::Error ReadGenericObject(JSONDecoder& d, std::string_view field, base::ValueMap* m);

// Consumes the next value exactly as ReadGenericValue reads it (the same syntax, nesting and limit
// errors, the same type error for a number out of double range, named after |field| and the keys
// leading to it) but builds nothing, so its cost does not grow with the value's size.
base::Error SkipGenericValue(JSONDecoder& d, std::string_view field);

// Decodes the first JSON value of |in| into a generic tree (see ReadGenericValue); anything after
// it is ignored. Fails with the decoder's errors, or a number out of double range.
base::Result<base::Value> DecodeValue(base::Reader& in);

}  // namespace json

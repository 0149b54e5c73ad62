/*
 * Builds a JSON text by appending to one string as calls arrive. Every key or value first passes
 * through BeforeValue, which adds the separating comma using a stack of "nothing written yet"
 * flags: Open pushes one and Close pops one. A key sets after_key_ so that its value gets no
 * comma. Strings are escaped in Quoted, with Latin-1 texts turned into UTF-8 first. Nesting and
 * key/value order are the caller's to keep; the writer checks neither.
 */
#include "publish/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/latin1.h"
#include "base/utf8.h"

namespace ql::publish {

// Example: for {"a":1,"b":2}, Key("a") finds the flag true and adds nothing, Integer(1) follows a
// key and returns early, and Key("b") finds the flag false and adds the comma. With nothing open,
// no comma is ever written.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) text_ += ',';
  first_.back() = false;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  text_ += bracket;
  first_.push_back(true);
}

// On an empty stack only the bracket is appended.
void JsonWriter::Close(char bracket) {
  text_ += bracket;
  if (!first_.empty()) first_.pop_back();
}

JsonWriter& JsonWriter::BeginObject() {
  Open('{');
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Open('[');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  Quoted(name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

void JsonWriter::Quoted(std::string_view utf8) {
  text_ += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\b': text_ += "\\b"; break;
      case '\f': text_ += "\\f"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
          text_ += escaped;
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

JsonWriter& JsonWriter::Latin1(std::string_view text) {
  BeforeValue();
  Quoted(Latin1ToUtf8(text));
  return *this;
}

JsonWriter& JsonWriter::Utf8(std::string_view text) {
  // Malformed input goes through Latin1, so the output is valid UTF-8 either way.
  if (!IsUtf8(text)) return Latin1(text);
  BeforeValue();
  Quoted(text);
  return *this;
}

// NaN and infinity have no JSON form, hence null. to_chars without a format gives the shortest
// text that reads back as the same double, so 0.1 is written as 0.1.
JsonWriter& JsonWriter::Number(double value) {
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text_.append(digits, end.ptr);
  return *this;
}

JsonWriter& JsonWriter::Number(std::optional<double> value) {
  return value ? Number(*value) : Null();
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace ql::publish

#pragma once
// A small JSON writer (the broker's messages, `ports --json`): every
// string escaped, Latin-1 texts turned into UTF-8, bytes that are no UTF-8
// shown as U+FFFD, numbers exact and never NaN or infinite. Keys are the
// program's own ASCII names.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/latin1.h"
#include "base/utf8.h"

namespace ql {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the object's next member: ASCII without anything to escape.
  JsonWriter& Key(std::string_view name);

  // A core text, one Latin-1 character a byte.
  JsonWriter& Latin1(std::string_view text);
  // A UTF-8 text; one that is no well-formed UTF-8 is taken as Latin-1.
  JsonWriter& Utf8(std::string_view text);
  // Any bytes (a device's name): UTF-8 kept, each byte of none U+FFFD.
  JsonWriter& Bytes(std::string_view text);
  // The shortest text that reads back as `value`; null for NaN and infinity.
  JsonWriter& Number(double value);
  // null when empty.
  JsonWriter& Number(std::optional<double> value);
  JsonWriter& Integer(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text written so far.
  const std::string& Text() const { return text_; }

 private:
  // A comma before every value of an object or array but its first.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  // `utf8` as a JSON string, quotes and escapes included.
  void Quoted(std::string_view utf8);
  // `utf8` escaped, without quotes.
  void Escape(std::string_view utf8);

  std::string text_;
  std::vector<bool> first_;  // per open object or array: nothing in it yet
  bool after_key_ = false;
};


inline void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) text_ += ',';
  first_.back() = false;
}

inline void JsonWriter::Open(char bracket) {
  BeforeValue();
  text_ += bracket;
  first_.push_back(true);
}

inline void JsonWriter::Close(char bracket) {
  text_ += bracket;
  if (!first_.empty()) first_.pop_back();
}

inline JsonWriter& JsonWriter::BeginObject() {
  Open('{');
  return *this;
}

inline JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

inline JsonWriter& JsonWriter::BeginArray() {
  Open('[');
  return *this;
}

inline JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

inline JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  Quoted(name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

inline void JsonWriter::Escape(std::string_view utf8) {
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
}

inline void JsonWriter::Quoted(std::string_view utf8) {
  text_ += '"';
  Escape(utf8);
  text_ += '"';
}

inline JsonWriter& JsonWriter::Latin1(std::string_view text) {
  BeforeValue();
  Quoted(Latin1ToUtf8(text));
  return *this;
}

inline JsonWriter& JsonWriter::Utf8(std::string_view text) {
  if (!IsUtf8(text)) return Latin1(text);
  BeforeValue();
  Quoted(text);
  return *this;
}

inline JsonWriter& JsonWriter::Bytes(std::string_view text) {
  BeforeValue();
  text_ += '"';
  for (std::size_t i = 0; i < text.size();) {
    // The UTF-8 character that starts here, if one does.
    const std::size_t most = std::min<std::size_t>(4, text.size() - i);
    std::size_t length = 1;
    while (length <= most && !IsUtf8(text.substr(i, length))) ++length;
    if (length > most) {
      text_ += "\\ufffd";
      ++i;
      continue;
    }
    Escape(text.substr(i, length));
    i += length;
  }
  text_ += '"';
  return *this;
}

inline JsonWriter& JsonWriter::Number(double value) {
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text_.append(digits, end.ptr);
  return *this;
}

inline JsonWriter& JsonWriter::Number(std::optional<double> value) {
  return value ? Number(*value) : Null();
}

inline JsonWriter& JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

inline JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

inline JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace ql

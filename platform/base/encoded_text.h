#pragma once
// Text in each of its two encodings, a type of its own where they meet: what
// other programs and the system say, the repair's report, the settings files
// on disk, backups, message boxes. Runtime text is CP1252 bytes (the tables, the
// "..."_cp literals, settings once read) and, inside each library, a plain
// std::string. UTF-8 is the text of the disk, of paths, of terminals and of
// what other programs write. Neither turns into the other by itself: the one
// way across is toUtf8Text or toRuntimeText.
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace rt {

class Utf8Text {
 public:
  Utf8Text() = default;
  // Bytes known to be UTF-8 (what a file on disk or another program holds).
  explicit Utf8Text(std::string utf8) : bytes_(std::move(utf8)) {}

  const std::string& utf8() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  Utf8Text& operator+=(const Utf8Text& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  friend Utf8Text operator+(Utf8Text text, const Utf8Text& more) { return text += more; }
  friend bool operator==(const Utf8Text&, const Utf8Text&) = default;

 private:
  std::string bytes_;
};

class RuntimeText {
 public:
  RuntimeText() = default;
  // A std::string of a library is runtime text, as is a literal (ASCII, or
  // "..."_cp).
  RuntimeText(std::string cp1252) : bytes_(std::move(cp1252)) {}
  RuntimeText(std::string_view cp1252) : bytes_(cp1252) {}
  RuntimeText(const char* cp1252) : bytes_(cp1252) {}
  // UTF-8 crosses only by toRuntimeText.
  RuntimeText(const Utf8Text&) = delete;

  const std::string& cp1252() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  RuntimeText& operator+=(std::string_view more) {
    bytes_ += more;
    return *this;
  }
  friend bool operator==(const RuntimeText&, const RuntimeText&) = default;

 private:
  std::string bytes_;
};

// The system's description of an error (errno, std::error_code).
Utf8Text systemMessage(int error);
Utf8Text systemMessage(const std::error_code& error);

// For diagnostics and test failures: the bytes of UTF-8 text, and runtime
// text in its UTF-8 form, so that a terminal shows either as it reads.
std::ostream& operator<<(std::ostream& out, const Utf8Text& text);
std::ostream& operator<<(std::ostream& out, const RuntimeText& text);

// The named crossings (cp1252.h's codec).
Utf8Text toUtf8Text(const RuntimeText& text);
RuntimeText toRuntimeText(const Utf8Text& text);

}  // namespace rt

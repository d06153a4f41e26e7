/*
 * Parses an INI file's bytes into a vector of Line records, each keeping its raw UTF-8 text and
 * its own line break, so text() rebuilds untouched lines byte for byte. The constructor decodes
 * UTF-16, drops end-of-file marks and a byte-order mark, then splits the text into lines and
 * classifies each with parseLine. Lookups go through findSection, which gives the line range of
 * the first matching header, and findEntry, which searches that range by upper-cased key. setValue
 * checks its input with canHold, then replaces a line in place or adds lines through insertLine,
 * which gives new lines the file's break.
 */
#include "platform/base/ini_document.h"

#include "platform/base/cp1252.h"
#include "platform/base/text_order.h"

namespace rt {
namespace {

// The UTF-8 byte-order mark; a file that had one gets it back from text().
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// '\r' counts as a blank, so a lone carriage return inside a line never ends up in a name or
// value.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The form parseLine stores in Line::key, so a caller's "  dbpath " matches a file's "DBPath".
std::string matchKey(std::string_view cp1252Name) { return upper(trimBlanks(cp1252Name)); }

}  // namespace

IniDocument::IniDocument(std::string_view fileBytes) {
  std::string_view text = fileBytes;
  // When decoding succeeds, `text` views the string held by `decoded`, which lives until the
  // constructor returns; each line is copied out before then.
  const std::optional<std::string> decoded = utf16ToUtf8(fileBytes);
  if (decoded) {
    text = *decoded;
    mended_ = true;  // written back as UTF-8, the program's own encoding
  } else if (!readsAsText(fileBytes)) {
    isText_ = false;
    return;
  }
  // Every trailing 0x1A is removed, however many there are.
  while (text.ends_with('\x1A')) {
    text.remove_suffix(1);
    mended_ = true;
  }
  if (text.starts_with(kByteOrderMark)) {
    byteOrderMark_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  if (text.empty()) return;
  // The break style comes from the first line only: "a=1\r\nb=2\n" gives "\r\n" to every inserted
  // line.
  const std::size_t firstBreak = text.find('\n');
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
    lineBreak_ = "\r\n";
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view lineBreak = "\n";
    // The last line without a break gets an empty one, so text() adds no break the file lacked.
    if (end == std::string_view::npos) {
      end = text.size();
      lineBreak = "";
    }
    std::string_view line = text.substr(pos, end - pos);
    // Only a '\r' right before '\n' belongs to the break; one at the very end of the file stays in
    // `raw`.
    if (!lineBreak.empty() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      lineBreak = "\r\n";
    }
    lines_.push_back(parseLine(std::string(line), &mended_));
    lines_.back().lineBreak = std::string(lineBreak);
    // After a final '\n', pos equals the size and the loop ends, so "a=1\n" yields a single line,
    // not a trailing empty one.
    pos = end + 1;
  }
}

IniDocument::Line IniDocument::parseLine(std::string raw, bool* mended) {
  for (char& c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Tab and CR are kept; other control bytes and DEL become spaces in `raw` itself, so the
    // mended form is what gets written back.
    if ((b < 0x20 && c != '\t' && c != '\r') || b == 0x7F) {
      c = ' ';
      if (mended != nullptr) *mended = true;
    }
  }
  Line line;
  line.raw = std::move(raw);
  // Names and values are taken from the CP1252 form; `raw` stays UTF-8.
  const std::string text = utf8ToCp1252(line.raw);
  const std::string_view body = trimBlanks(text);
  if (body.empty() || body.front() == ';') return line;
  if (body.front() == '[') {
    const std::size_t close = body.find(']');
    // A '[' without ']' stays Kind::Other; anything after ']' is ignored, so "[Main] x" is the
    // section "Main".
    if (close == std::string_view::npos) return line;
    line.kind = Kind::Section;
    line.name = std::string(trimBlanks(body.substr(1, close - 1)));
    line.key = upper(line.name);
    return line;
  }
  const std::size_t equals = body.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = Kind::Entry;
  // Split at the first '=', so "a=b=c" is entry "a" with value "b=c".
  line.name = std::string(trimBlanks(body.substr(0, equals)));
  line.key = upper(line.name);
  line.value = std::string(trimBlanks(body.substr(equals + 1)));
  return line;
}

Utf8Text IniDocument::text() const {
  std::string out;
  if (byteOrderMark_) out += kByteOrderMark;
  for (const Line& line : lines_) out += line.raw + line.lineBreak;
  return Utf8Text(std::move(out));
}

// The range stops at the next header of any name, so entries under a later header with the same
// name are never found by value() or entries().
std::optional<std::pair<std::size_t, std::size_t>> IniDocument::findSection(
    std::string_view key) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Kind::Section || lines_[i].key != key) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::findEntry(std::string_view section,
                                                  std::string_view entry) const {
  const auto range = findSection(matchKey(section));
  if (!range) return std::nullopt;
  const std::string key = matchKey(entry);
  // The search starts after the header line and stays within the first section of that name.
  for (std::size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Kind::Entry && lines_[i].key == key) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view entry) const {
  const auto i = findEntry(section, entry);
  if (!i) return std::nullopt;
  return lines_[*i].value;
}

// The first occurrence of each key wins; later duplicates in the section are skipped, as value()
// would skip them.
std::vector<std::pair<std::string, std::string>> IniDocument::entries(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto range = findSection(matchKey(section));
  if (!range) return out;
  std::vector<std::string> seen;
  for (std::size_t i = range->first + 1; i < range->second; ++i) {
    const Line& line = lines_[i];
    if (line.kind != Kind::Entry) continue;
    bool duplicate = false;
    for (const std::string& key : seen) duplicate = duplicate || key == line.key;
    if (duplicate) continue;
    seen.push_back(line.key);
    out.emplace_back(line.name, line.value);
  }
  return out;
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // A header is listed only when findSection picks it as the first with its key: "[A] ... [a]"
    // lists "A" once.
    if (lines_[i].kind == Kind::Section && findSection(lines_[i].key)->first == i) {
      names.push_back(lines_[i].name);
    }
  }
  return names;
}

IniDocument::Line IniDocument::makeEntry(std::string_view entry, std::string_view value) {
  // Building the text and parsing it keeps the new line's raw text, name and value consistent; the
  // value is written as given but reads back trimmed, so " 1 " is stored as "x= 1 " and read as
  // "1".
  return parseLine(cp1252ToUtf8(std::string(trimBlanks(entry)) + "=" + std::string(value)));
}

bool IniDocument::canHold(std::string_view section, std::string_view entry,
                          std::string_view value) {
  const auto hasBreak = [](std::string_view s) {
    // The explicit length of 3 puts the NUL byte in the set.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  section = trimBlanks(section);
  entry = trimBlanks(entry);
  return !section.empty() && !entry.empty() && !hasBreak(section) && !hasBreak(entry) &&
         !hasBreak(value) && section.find(']') == std::string_view::npos &&
         entry.find('=') == std::string_view::npos && entry.front() != ';' && entry.front() != '[';
}

bool IniDocument::setValue(std::string_view section, std::string_view entry,
                           std::string_view value) {
  if (!canHold(section, entry, value)) return false;
  if (const auto i = findEntry(section, entry)) {
    // The name keeps the spelling the file gave it, the line its break.
    Line replaced = makeEntry(lines_[*i].name, value);
    // Keeping the old break means a last line without one still ends the file without one.
    replaced.lineBreak = std::move(lines_[*i].lineBreak);
    lines_[*i] = std::move(replaced);
    return true;
  }
  if (const auto range = findSection(matchKey(section))) {
    // After the section's last line that is not blank, so the blank lines
    // that separate it from the next section stay in place.
    std::size_t at = range->second;
    while (at > range->first + 1 && trimBlanks(lines_[at - 1].raw).empty()) --at;
    // The backward scan never passes the header, so in a section holding only blank lines the
    // entry goes right after the header.
    insertLine(at, makeEntry(entry, value));
    return true;
  }
  // A blank line separates the new section from the previous text, unless the file is empty or
  // already ends in a blank line.
  if (!lines_.empty() && !trimBlanks(lines_.back().raw).empty()) insertLine(lines_.size(), Line{});
  insertLine(lines_.size(), parseLine(cp1252ToUtf8("[" + std::string(trimBlanks(section)) + "]")));
  insertLine(lines_.size(), makeEntry(entry, value));
  return true;
}

void IniDocument::insertLine(std::size_t at, Line line) {
  // A line inserted anywhere before the end always takes the file's break.
  line.lineBreak = lineBreak_;
  // A file that ended without a line break still does.
  if (at == lines_.size() && !lines_.empty() && lines_.back().lineBreak.empty()) {
    lines_.back().lineBreak = lineBreak_;
    line.lineBreak.clear();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

bool IniDocument::removeEntry(std::string_view section, std::string_view entry) {
  const auto i = findEntry(section, entry);
  if (!i) return false;
  // Only the first matching entry goes; a later duplicate in the section then becomes the one
  // value() returns.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
  return true;
}

}  // namespace rt

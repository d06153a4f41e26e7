/*
 * Emulates a registry in the INI file registry.ini in the Windows folder: each key is a section
 * named after its root and its escaped parts, and each value is an entry whose data starts with a
 * tag that tells a string from a number. Every query parses the whole file again through
 * readRegistry, so nothing is cached between calls. Every change goes through editFileAtomically,
 * which rereads, edits and rewrites the file under a lock, so writers in several processes follow
 * each other. Existence checks and subkey listings compare key names without regard to case,
 * through upper.
 */
#include "platform/base/registry_store.h"

#include "platform/base/ini_document.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/base/safe_file.h"
#include "platform/base/text_order.h"

namespace rt {
namespace {

// Stored data starts with one of these tags; an entry with neither is skipped when read.
constexpr std::string_view kStringTag = "s:";
constexpr std::string_view kNumberTag = "n:";
// Entry name of a key's unnamed default value; a real value whose name starts with "@" is escaped,
// so the two never collide.
constexpr std::string_view kDefaultValueName = "@";

// Names and texts are kept readable in the file; only what the INI format
// would misread is written as %XX.
enum class Part { KeyName, ValueName, Data };

// Always escaped: control bytes, DEL, '%' itself, and a space at either end, which INI parsing
// could trim. Key parts also escape brackets and ';'. Value names escape '=' anywhere, and '[',
// ';' or '@' only as the first byte, e.g. "@x" is written as "%40x". Key parts never hold a
// backslash, because sectionName splits on it first.
bool needsEscape(std::string_view text, std::size_t i, Part part) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F || c == '%') return true;
  if (c == ' ' && (i == 0 || i + 1 == text.size())) return true;
  switch (part) {
    case Part::KeyName:
      return c == ']' || c == '[' || c == ';';
    case Part::ValueName:
      return c == '=' || ((c == '[' || c == ';' || c == '@') && i == 0);
    case Part::Data:
      return false;
  }
  return false;
}

// Each escaped byte becomes '%' and two uppercase hex digits, e.g. the value name "a=b" becomes
// "a%3Db".
std::string escape(std::string_view text, Part part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (needsEscape(text, i, part)) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Accepts both cases; -1 tells unescape to leave a malformed sequence as written.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes any "%XX" with two hex digits, e.g. "%3D" becomes "="; "%G1" or a trailing "%4" stays as
// it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "HKEY_CURRENT_USER\Software\Tolvane\Varneta": the root's name and the
// key's parts, empty parts dropped, each escaped.
std::string sectionName(RegistryRoot root, std::string_view keyPath) {
  // Example: root CurrentUser and "Software\\X\" give "HKEY_CURRENT_USER\Software\X"; an empty
  // path gives the root's name alone.
  std::string section =
      root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  std::size_t pos = 0;
  while (pos <= keyPath.size()) {
    std::size_t end = keyPath.find('\\', pos);
    if (end == std::string_view::npos) end = keyPath.size();
    if (end > pos) section += "\\" + escape(keyPath.substr(pos, end - pos), Part::KeyName);
    pos = end + 1;
  }
  return section;
}

// An empty name maps to "@", the default value.
std::string entryName(std::string_view valueName) {
  return valueName.empty() ? std::string(kDefaultValueName) : escape(valueName, Part::ValueName);
}

// A number's text is its decimal form; a string's number is whatever textToNumber reads from its
// text.
std::optional<RegistryValue> decodeValue(std::string_view entry, std::string_view stored) {
  RegistryValue value;
  value.name = entry == kDefaultValueName ? std::string() : unescape(entry);
  if (stored.starts_with(kNumberTag)) {
    value.type = RegistryValue::Type::Number;
    value.number = textToNumber(stored.substr(kNumberTag.size()));
    value.text = std::to_string(value.number);
  } else if (stored.starts_with(kStringTag)) {
    value.text = unescape(stored.substr(kStringTag.size()));
    value.number = textToNumber(value.text);
  } else {
    return std::nullopt;  // not written by this store
  }
  return value;
}

// A missing or unreadable file reads as an empty document, in which only the roots exist.
IniDocument readRegistry() {
  std::optional<std::string> text = readWholeFile(registryFilePath());
  return text ? IniDocument(*text) : IniDocument();
}

// True only for a strict descendant: "A\B" is below "A", but "AB" and "A" itself are not.
bool isBelow(const std::string& section, const std::string& parentKey) {
  return section.size() > parentKey.size() + 1 && section.starts_with(parentKey) &&
         section[parentKey.size()] == '\\';
}

int writeEntry(RegistryRoot root, std::string_view keyPath, std::string_view name,
               const std::string& stored) {
  const std::string section = sectionName(root, keyPath);
  const std::string entry = entryName(name);
  // Names longer than 4096 bytes after escaping are refused before the file is touched.
  if (section.size() > 4096 || entry.size() > 4096) return registry_status::InvalidName;
  // The file is reread under the lock, so the edit applies to its current content, not to an
  // earlier read.
  const bool written = editFileAtomically(registryFilePath(), [&](std::string& content) {
    IniDocument document(content);
    if (!document.setValue(section, entry, stored)) return false;
    content = document.text().utf8();
    return true;
  });
  return written ? registry_status::Ok : registry_status::AccessDenied;
}

}  // namespace

std::filesystem::path registryFilePath() { return windowsFolder() / "registry.ini"; }

// A key exists when some section is the key itself or lies below it, so an intermediate key with
// no section of its own still exists.
bool registryKeyExists(RegistryRoot root, std::string_view keyPath) {
  const std::string key = upper(sectionName(root, keyPath));
  const IniDocument document = readRegistry();
  for (const std::string& section : document.sectionNames()) {
    const std::string name = upper(section);
    if (name == key || isBelow(name, key)) return true;
  }
  // A bare root name has no backslash.
  return key.find('\\') == std::string::npos;  // the roots always exist
}

std::optional<std::vector<RegistryValue>> registryValues(RegistryRoot root,
                                                         std::string_view keyPath) {
  // A missing key answers nullopt; an existing key with no values answers an empty list.
  if (!registryKeyExists(root, keyPath)) return std::nullopt;
  std::vector<RegistryValue> values;
  for (const auto& [entry, stored] : readRegistry().entries(sectionName(root, keyPath))) {
    if (auto value = decodeValue(entry, stored)) values.push_back(std::move(*value));
  }
  return values;
}

std::optional<RegistryValue> registryRead(RegistryRoot root, std::string_view keyPath,
                                          std::string_view name) {
  const std::string entry = entryName(name);
  // An entry that is present but carries no tag answers nullopt, just as a missing one does.
  const std::optional<std::string> stored = readRegistry().value(sectionName(root, keyPath), entry);
  if (!stored) return std::nullopt;
  return decodeValue(entry, *stored);
}

// Lists the immediate children of the key, taken from every deeper section, in the order the
// document lists its sections.
std::vector<std::string> registrySubkeys(RegistryRoot root, std::string_view keyPath) {
  const std::string key = upper(sectionName(root, keyPath));
  std::vector<std::string> names;
  std::vector<std::string> seen;
  for (const std::string& section : readRegistry().sectionNames()) {
    if (!isBelow(upper(section), key)) continue;
    std::string child = section.substr(key.size() + 1);
    child = child.substr(0, child.find('\\'));
    const std::string childKey = upper(child);
    bool duplicate = false;
    // Children differing only in case count once; the spelling of the first one found is kept.
    for (const std::string& s : seen) duplicate = duplicate || s == childKey;
    if (duplicate) continue;
    seen.push_back(childKey);
    names.push_back(unescape(child));
  }
  return names;
}

// Text is escaped only where INI parsing would misread it.
int registryWriteString(RegistryRoot root, std::string_view keyPath, std::string_view name,
                        std::string_view text) {
  return writeEntry(root, keyPath, name, std::string(kStringTag) + escape(text, Part::Data));
}

int registryWriteNumber(RegistryRoot root, std::string_view keyPath, std::string_view name,
                        std::int64_t number) {
  return writeEntry(root, keyPath, name, std::string(kNumberTag) + std::to_string(number));
}

// When the entry is absent, the edit answers false, so the file is left unrewritten and the result
// is NotFound rather than AccessDenied.
int registryDeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) {
  bool found = false;
  const bool written = editFileAtomically(registryFilePath(), [&](std::string& content) {
    IniDocument document(content);
    found = document.removeEntry(sectionName(root, keyPath), entryName(name));
    if (found) content = document.text().utf8();
    return found;
  });
  if (!written) return registry_status::AccessDenied;
  return found ? registry_status::Ok : registry_status::NotFound;
}

}  // namespace rt

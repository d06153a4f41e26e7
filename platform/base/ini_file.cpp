/*
 * Serves named settings files through IniDocument: iniFilePath turns a runtime file name into a
 * disk path, every read parses the whole file again, and putIni edits it through
 * editFileAtomically with a callback that parses, sets the value and hands back the new text. A
 * process-wide observer, set by setIniMendedObserver, hears of writes that stored a mended file.
 * textToNumber reads integers the runtime's way, stopping at the 64-bit limits.
 */
#include "platform/base/ini_file.h"

#include <cerrno>
#include <limits>

#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_document.h"
#include "platform/base/paths.h"
#include "platform/base/safe_file.h"
#include "platform/base/system_reason.h"

namespace rt {
namespace {

IniMendedObserver& mendedObserver() {
  static IniMendedObserver observer;
  return observer;
}

// A file that cannot be read gives an empty document, so lookups fall back to their defaults.
IniDocument readIni(std::string_view file) {
  std::optional<std::string> text = readWholeFile(iniFilePath(file));
  return text ? IniDocument(*text) : IniDocument();
}

}  // namespace

std::filesystem::path iniFilePath(std::string_view file) {
  // Blanks are trimmed at both ends, so a name of only spaces means WIN.INI.
  file = clip(file);
  while (!file.empty() && file.front() == ' ') file.remove_prefix(1);
  if (file.empty()) return resolveIn(windowsFolder(), "WIN.INI");
  // A backslash, slash or colon means a folder is named: ".\a.ini" and "C:a.ini" go to
  // resolvePath, "Agenda.ini" to the Windows folder.
  if (file.find_first_of("\\/:") == std::string_view::npos) {
    return resolveIn(windowsFolder(), file);
  }
  return resolvePath(file);
}

std::string getIni(std::string_view section, std::string_view entry, std::string_view defaultValue,
                   std::string_view file) {
  std::optional<std::string> value = readIni(file).value(section, entry);
  return value ? *value : std::string(defaultValue);
}

bool putIni(std::string_view section, std::string_view entry, std::string_view value,
            std::string_view file, int* failure) {
  bool accepted = true;
  bool mended = false;
  const std::filesystem::path path = iniFilePath(file);
  int error = 0;
  const bool written = editFileAtomically(
      path,
      [&](std::string& content) {
        IniDocument document(content);
        // A file that is not text, or a name or value canHold refuses, leaves `accepted` false and
        // the content untouched.
        accepted = document.isText() && document.setValue(section, entry, value);
        if (!accepted) return false;
        std::string text = document.text().utf8();
        // Storing a value that is already there gives identical text; the callback returns false
        // then, while `accepted` stays true.
        if (text == content) return false;
        mended = document.mended();
        content = std::move(text);
        return true;
      },
      &error);
  if (written && accepted && mended && mendedObserver()) mendedObserver()(path);
  // A failed write outranks a refusal; EIO stands in when the write failed without reporting an
  // errno.
  if (failure) *failure = !written ? (error != 0 ? error : EIO) : !accepted ? EINVAL : 0;
  return written && accepted;
}

std::string iniWriteFailureText(std::string_view file, int failure) {
  const std::string reason =
      failure == EINVAL ? "el archivo no es de texto o el valor no puede guardarse en él"_cp
                        : systemReason(failure);
  std::string text = "No se pudo guardar la configuración en el archivo "_cp +
                     runtimeName(iniFilePath(file).filename()) + ": " + reason;
  // The reasons start as sentences do; here they follow a colon.
  const std::size_t first = text.size() - reason.size();
  // Only ASCII capitals are lowered; the size check covers an empty reason.
  if (first < text.size() && text[first] >= 'A' && text[first] <= 'Z') text[first] += 'a' - 'A';
  return text + ".";
}

void setIniMendedObserver(IniMendedObserver observer) { mendedObserver() = std::move(observer); }

bool iniFileIsText(std::string_view file) {
  const std::optional<std::string> text = readWholeFile(iniFilePath(file));
  // A missing file counts as text, so putIni may create it.
  return !text || IniDocument(*text).isText();
}

std::vector<std::pair<std::string, std::string>> getIniSection(std::string_view section,
                                                               std::string_view file) {
  return readIni(file).entries(section);
}

std::int64_t textToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // A sign is taken even when no digit follows: "-" gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Accumulated negatively so the lowest value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Equivalent to value * 10 - digit < kMin without overflowing; on a negative value integer
    // division rounds toward zero, which is the bound needed.
    if (value < (kMin + digit) / 10) {
      // Saturates and ignores any further digits.
      value = kMin;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // Negating kMin would overflow, so a positive text that reached it, such as
  // "9223372036854775808", gives the maximum instead.
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

}  // namespace rt

/*
 * Decides whether an entry's text reads under its picture. forEntry parses the picture and builds
 * a validator only for the kinds it checks. read checks the characters that kind allows and, for
 * numbers, the range stored as properties on the entry. validate turns anything but Readable into
 * Intermediate.
 */
#include "platform/ui/windows/picture_validator.h"

#include <QLineEdit>
#include <QVariant>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Digits, spaces, signs, parentheses, the currency symbols and grouping marks pass anywhere, plus
// at most one decimal mark, and none when there are no places. With grouping '.', decimal ',' and
// 1 place, "1.234,5" reads and "1,2,3" does not.
bool readableNumber(const std::string& text, const Picture& p) {
  const std::string marks = std::string("0123456789 +-()") + p.currencyBefore + p.currencyAfter;
  int decimalMarks = 0;
  for (char c : text) {
    // When both marks are the same character it counts as grouping, so any number of them pass.
    if (c == p.decimalMark && p.decimalMark != p.grouping) {
      if (p.places == 0 || ++decimalMarks > 1) return false;
    } else if (c != p.grouping && marks.find(c) == std::string::npos) {
      return false;
    }
  }
  // At least one digit is needed, so "+ ()" alone does not read.
  return std::any_of(text.begin(), text.end(), isDigit);
}

bool readableScientific(const std::string& text) {
  const bool marks = std::all_of(text.begin(), text.end(), [](char c) {
    return isDigit(c) || std::string(" .,eE+-").find(c) != std::string::npos;
  });
  // The listed characters may come in any order, as long as one is a digit.
  return marks && std::any_of(text.begin(), text.end(), isDigit);
}

bool readablePattern(const std::string& text, const Picture& p) {
  return std::all_of(text.begin(), text.end(), [&p](char c) {
    return isDigit(c) || c == ' ' || p.pattern.find(c) != std::string::npos;
  });
}

}  // namespace

void setEntryRange(QLineEdit* entry, EntryRange range) {
  entry->setProperty("rtLowest", range.lowest);
  entry->setProperty("rtHighest", range.highest);
}

std::optional<EntryRange> entryRange(const QLineEdit* entry) {
  const QVariant lowest = entry->property("rtLowest");
  const QVariant highest = entry->property("rtHighest");
  if (!lowest.isValid() || !highest.isValid()) return std::nullopt;
  return EntryRange{lowest.toDouble(), highest.toDouble()};
}

PictureValidator* PictureValidator::forEntry(QLineEdit* entry, const QString& picture) {
  Picture p = parsePicture(fromQString(picture));
  switch (p.kind) {
    case PictureKind::Number:
    case PictureKind::Scientific:
    case PictureKind::Date:
    case PictureKind::Time:
    case PictureKind::Pattern:
      return new PictureValidator(entry, std::move(p));
    default:
      return nullptr;
  }
}

PictureValidator::PictureValidator(QLineEdit* entry, Picture picture)
    : QValidator(entry), entry_(entry), picture_(std::move(picture)) {}

bool PictureValidator::readableDateOrTime(const std::string& text) const {
  // A date or time reads only when deformat gives a non-empty result.
  return !deformat(text, picture_).empty();
}

EntryReading PictureValidator::read(const QString& qtext) const {
  const std::string text = fromQString(qtext);
  // A blank text reads and skips the range check, so an empty entry is never out of range.
  if (blank(text)) return EntryReading::Readable;
  bool readable = true;
  switch (picture_.kind) {
    case PictureKind::Number:
      readable = readableNumber(text, picture_);
      break;
    case PictureKind::Scientific:
      readable = readableScientific(text);
      break;
    case PictureKind::Date:
    case PictureKind::Time:
      readable = readableDateOrTime(text);
      break;
    case PictureKind::Pattern:
      readable = readablePattern(text, picture_);
      break;
    default:
      break;
  }
  if (!readable) return EntryReading::Unreadable;
  if (picture_.kind == PictureKind::Number || picture_.kind == PictureKind::Scientific) {
    if (const std::optional<EntryRange> range = entryRange(entry_)) {
      // strtod gives 0 for text it cannot parse.
      const double value = std::strtod(deformat(text, picture_).c_str(), nullptr);
      if (value < range->lowest || value > range->highest) return EntryReading::OutOfRange;
    }
  }
  return EntryReading::Readable;
}

QValidator::State PictureValidator::classify(const QString& text) const {
  // Intermediate rather than Invalid, so QLineEdit keeps every keystroke.
  return read(text) == EntryReading::Readable ? Acceptable : Intermediate;
}

QValidator::State PictureValidator::validate(QString& text, int&) const { return classify(text); }

}  // namespace rt

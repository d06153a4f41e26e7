/*
 * Turns the columns and row values of an export table into typed cells. shapeOf reads a column's
 * picture to decide whether its cells are numbers, dates, times or text; columnCharacters derives
 * a column width from that shape; cellOf converts one value under the shape. totalsOf makes a
 * single pass over the row feed, summing Number columns and counting non-blank cells of the other
 * totalled columns. The remaining helpers prepare text for the output: control characters dropped,
 * XML escaping, line splitting, sheet names, and ISO dates and durations.
 */
#include "platform/export/export_cells.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/number_text.h"

namespace rt::exporting {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A total grows past what any of its rows needed: its picture is widened to
// hold it whole, where the picture's own width would show it as "#"s.
Picture wholeWidth(double value, Picture picture) {
  // A negative size already means no width limit, so the picture is returned as is. With size 8
  // and a value that formats to 11 characters unbounded, the size becomes 11.
  if (picture.size < 0) return picture;
  Picture unbounded = picture;
  unbounded.size = -1;
  picture.size = std::max(picture.size, static_cast<int>(format(value, unbounded).size()));
  return picture;
}

// Control characters below 0x20 are dropped, except tab, LF and CR.
bool forbidden(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

ColumnShape shapeOf(const ExportFileColumn& column) {
  ColumnShape shape;
  shape.picture = parsePicture(column.picture);
  switch (shape.picture.kind) {
    case PictureKind::Number:
    case PictureKind::Scientific:
      shape.type = CellType::Number;
      shape.places = shape.picture.places;
      shape.grouping = shape.picture.kind == PictureKind::Number && shape.picture.grouping != 0;
      break;
    case PictureKind::Date:
      shape.type = CellType::Date;
      break;
    case PictureKind::Time:
      shape.type = CellType::Time;
      // Only layouts 4, 5, 6 and 8 show seconds, which makes columnCharacters give such a column 8
      // characters instead of 5.
      shape.seconds = shape.picture.layout == 4 || shape.picture.layout == 5 ||
                      shape.picture.layout == 6 || shape.picture.layout == 8;
      break;
    case PictureKind::Pattern:
    case PictureKind::KeyIn:
      shape.formatted = true;
      break;
    default:  // strings keep their whole text; the list's width does not cut them
      break;
  }
  return shape;
}

std::vector<ColumnShape> shapesOf(const ExportFileTable& table) {
  std::vector<ColumnShape> shapes;
  shapes.reserve(table.columns.size());
  for (const ExportFileColumn& c : table.columns) shapes.push_back(shapeOf(c));
  return shapes;
}

int columnCharacters(const ExportFileColumn& column, const ColumnShape& shape) {
  // Defaults to 12 when the picture gives no size. A pattern's length overrides the size, and a
  // longer title raises the width. The result is clamped to 6..50, so a 70-character pattern gives
  // 50.
  int wanted = 12;
  switch (shape.type) {
    case CellType::Date:
      wanted = 10;
      break;
    case CellType::Time:
      wanted = shape.seconds ? 8 : 5;
      break;
    case CellType::Number:
    case CellType::Text:
      if (shape.picture.size > 0) wanted = shape.picture.size;
      if (!shape.picture.pattern.empty()) wanted = static_cast<int>(shape.picture.pattern.size());
      break;
  }
  wanted = std::max(wanted, static_cast<int>(clip(column.title).size()));
  return std::clamp(wanted, 6, 50);
}

std::string_view valueAt(const std::vector<std::string>& row, std::size_t column) {
  // A row shorter than the table reads as empty values in its missing columns.
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

Cell cellOf(std::string_view value, const ColumnShape& shape, bool typedText) {
  Cell cell;
  cell.type = shape.type;
  switch (shape.type) {
    case CellType::Number: {
      const std::optional<double> number = readNumber(value);
      // An unreadable number, or a zero under a blank-when-zero picture, returns the cell with
      // only its type set.
      if (!number || (*number == 0 && shape.picture.blankWhenZero)) return cell;
      cell.blank = false;
      cell.number = *number;
      if (typedText) cell.text = std::string(trimmed(format(*number, shape.picture)));
      return cell;
    }
    case CellType::Date: {
      const std::int64_t day = wholeNumber(numericValue(value));
      // A day of zero or less is no date, and the cell is left blank.
      if (day <= 0) return cell;
      cell.blank = false;
      cell.day = day;
      cell.number = static_cast<double>(day - kSpreadsheetEpoch);
      // The serial counts from kSpreadsheetEpoch. Dates before kFirstSafeSerial or after kLastDate
      // turn into Text cells, which always carry the formatted text.
      if (day - kSpreadsheetEpoch < kFirstSafeSerial || day > kLastDate) cell.type = CellType::Text;
      if (typedText || cell.type == CellType::Text) {
        cell.text = std::string(trimmed(format(static_cast<double>(day), shape.picture)));
      }
      return cell;
    }
    case CellType::Time: {
      const std::int64_t time = wholeNumber(numericValue(value));
      if (time <= 0) return cell;
      cell.blank = false;
      // Times start at 1, so the subtraction gives ticks since midnight, and the modulo wraps a
      // full day to 0. For example, time 1 gives ticks 0 and a day fraction of 0.0.
      cell.ticks = (time - 1) % kTicksPerDay;
      cell.number = static_cast<double>(cell.ticks) / kTicksPerDay;
      if (typedText)
        cell.text = std::string(trimmed(format(static_cast<double>(time), shape.picture)));
      return cell;
    }
    case CellType::Text:
      break;
  }
  // Pattern and key-in pictures are formatted and trimmed first; every other text keeps its value
  // as given.
  std::string text = shape.formatted ? withoutForbidden(trimmed(format(value, shape.picture)))
                                     : withoutForbidden(value);
  // One line break, whatever the value brought (CR LF from rich text).
  if (text.find('\r') == std::string::npos) {
    cell.text = std::move(text);
  } else {
    cell.text.reserve(text.size());
    // CR LF becomes one LF and a lone CR becomes LF, so "a\r\nb\rc" yields "a\nb\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') {
        cell.text += text[i];
      } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
        cell.text += '\n';
      }
    }
  }
  while (!cell.text.empty() && cell.text.back() == ' ') cell.text.pop_back();
  // Trailing spaces are already gone, so the cell is blank only when nothing is left.
  cell.blank = trimmed(cell.text).empty();
  return cell;
}

std::vector<Total> totalsOf(const ExportFileTable& table, ExportRowFeed& rows,
                            const std::vector<ColumnShape>& shapes) {
  const std::size_t columns = table.columns.size();
  std::vector<Total> totals(columns);
  std::vector<long double> sums(columns, 0);
  std::vector<std::int64_t> counts(columns, 0);
  bool any = false;
  // The feed is rewound and read only when at least one column asks for a total.
  for (std::size_t c = 0; c < columns; ++c) any = any || table.columns[c].total;
  // One pass over the rows for every totalled column.
  if (any) {
    // Rewinding resets the caller's feed, and the loop leaves it at its end.
    rows.rewind();
    while (const std::vector<std::string>* row = rows.next()) {
      for (std::size_t c = 0; c < columns; ++c) {
        if (!table.columns[c].total) continue;
        const Cell cell = cellOf(valueAt(*row, c), shapes[c], false);
        if (cell.blank) continue;
        sums[c] += cell.number;
        ++counts[c];
      }
    }
  }
  for (std::size_t c = 0; c < columns; ++c) {
    if (!table.columns[c].total) continue;
    Total& total = totals[c];
    total.present = true;
    // Only Number columns sum; Date, Time and Text columns count their non-blank cells.
    total.sum = shapes[c].type == CellType::Number;
    const long double sum = sums[c];
    const std::int64_t count = counts[c];
    if (total.sum) {
      // Sums of decimal values keep the picture's places, not binary noise.
      total.value = readNumber(numberText(static_cast<double>(sum))).value_or(0);
      total.text =
          std::string(trimmed(format(total.value, wholeWidth(total.value, shapes[c].picture))));
    } else {
      total.value = static_cast<double>(count);
      total.text = std::to_string(count);
    }
  }
  return totals;
}

std::string_view totalsRowText(const std::vector<Total>& totals, std::size_t column) {
  if (totals[column].present) return totals[column].text;
  // Column 0 carries the totals label when it has no total of its own.
  return column == 0 ? std::string_view(kTotalsLabel) : std::string_view();
}

bool anyTotal(const std::vector<Total>& totals) {
  for (const Total& t : totals) {
    if (t.present) return true;
  }
  return false;
}

std::string_view cellText(std::string_view text) { return text.substr(0, kCellCharacters); }

std::string withoutForbidden(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!forbidden(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

void appendXmlEscaped(std::string& out, std::string_view utf8) {
  // CR is written as a character reference because an XML parser would otherwise normalize it into
  // a plain line break.
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

std::string xmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  appendXmlEscaped(out, utf8);
  return out;
}

// CR LF, CR or LF each ends a line. A trailing break yields a final empty line, so "a\r\nb\n"
// gives "a", "b" and "".
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string sheetName(std::string_view title) {
  std::string name;
  for (char c : clip(title)) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) continue;
    if (static_cast<unsigned char>(c) < 0x20) continue;
    name += c;
    if (name.size() == 31) break;
  }
  while (!name.empty() && (name.front() == '\'' || name.front() == ' ')) name.erase(0, 1);
  while (!name.empty() && (name.back() == '\'' || name.back() == ' ')) name.pop_back();
  // A title that leaves nothing falls back to "Hoja1".
  return name.empty() ? std::string("Hoja1") : name;
}

std::string isoDate(std::int64_t day) {
  const YearMonthDay d = splitDate(static_cast<Date>(day));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string isoDuration(std::int64_t ticks) {
  char text[32];
  // Hours are not wrapped at 24. Minutes come from kTicksPerMinute, and seconds from ticks / 100,
  // with the leftover ticks dropped.
  std::snprintf(text, sizeof text, "PT%02lldH%02lldM%02lldS",
                static_cast<long long>(ticks / kTicksPerHour),
                static_cast<long long>(ticks / kTicksPerMinute % 60),
                static_cast<long long>(ticks / 100 % 60));
  return text;
}

}  // namespace rt::exporting

// OpenDocument spreadsheet: typed cells with data styles by picture, the
// totals as formulas with their values.
#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/number_text.h"
#include "platform/export/export_cells.h"
#include "platform/export/export_formats.h"

namespace rt::exporting {
namespace {

// The media type, written both as the mimetype part and as the manifest's root entry.
constexpr char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

// The namespaces and version shared by the content, meta and styles parts.
constexpr char kNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
    " office:version=\"1.2\"";

// Spreadsheet column letters for a zero-based column, counted from 1 in base 26 with no zero
// digit. Column 0 gives A and 25 gives Z. For 26, n is 27, so the last letter is A, then n becomes
// 1, which gives AA.
std::string columnLetters(std::size_t column) {
  std::string letters;
  std::size_t n = column + 1;
  while (n > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters;
}

// One line of text as paragraph content: runs of spaces and tabs as the
// format spells them, since plain spaces collapse.
void appendParagraphText(std::string& out, std::string_view utf8) {
  // Words are escaped as they stand, and a tab becomes a tab element. Leading spaces are all
  // spelled out, while a run after other text keeps one plain space: "a   b" gives a, a plain
  // space, a space element counting 2, then b.
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char c = utf8[i];
    if (c == '\t') {
      out += "<text:tab/>";
      ++i;
      continue;
    }
    if (c != ' ') {
      std::size_t end = i;
      while (end < utf8.size() && utf8[end] != ' ' && utf8[end] != '\t') ++end;
      appendXmlEscaped(out, utf8.substr(i, end - i));
      i = end;
      continue;
    }
    std::size_t end = i;
    while (end < utf8.size() && utf8[end] == ' ') ++end;
    std::size_t run = end - i;
    if (i > 0) {  // one plain space after a word, the rest spelled out
      out += ' ';
      --run;
    }
    if (run == 1) out += "<text:s/>";
    if (run > 1) out += "<text:s text:c=\"" + std::to_string(run) + "\"/>";
    i = end;
  }
}

// Each line of the CP1252 text becomes its own paragraph and is converted to UTF-8 line by line.
void appendParagraphs(std::string& out, std::string_view cp1252) {
  for (std::string_view line : linesOf(cp1252)) {
    out += "<text:p>";
    appendParagraphText(out, cp1252ToUtf8(line));
    out += "</text:p>";
  }
}

// A string cell, cut to what a spreadsheet cell holds. style names a cell style, or is null for
// plain data.
void appendTextCell(std::string& out, std::string_view cp1252, const char* style = nullptr) {
  out += "<table:table-cell office:value-type=\"string\"";
  if (style != nullptr) out += std::string(" table:style-name=\"") + style + "\"";
  out += ">";
  appendParagraphs(out, cellText(cp1252));
  out += "</table:table-cell>";
}

// The data style for a column, named N plus the column's one-based number; content refers to that
// name from the ce and ct styles. Text columns get none, so their styles name no data style.
// Minimum and fixed places are equal so that trailing zeros show. The long styles give two-digit
// day, month, hours, minutes and seconds, in day/month/year order.
std::string dataStyle(const ColumnShape& shape, std::size_t column) {
  const std::string name = "N" + std::to_string(column + 1);
  switch (shape.type) {
    case CellType::Number:
      return "<number:number-style style:name=\"" + name +
             "\"><number:number number:decimal-places=\"" + std::to_string(shape.places) +
             "\" number:min-decimal-places=\"" + std::to_string(shape.places) +
             "\" number:min-integer-digits=\"1\"" +
             (shape.grouping ? " number:grouping=\"true\"" : "") + "/></number:number-style>";
    case CellType::Date:
      return "<number:date-style style:name=\"" + name +
             "\"><number:day number:style=\"long\"/><number:text>/</number:text>"
             "<number:month number:style=\"long\"/><number:text>/</number:text>"
             "<number:year number:style=\"long\"/></number:date-style>";
    case CellType::Time:
      return "<number:time-style style:name=\"" + name +
             "\"><number:hours number:style=\"long\"/><number:text>:</number:text>"
             "<number:minutes number:style=\"long\"/>" +
             (shape.seconds ? "<number:text>:</number:text><number:seconds number:style=\"long\"/>"
                            : "") +
             "</number:time-style>";
    case CellType::Text:
      break;
  }
  return {};
}

// Builds content.xml into the sink and returns its error, empty on success. The styles come first,
// then the sheet: column widths, the header row, one row per fed row, and the totals row. The
// totals are taken before the feed is rewound.
std::string content(const ExportFileTable& table, ExportRowFeed& rows, TextSink& sink) {
  const std::vector<ColumnShape> shapes = shapesOf(table);
  const std::vector<Total> totals = totalsOf(table, rows, shapes);
  const std::size_t columns = table.columns.size();
  std::string& out = sink.text;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
  out += kNamespaces;
  out += "><office:automatic-styles>";
  for (std::size_t c = 0; c < columns; ++c) {
    const std::string n = std::to_string(c + 1);
    // A column's width in millimetres is twice its characters plus 4, so a 10-character column is
    // 24mm.
    out += "<style:style style:name=\"co" + n +
           "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" +
           std::to_string(columnCharacters(table.columns[c], shapes[c]) * 2 + 4) +
           "mm\"/></style:style>";
    const std::string data = dataStyle(shapes[c], c);
    out += data;
    const std::string dataName =
        data.empty() ? std::string() : " style:data-style-name=\"N" + n + "\"";
    out += "<style:style style:name=\"ce" + n + "\" style:family=\"table-cell\"" + dataName + "/>";
    // The totals cell is bold, and it takes the column's data style only for a sum, so a count
    // shows as a plain number.
    out += "<style:style style:name=\"ct" + n + "\" style:family=\"table-cell\"" +
           (totals[c].sum ? dataName : std::string()) +
           "><style:text-properties fo:font-weight=\"bold\"/></style:style>";
  }
  out +=
      "<style:style style:name=\"head\" style:family=\"table-cell\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
  out += "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"";
  appendXmlEscaped(out, cp1252ToUtf8(sheetName(table.title)));
  out += "\">";
  std::vector<std::string> cellStyles;
  for (std::size_t c = 0; c < columns; ++c) {
    out += "<table:table-column table:style-name=\"co" + std::to_string(c + 1) + "\"/>";
    cellStyles.push_back(" table:style-name=\"ce" + std::to_string(c + 1) + "\"");
  }
  out += "<table:table-header-rows><table:table-row>";
  for (const ExportFileColumn& c : table.columns)
    appendTextCell(out, withoutForbidden(c.title), "head");
  out += "</table:table-row></table:table-header-rows>\n";
  rows.rewind();
  while (const std::vector<std::string>* row_ = rows.next()) {
    const std::vector<std::string>& row = *row_;
    out += "<table:table-row>";
    for (std::size_t c = 0; c < columns; ++c) {
      // cellOf keeps the shown text here, so a typed cell carries both a value to calculate with
      // and the text as it was shown.
      const Cell cell = cellOf(valueAt(row, c), shapes[c]);
      // A blank value becomes an empty cell with no type, not an empty string.
      if (cell.blank) {
        out += "<table:table-cell/>";
        continue;
      }
      const std::string& style = cellStyles[c];
      switch (cell.type) {
        case CellType::Number:
          out += "<table:table-cell" + style + " office:value-type=\"float\" office:value=\"" +
                 numberText(cell.number) + "\">";
          break;
        case CellType::Date:
          out += "<table:table-cell" + style + " office:value-type=\"date\" office:date-value=\"" +
                 isoDate(cell.day) + "\">";
          break;
        case CellType::Time:
          out += "<table:table-cell" + style + " office:value-type=\"time\" office:time-value=\"" +
                 isoDuration(cell.ticks) + "\">";
          break;
        // appendTextCell finishes a text cell whole, so the loop skips the closing below.
        case CellType::Text:
          appendTextCell(out, cell.text);
          continue;
      }
      // The shown text follows as the cell's paragraph, next to the typed value set in the opening
      // tag.
      appendParagraphs(out, cell.text);
      out += "</table:table-cell>";
    }
    out += "</table:table-row>\n";
    sink.spill();
  }
  if (anyTotal(totals)) {
    out += "<table:table-row>";
    // Data rows start at row 2, under the header, so the last one is the number of rows plus one:
    // 3 rows give the range 2 to 4.
    const std::string last = std::to_string(rows.size() + 1);
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string style = "ct" + std::to_string(c + 1);
      if (!totals[c].present) {
        // Without a total, the first column holds the label and the other columns stay empty.
        if (c == 0) {
          appendTextCell(out, kTotalsLabel, style.c_str());
        } else {
          out += "<table:table-cell/>";
        }
        continue;
      }
      out += "<table:table-cell table:style-name=\"" + style + "\"";
      if (!rows.size() == 0) {
        // The formula sums or counts the column's data rows in the OpenFormula namespace. With 3
        // rows in the second column it reads SUM([.B2:.B4]).
        const std::string letters = columnLetters(c);
        out += std::string(" table:formula=\"of:=") + (totals[c].sum ? "SUM" : "COUNTA") + "([." +
               letters + "2:." + letters + last + "])\"";
      }
      // The computed total is stored as the value and its text as the paragraph, so the cell shows
      // it without recalculation.
      out += " office:value-type=\"float\" office:value=\"" + numberText(totals[c].value) + "\">";
      appendParagraphs(out, totals[c].text);
      out += "</table:table-cell>";
    }
    out += "</table:table-row>\n";
  }
  out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
  return sink.finish();
}

}  // namespace

// Assembles the package from the mimetype, manifest, meta and styles parts. content.xml is then
// streamed to its own part file and added by its path.
std::string writeOds(const ExportFileTable& table, ExportRowFeed& rows,
                     const std::filesystem::path& path) {
  std::vector<PackagePart> parts;
  // The mimetype part goes first, because OpenDocument requires it as the package's first entry.
  parts.push_back({"mimetype", kMimeType, true});
  parts.push_back(
      {"META-INF/manifest.xml",
       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<manifest:manifest "
                   "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
                   " manifest:version=\"1.2\">"
                   "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                   "manifest:media-type=\"") +
           kMimeType +
           "\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"styles.xml\" "
           "manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
           "</manifest:manifest>\n"});
  std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta";
  meta += kNamespaces;
  meta += "><office:meta><dc:title>";
  appendXmlEscaped(meta, cp1252ToUtf8(withoutForbidden(clip(table.title))));
  meta +=
      "</dc:title><meta:generator>Varneta</meta:generator></office:meta></office:document-meta>\n";
  parts.push_back({"meta.xml", meta});
  // The styles part stays empty, since every style used lives in the automatic styles of
  // content.xml.
  parts.push_back(
      {"styles.xml",
       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles") +
           kNamespaces + "><office:styles/></office:document-styles>\n"});
  // body lives until writePackage has read the file that its part names.
  const PartFile body(path);
  TextSink sink(body.path());
  if (std::string error = content(table, rows, sink); !error.empty()) return error;
  parts.push_back({"content.xml", {}, false, body.path()});
  return writePackage(parts, path);
}

}  // namespace rt::exporting

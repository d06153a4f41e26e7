// The office-file writer, read back by independent readers: openpyxl, odfpy,
// python-docx and Python's HTML and XML parsers.
#include "platform/export/export_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/private_temp.h"
#include "platform/base/testing/office_reader.h"
#include "platform/base/testing/power_cut_files.h"
#include "platform/base/testing/test_environment.h"
#include "platform/export/export_sample.h"
#include "platform/export/spilled_rows.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

// A fresh table from each call, so a test that changes its copy leaves the other tests' tables as
// they were.
ExportFileTable fixture() { return sampleExportTable(); }

// What the reader script printed about one exported file. A position or name it printed nothing
// for answers "(none)".
struct ReadBack {
  std::string title;
  // For example, key "1,1" with value "n 12.5": the reader's type letter, a space, then the value
  // as read.
  std::map<std::string, std::string> cells;  // "row,column" -> "type value"
  // Other named observations the reader prints, such as "sheet", "line0" or "format1,1", each
  // mapped to its text.
  std::map<std::string, std::string> facts;
  std::string cell(int r, int c) const {
    const auto found = cells.find(std::to_string(r) + "," + std::to_string(c));
    return found == cells.end() ? std::string("(none)") : found->second;
  }
  std::string fact(const std::string& name) const {
    const auto found = facts.find(name);
    return found == facts.end() ? std::string("(none)") : found->second;
  }
};

// Fields of a line split at tabs; the last keeps any further tabs, and the
// line breaks inside a value come back as they were.
std::vector<std::string> split(const std::string& line, std::size_t count) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The loop stops one field short of `count`, so the last field takes the rest. For example,
  // "cell\t1\t2\ts\ta\tb" split into 5 gives cell, 1, 2, s and "a\tb". A line with fewer tabs
  // gives fewer fields, which callers reject by size.
  while (fields.size() + 1 < count) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  // There is always at least one field, even for an empty line.
  fields.push_back(line.substr(start));
  return fields;
}

// Runs `read_export.py` on the file. Its stderr is joined to stdout, so anything it says besides
// records is reported through `ADD_FAILURE` below.
ReadBack readBack(const fs::path& file) {
  ReadBack result;
  // The path is put in single quotes for the shell that `popen` runs.
  const std::string command = "/usr/bin/python3 " + std::string(VARNETA_TESTS_DIR) +
                              "/read_export.py '" + file.string() + "' 2>&1";
  // `pclose` is the deleter, so the pipe is closed on every return. If `popen` fails, the pointer
  // is null, nothing is read, and every cell answers "(none)".
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  // Records are lines that start with a known word; other lines continue a value.
  std::vector<std::string> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const bool starts = line.rfind("title\t", 0) == 0 || line.rfind("cell\t", 0) == 0 ||
                        line.rfind("fact\t", 0) == 0;
    // A value with a line break arrives over several lines. Each line not starting with "title\t",
    // "cell\t" or "fact\t" is added to the record before it with its "\n" restored:
    // "cell\t4\t0\ts\tlínea uno" then "línea dos". A first line of any kind opens a record of its
    // own.
    if (starts || records.empty()) {
      records.push_back(line);
    } else {
      records.back() += "\n" + line;
    }
  }
  for (const std::string& record : records) {
    if (record.rfind("title\t", 0) == 0) {
      // 6 is the length of "title\t".
      result.title = record.substr(6);
    } else if (record.rfind("cell\t", 0) == 0) {
      const auto f = split(record, 5);
      // The fields are word, row, column, type and value; row and column make the key.
      if (f.size() == 5) result.cells[f[1] + "," + f[2]] = f[3] + " " + f[4];
    } else if (record.rfind("fact\t", 0) == 0) {
      const auto f = split(record, 3);
      if (f.size() == 3) result.facts[f[1]] = f[2];
    } else {
      ADD_FAILURE() << "reader said: " << record;
    }
  }
  return result;
}

// `create_directories` does nothing when the folder already exists, so every call returns the same
// usable folder.
fs::path folder() {
  const fs::path f = testing::testRoot() / "exports";
  fs::create_directories(f);
  return f;
}

// Every call writes under the base name "lista", checks the result, and returns the path the
// writer reports, extension included.
fs::path written(ExportKind kind, bool openDocument, const ExportFileTable& table = fixture()) {
  const ExportFileResult result = writeExportFile(table, kind, openDocument, folder() / "lista");
  EXPECT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(fs::exists(result.path));
  return result.path;
}

struct Expected {
  int row, column;
  const char* value;
};

// `kind` names the format in each failure message, since several formats are checked against one
// list.
void expectCells(const ReadBack& back, std::initializer_list<Expected> cases, const char* kind) {
  for (const Expected& e : cases) {
    EXPECT_EQ(back.cell(e.row, e.column), e.value) << kind << " cell " << e.row << "," << e.column;
  }
}

// The same sample goes out as xlsx and as ods. Row 5 holds the totals as formulas; after the
// formula's "=" comes the value the reader computed or found cached.
TEST(ExportFile, SpreadsheetsHoldTypedCellsAndTotalsAsFormulas) {
  const ReadBack xlsx = readBack(written(ExportKind::Spreadsheet, false));
  EXPECT_EQ(xlsx.title, "Pacientes & Cía");
  EXPECT_EQ(xlsx.fact("sheet"), "Pacientes & Cía");
  expectCells(xlsx,
              {{0, 0, "s Nombre"},
               {0, 4, "s Código"},
               {1, 0, "s José Ñandú"},
               {1, 1, "n 12.5"},
               {1, 2, "d 2025-10-02"},
               {1, 3, "t 14:30:00"},
               {2, 0, "s =1+1"},  // text, never a formula
               {2, 2, "(none)"},  // a zero date is a blank cell
               {2, 3, "(none)"},
               {2, 4, "(none)"},
               {3, 0, "s <&>"},  // the control character is dropped
               {3, 1, "n -3"},
               {3, 2, "d 2000-02-29"},
               {4, 0, "s línea uno\nlínea dos"},
               {4, 1, "n 0"},
               {5, 0, "s Totales"},
               {5, 1, "f =SUM(B2:B5)=1244.06"},
               {5, 4, "f =COUNTA(E2:E5)=3"}},
              "xlsx");
  // Column 1's number format as the xlsx stores it, apart from the cell's value of 12.5.
  EXPECT_EQ(xlsx.fact("format1,1"), "#,##0.00");

  const ReadBack ods = readBack(written(ExportKind::Spreadsheet, true));
  EXPECT_EQ(ods.title, "Pacientes & Cía");
  // OpenDocument packages carry "mimetype" as their first entry; the reader reports which entry
  // came first.
  EXPECT_EQ(ods.fact("first"), "mimetype");
  EXPECT_EQ(ods.fact("stored"), "1");
  expectCells(ods,
              {{0, 1, "s Importe"},
               {1, 0, "s José Ñandú"},
               {1, 1, "n 12.5"},
               {1, 2, "d 2025-10-02"},
               {1, 3, "t PT14H30M00S"},
               {2, 0, "s =1+1"},
               {2, 2, "(none)"},
               {3, 0, "s <&>"},
               {3, 2, "d 2000-02-29"},
               {4, 0, "s línea uno\nlínea dos"},
               {5, 0, "s Totales"},
               {5, 1, "f of:=SUM([.B2:.B5])=1244.06"},
               {5, 4, "f of:=COUNTA([.E2:.E5])=3"}},
              "ods");
  // The ods shows 12.50 for the stored value 12.5, by the column's two decimals.
  EXPECT_EQ(ods.fact("shown1,1"), "12.50");
}

// Dates a spreadsheet cannot hold as the same day everywhere (before 1 March
// 1900, after 9999) go out as the text they show; a totalled date column
// counts them.
TEST(ExportFile, SpreadsheetDatesOutOfRangeGoOutAsTheirText) {
  ExportFileTable table;
  table.title = "Fechas";
  // One column with picture "@d17", totalled. `makeDate(3, 1, 1900)` comes back as 1900-03-01, so
  // its arguments run month, day, year. The first row, 1 January 1900, is out of range and goes
  // out as text, yet COUNTA still counts it: 2.
  table.columns = {{"Fecha", "@d17", true}};
  table.rows = {{std::to_string(makeDate(1, 1, 1900))}, {std::to_string(makeDate(3, 1, 1900))}};
  const ReadBack xlsx = readBack(written(ExportKind::Spreadsheet, false, table));
  expectCells(xlsx, {{1, 0, "s 01/01/1900"}, {2, 0, "d 1900-03-01"}, {3, 0, "f =COUNTA(A2:A3)=2"}},
              "xlsx");
}

// Documents, HTML and XML hold every value as the text its picture shows, so each cell is type
// "s": 12.5 becomes "12.50" and 1234.56 becomes "1,234.56".
TEST(ExportFile, DocumentsShowValuesByTheirPictures) {
  const ReadBack docx = readBack(written(ExportKind::Document, false));
  EXPECT_EQ(docx.title, "Pacientes & Cía");
  EXPECT_EQ(docx.fact("heading"), "Pacientes & Cía");
  EXPECT_EQ(docx.fact("grid"), "5");
  const ReadBack html = readBack(written(ExportKind::Html, false));
  EXPECT_EQ(html.title, "Pacientes & Cía");
  const ReadBack xml = readBack(written(ExportKind::Xml, false));
  EXPECT_EQ(xml.title, "Pacientes & Cía");
  // One list of expected cells is checked against all three reads; each label names the format in
  // failures.
  for (const auto& [kind, back] : {std::pair{"docx", &docx}, {"html", &html}, {"xml", &xml}}) {
    expectCells(*back,
                {{0, 0, "s Nombre"},
                 {0, 4, "s Código"},
                 {1, 0, "s José Ñandú"},
                 {1, 1, "s 12.50"},
                 {1, 2, "s 02/10/2025"},
                 {1, 3, "s 14:30"},
                 {2, 0, "s =1+1"},
                 {2, 1, "s 1,234.56"},
                 {2, 2, "(none)"},
                 {2, 3, "(none)"},
                 {3, 0, "s <&>"},
                 {3, 1, "s -3.00"},
                 {4, 0, "s línea uno\nlínea dos"},
                 {5, 1, "s 1,244.06"},
                 {5, 4, "s 3"}},
                kind);
  }
  // The totals label is checked for docx and html only, outside the shared list.
  EXPECT_EQ(docx.cell(5, 0), "s Totales");
  EXPECT_EQ(html.cell(5, 0), "s Totales");
  // The XML also carries each column's type and each value unformatted, e.g. "value2,1" is 1234.56
  // where the cell shows "1,234.56".
  EXPECT_EQ(xml.fact("type1"), "number");
  EXPECT_EQ(xml.fact("type2"), "date");
  EXPECT_EQ(xml.fact("value1,2"), "2025-10-02");
  EXPECT_EQ(xml.fact("value2,1"), "1234.56");
}

// Every kind of export is synced before it takes its name: a power cut
// never leaves an empty or partial file under it.
TEST(ExportFile, EveryKindIsSyncedBeforeItTakesItsName) {
  // `cuts` follows the files written while it lives. `made` counts the exports, so each one should
  // be lasting and none should show a problem.
  testing::PowerCutFiles cuts;
  int made = 0;
  for (const ExportKind kind : {ExportKind::Spreadsheet, ExportKind::Text, ExportKind::Html,
                                ExportKind::Xml, ExportKind::Document}) {
    written(kind, false);
    ++made;
  }
  // The OpenDocument spreadsheet is the sixth export counted.
  written(ExportKind::Spreadsheet, true);
  ++made;
  EXPECT_EQ(cuts.problems(), std::vector<std::string>{});
  EXPECT_EQ(cuts.lasting(), made);
}

TEST(ExportFile, PlainTextIsUtf8PaddedByCharacters) {
  const ReadBack txt = readBack(written(ExportKind::Text, false));
  EXPECT_EQ(txt.title, "Pacientes & Cía");
  // Widths count characters, not bytes: "José Ñandú" and "línea uno línea dos"
  // take as many places as they have letters. Numbers align right.
  EXPECT_EQ(txt.fact("line0"), "Nombre                Importe  Fecha       Hora   Código");
  EXPECT_EQ(txt.fact("line1"), "-------------------  --------  ----------  -----  ------");
  EXPECT_EQ(txt.fact("line2"), "José Ñandú              12.50  02/10/2025  14:30  A1");
  EXPECT_EQ(txt.fact("line3"), "=1+1                 1,234.56");
  EXPECT_EQ(txt.fact("line4"), "<&>                     -3.00  29/02/2000  08:05  B2");
  EXPECT_EQ(txt.fact("line5"), "línea uno línea dos      0.00  01/01/1990         C3");
  EXPECT_EQ(txt.fact("line6"), "-------------------  --------  ----------  -----  ------");
  EXPECT_EQ(txt.fact("line7"), "Totales              1,244.06                     3");
}

// A total needs more places than the rows it adds up: a one-digit column's
// sum of 15 is written whole in every kind, never as the "#" of a value too
// wide for its picture.
TEST(ExportFile, ATotalWiderThanItsPictureIsWrittenWhole) {
  // "@n1" allows one digit, but the P column adds up to 5+6+4+9 = 24. The Cod column adds up to
  // 1+2+3+4 = 10.
  ExportFileTable table;
  table.title = "Recordatorio";
  table.columns = {{"Asunto", "@s20", false}, {"P", "@n1", true}, {"Cod", "@n02", true}};
  table.rows = {{"luz", "5", "1"}, {"gas", "6", "2"}, {"agua", "4", "3"}, {"tel", "9", "4"}};
  // In these three formats each value is shown text; row 5 is the totals row under four data rows.
  for (const ExportKind kind : {ExportKind::Html, ExportKind::Xml, ExportKind::Document}) {
    expectCells(readBack(written(kind, false, table)),
                {{1, 1, "s 5"}, {5, 1, "s 24"}, {5, 2, "s 10"}},
                exportExtension(kind, false).c_str());
  }
  const ReadBack ods = readBack(written(ExportKind::Spreadsheet, true, table));
  // In a spreadsheet the total is a formula whose computed result is 24; the ods also shows 24.
  EXPECT_EQ(ods.cell(5, 1), "f of:=SUM([.B2:.B5])=24");
  EXPECT_EQ(ods.fact("shown5,1"), "24");
  const ReadBack xlsx = readBack(written(ExportKind::Spreadsheet, false, table));
  EXPECT_EQ(xlsx.cell(5, 1), "f =SUM(B2:B5)=24");
  const ReadBack txt = readBack(written(ExportKind::Text, false, table));
  // The column widths become 7 for "Totales", 2 for "24" and 3 for the heading "Cod"; numbers
  // align right.
  EXPECT_EQ(txt.fact("line6"), "-------  --  ---");
  EXPECT_EQ(txt.fact("line7"), "Totales  24   10");
}

TEST(ExportFile, SpreadsheetTextIsCutAtTheCellLimit) {
  ExportFileTable t;
  t.title = "Notas";
  t.columns = {{"Texto", "@s255", false}};
  // A 40000-byte value and a 32767-character value: each must read back as exactly 32767
  // characters, the first cut and the second kept whole.
  t.rows = {{std::string(40000, 'a')}, {std::string(32767, '\xF1')}};  // ñ: two bytes in UTF-8
  const std::pair<bool, const char*> readers[] = {
      {false,
       "import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active; "
       "print(len(s['A2'].value), len(s['A3'].value))"},
      {true,
       "import sys; from odf.opendocument import load; from odf import table, teletype; "
       "rows=load(sys.argv[1]).spreadsheet.getElementsByType(table.TableRow)[1:]; "
       "print(*[len(teletype.extractText(r.getElementsByType(table.TableCell)[0])) for r in "
       "rows])"}};
  // Each reader runs through `python3 -c` and prints the lengths of rows 2 and 3 of the first
  // column on one line.
  for (const auto& [openDocument, reader] : readers) {
    const fs::path file = written(ExportKind::Spreadsheet, openDocument, t);
    const std::string lengths =
        std::string("/usr/bin/python3 -c \"") + reader + "\" '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(lengths.c_str(), "r"), pclose);
    char buffer[64] = {};
    // This is an assertion so that an empty output stops the test here rather than comparing an
    // unset buffer.
    ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe.get()), nullptr) << file;
    EXPECT_STREQ(buffer, "32767 32767\n") << file;
  }
}

// Where LibreOffice is installed: it opens every kind and finds the values as
// the list shows them, the totals under the rows.
TEST(ExportFile, LibreOfficeReadsEveryKindAsTheListShowsIt) {
  // The test is skipped, not failed, where soffice is not found.
  if (!testing::officeInstalled()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const fs::path from = folder() / "office";
  fs::create_directories(from);
  struct Kind {
    ExportKind kind;
    bool openDocument;
    const char* name;
  };
  const Kind sheets[] = {{ExportKind::Spreadsheet, false, "hoja-xlsx"},
                         {ExportKind::Spreadsheet, true, "hoja-ods"}};
  const Kind documents[] = {{ExportKind::Document, false, "texto-docx"},
                            {ExportKind::Html, false, "texto-html"}};
  // Writes each Kind in [begin, end) under its own name in `from` and returns the paths in the
  // same order.
  auto write = [&](const Kind* begin, const Kind* end) {
    std::vector<fs::path> files;
    for (const Kind* k = begin; k != end; ++k) {
      const ExportFileResult result =
          writeExportFile(fixture(), k->kind, k->openDocument, from / k->name);
      EXPECT_TRUE(result.ok()) << result.error;
      files.push_back(result.path);
    }
    return files;
  };
  std::string said;
  // The spreadsheets are converted to CSV and the documents to UTF-8 text, all into `from /
  // "read"`. `said` keeps the converter's output for the failure message.
  ASSERT_TRUE(testing::convertWithOffice(write(std::begin(sheets), std::end(sheets)),
                                         "csv:Text - txt - csv (StarCalc):44,34,76", from / "read",
                                         said))
      << said;
  ASSERT_TRUE(testing::convertWithOffice(write(std::begin(documents), std::end(documents)),
                                         "txt:Text (encoded):UTF8", from / "read", said))
      << said;
  // Values with a comma come quoted; the two-line value spans two CSV lines inside its quotes; the
  // zero date and empty time give empty fields.
  const std::vector<std::string> sheetLines = {"Nombre,Importe,Fecha,Hora,Código",
                                               "José Ñandú,12.50,02/10/2025,14:30,A1",
                                               "=1+1,\"1,234.56\",,,",
                                               "<&>,-3.00,29/02/2000,08:05,B2",
                                               "\"línea uno",
                                               "línea dos\",0.00,01/01/1990,,C3",
                                               "Totales,\"1,244.06\",,,3"};
  // A document's reader gives its heading, then each cell on a line of its own.
  const std::vector<std::string> documentLines = {"Pacientes & Cía",
                                                  "Nombre",
                                                  "Importe",
                                                  "Fecha",
                                                  "Hora",
                                                  "Código",
                                                  "José Ñandú",
                                                  "12.50",
                                                  "02/10/2025",
                                                  "14:30",
                                                  "A1",
                                                  "=1+1",
                                                  "1,234.56",
                                                  "",
                                                  "",
                                                  "",
                                                  "<&>",
                                                  "-3.00",
                                                  "29/02/2000",
                                                  "08:05",
                                                  "B2",
                                                  "línea uno",
                                                  "línea dos",
                                                  "0.00",
                                                  "01/01/1990",
                                                  "",
                                                  "C3",
                                                  "Totales",
                                                  "1,244.06",
                                                  "",
                                                  "",
                                                  "3"};
  // The converter names each output after its input file, with ".csv" for sheets and ".txt" for
  // documents.
  for (const Kind& k : sheets)
    EXPECT_EQ(testing::textLines(from / "read" / (std::string(k.name) + ".csv")), sheetLines)
        << k.name;
  for (const Kind& k : documents) {
    EXPECT_EQ(testing::textLines(from / "read" / (std::string(k.name) + ".txt")), documentLines)
        << k.name;
  }
}

// The whole file as bytes, so that two exports can be compared exactly.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows kept in a file of the private temp folder come back as they went in
// (empty values, accented bytes, a value of any length), in their order or
// in one given later, as often as asked; a file written from them is the
// one written from the rows in memory, and no kept file outlives them.
TEST(ExportFile, RowsKeptInATemporaryFileWriteTheSameFile) {
  // The inner scope ends both `SpilledRows` objects, so the last check sees what their destructors
  // leave.
  const ExportFileTable table = fixture();
  fs::path kept;
  {
    SpilledRows spilled;
    ASSERT_EQ(spilled.error(), "");
    for (const std::vector<std::string>& row : table.rows) ASSERT_TRUE(spilled.append(row));
    // One empty value, one of 70000 bytes (more than a 64 KiB stretch, so this append publishes)
    // and one CP1252 value.
    std::vector<std::string> last = {"", std::string(70000, 'x'), "Ñandú"_cp};
    ASSERT_TRUE(spilled.append(last));
    // Without `keepComing`, `size()` answers at once from the rows appended.
    ASSERT_EQ(spilled.size(), table.rows.size() + 1);
    // Two passes show that `rewind` lets every row be read again from the start.
    for (int pass = 0; pass < 2; ++pass) {
      spilled.rewind();
      for (const std::vector<std::string>& row : table.rows) {
        const std::vector<std::string>* read = spilled.next();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, row);
      }
      // The extra last row, and after it the end.
      ASSERT_NE(spilled.next(), nullptr);
      EXPECT_EQ(spilled.next(), nullptr);
    }
    // An order of fewer rows than were kept ends after its last one. It is cut
    // from a longer one, so that a read past its end would find a row there
    // rather than whatever lies behind it.
    std::vector<std::size_t> order = {table.rows.size(), 1, 0, 2, 2, 2};
    // Shrinking keeps the storage, so the positions 2, 2, 2 still lie just past the order's end.
    order.resize(3);
    spilled.setOrder(std::move(order));
    spilled.rewind();
    // Position `table.rows.size()` is the last row appended.
    EXPECT_EQ(*spilled.next(), last);
    EXPECT_EQ(*spilled.next(), table.rows[1]);
    EXPECT_EQ(*spilled.next(), table.rows[0]);
    EXPECT_EQ(spilled.next(), nullptr);
    // An empty order returns reading to the appended order.
    spilled.setOrder({});

    SpilledRows same;
    for (const std::vector<std::string>& row : table.rows) ASSERT_TRUE(same.append(row));
    for (auto [kind, open] : {std::pair{ExportKind::Text, false},
                              {ExportKind::Xml, false},
                              {ExportKind::Html, false}}) {
      // The same table written through the feed must match, byte for byte, the file written from
      // the rows in memory.
      const ExportFileResult fromFile =
          writeExportFile(table, same, kind, open, folder() / "guardadas");
      ASSERT_TRUE(fromFile.ok()) << fromFile.error;
      EXPECT_EQ(fileBytes(fromFile.path), fileBytes(written(kind, open, table)));
    }
    // Looks for the folder whose name starts with "exportacion", the name `SpilledRows` gives its
    // work folder.
    for (const auto& entry : fs::directory_iterator(privateTempFolder())) {
      if (entry.path().filename().string().rfind("exportacion", 0) == 0) kept = entry.path();
    }
    EXPECT_FALSE(kept.empty());
    // Discarded, the rows' files are gone while the objects live, and no row
    // is read any more.
    spilled.discard();
    same.discard();
    // Both objects still live here; only `discard` removed the folder.
    EXPECT_FALSE(fs::exists(kept));
    spilled.rewind();
    // After `discard` the reader is gone, so even after `rewind` no row is given.
    EXPECT_EQ(spilled.next(), nullptr);
  }
  EXPECT_FALSE(fs::exists(kept));
}

// A writer on another thread reads the rows while they are still being
// kept, waiting for each one: it writes the file the rows held whole write;
// rows that stop short with a reason make no file and answer the reason.
TEST(ExportFile, RowsWrittenWhileTheyAreKeptWriteTheSameFile) {
  ExportFileTable table = fixture();
  // The wide row goes second, so the reader has to wait for rows published after the start.
  table.rows.insert(table.rows.begin() + 1, {"", std::string(70000, 'x'), "Ñandú"_cp});
  // One round ends with no reason and one with a reason; each round writes both Text and XML.
  for (const char* stopped : {"", "Se interrumpió"_cp}) {
    for (ExportKind kind : {ExportKind::Text, ExportKind::Xml}) {
      SpilledRows rows;
      // This is called before the writer thread starts, so that thread waits for rows instead of
      // seeing none.
      rows.keepComing();
      ExportFileResult result;
      std::thread writer(
          [&] { result = writeExportFile(table, rows, kind, false, folder() / "en-camino"); });
      for (const std::vector<std::string>& row : table.rows) ASSERT_TRUE(rows.append(row));
      // `finish` comes only after every append, and it wakes a reader waiting for the next row or
      // the count.
      rows.finish(stopped);
      writer.join();
      // A reason given to `finish` comes back as the export's error.
      if (*stopped != '\0') {
        EXPECT_EQ(result.error, stopped);
        continue;
      }
      ASSERT_TRUE(result.ok()) << result.error;
      // The file written while rows came must equal the file written from the whole table in
      // memory.
      EXPECT_EQ(fileBytes(result.path), fileBytes(written(kind, false, table)));
    }
  }
}

// Rows that stop coming part-way make no file, never a short one.
TEST(ExportFile, RowsThatCannotBeReadMakeNoFile) {
  // A feed that announces 3 rows, gives one, then ends, and reports "Error de lectura" as its
  // failure.
  struct Failing : ExportRowFeed {
    std::vector<std::string> row{"uno"};
    std::size_t given = 0;
    std::size_t size() const override { return 3; }
    void rewind() override { given = 0; }
    const std::vector<std::string>* next() override { return given++ < 1 ? &row : nullptr; }
    std::string failure() const override { return "Error de lectura"; }
  } failing;
  const fs::path base = folder() / "cortada";
  const ExportFileResult result =
      writeExportFile(fixture(), failing, ExportKind::Text, false, base);
  EXPECT_EQ(result.error, "Error de lectura");
  // The writer would have added ".txt" to the base name; no file may exist there.
  EXPECT_FALSE(fs::exists(fs::path(base.string() + ".txt")));
}

TEST(ExportFile, AFailedWriteLeavesNoFileAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<fs::path()> base;
    const char* reason;
  };
  // One case has a missing parent folder; in the other, folders already hold every name the writer
  // would use.
  const Case cases[] = {
      {"missing folder", [] { return folder() / "no-such-folder" / "lista"; },
       "La carpeta no existe"},
      {"a folder in the way",
       [] {
         for (const char* extension : {".txt", ".xlsx", ".ods", ".docx"}) {
           fs::create_directories(folder() / (std::string("ocupado") + extension));
         }
         return folder() / "ocupado";
       },
       "Ya existe una carpeta con ese nombre"},
  };
  for (const Case& c : cases) {
    const fs::path base = c.base();
    for (auto [kind, open] : {std::pair{ExportKind::Text, false},
                              {ExportKind::Spreadsheet, false},
                              {ExportKind::Spreadsheet, true},
                              {ExportKind::Document, false}}) {
      const ExportFileResult result = writeExportFile(fixture(), kind, open, base);
      EXPECT_FALSE(result.ok()) << c.what;
      EXPECT_TRUE(result.path.empty());
      // Only plain text is expected to give this exact reason; the other kinds must only give some
      // reason.
      if (kind == ExportKind::Text) {
        EXPECT_EQ(result.error, c.reason) << c.what;
      }
      EXPECT_FALSE(result.error.empty()) << c.what;
    }
    // Nothing half-written is left beside the name.
    if (fs::exists(base.parent_path())) {
      for (const auto& entry : fs::directory_iterator(base.parent_path())) {
        // No ".tmp" name may be left in the folder after any of the failed writes.
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace rt

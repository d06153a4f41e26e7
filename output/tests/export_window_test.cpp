// The list export window on a small list: the columns it starts with, the
// moves, totals, titles and sort order, the files it writes and what it does
// with them, and the saved layouts with their chooser.
#include "output/export_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/testing/practice_folder.h"
#include "netlib/net_event_delivery.h"
#include "netlib/testing/mail_probe.h"
#include "netlib/testing/smtp_test_server.h"
#include "output/register_procedures.h"
#include "platform/base/clock.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/debug_sink.h"
#include "platform/base/ini_file.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

namespace fs = std::filesystem;
using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::waitUntil;
using rt::testing::WindowScript;

constexpr char kTitle[] = "Lista de prueba";

// The list's rows as numbered fields: 1 the name, 6 the amount, 11 the date.
class Rows : public core::RowFields {
 public:
  // Each row holds eleven fields, all empty but three. For example, add("Nunez", "-3", d) puts
  // "Nunez" at index 0, "-3" at index 5 and d at index 10, which field() reads back as fields 1, 6
  // and 11.
  void add(std::string name, std::string amount, std::string date) {
    std::vector<std::string> row(11);
    row[0] = std::move(name);
    row[5] = std::move(amount);
    row[10] = std::move(date);
    rows_.push_back(std::move(row));
  }
  std::size_t rowCount() const override { return rows_.size(); }
  // Field numbers count from 1, so number n reads index n - 1. A row past the end, or a number
  // outside 1..11, gives an empty string instead of reading outside the vectors.
  std::string field(std::size_t row, int number) const override {
    return row < rows_.size() && number >= 1 && number <= 11 ? rows_[row][number - 1]
                                                             : std::string();
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// The arguments come in as day, month, year but go to makeDate as month, day, year. The date is
// handed over as the text of the number makeDate returns, which is how the rows hold their dates.
std::string day(int d, int m, int y) { return std::to_string(rt::makeDate(m, d, y)); }

// The column row "1,6,11," lists the fields the list shows, in the order of the three column rows
// that follow: title, picture, and a zero total. Passing a different first title changes the name
// column only; the test of "ECNOEXPORT" uses this to mark that column as not for export.
core::ExportSpec spec(std::string nameTitle = "Nombre") {
  return core::ExportSpec{
      1,
      "1,6,11,",
      {{std::move(nameTitle), "@s30", 0}, {"Importe", "@n10.2", 0}, {"Fecha", "@d17", 0}},
      kTitle,
      1};
}

class ExportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(core::testing::openFreshPractice("export", folder_));
    // Both globals point inside the fresh practice folder. The export files therefore land under
    // folder_/Exportados, and the layouts and e-mail address written with putIni stay with this
    // test.
    GLO::DirectorioExportacion = rt::runtimeName(folder_ / "Exportados");
    GLO::ArchivoIni = rt::runtimeName(folder_ / "Dezedu.ini");
    // The e-mail window's settings lie in the shared working folder: those
    // another test left (TLS, a CA file) are not this test's.
    fs::remove(rt::resolvePath(".\\TLMail.ini"));
    registerProcedures();
    // The hand-over of the running window, for the checks of what it writes back.
    rt::registerProcedure(core::kExportWindow, [this](const rt::ProcedureArgs&) {
      // The hand-over is kept so the tests can read what the window writes back into it, such as
      // parameters[5] and the columns' totals, after each press.
      handOver_ = core::currentExportHandOver();
      // A test sets adjust_ before open() to change the hand-over the window starts from: its
      // column row, the offered kinds, or the rows it reads. adjust_ stays set for every later
      // open() in that test.
      if (adjust_) adjust_(*handOver_);
      return runKovExportSourceV2();
    });
    // Each file the window asks the shell to open is recorded in opened_, and openAnswer_ is
    // returned as the shell's code. The previous opener is kept so TearDown can put it back.
    previousOpener_ = rt::setShellCodeOpener([this](const std::string& target) {
      opened_.push_back(target);
      return openAnswer_;
    });
    // The three names differ only in Spanish letters, so ordering tests can tell Spanish order
    // apart from byte order. The amounts sum to 12.5 + 1234.56 - 3 = 1244.06, the total the XML
    // must carry. The "0" date is the row with no date.
    rows_.add("Nuñez"_cp, "12.5", day(2, 10, 2025));
    rows_.add("Ñandú"_cp, "1234.56", "0");
    rows_.add("Nunez", "-3", day(29, 2, 2000));
  }
  void TearDown() override {
    // A test that failed with its window still open ends it here, before
    // what the window uses (servers, deliveries) goes with the test.
    if (shown_ != nullptr && !done_) {
      rt::endAllThreads();
      rt::testing::waitIdle();
    }
    // These steps undo what SetUp and some tests set up. The mail procedure is registered by one
    // test only, and unregistering it here keeps it from reaching the next test.
    rt::setShellCodeOpener(previousOpener_);
    rt::unregisterProcedure("EnvioEmailTLFull");
    rt::closeDatabase();
  }

  // Opens the window for the list `procedure` and waits until it shows.
  ExportWindow& open(std::string procedure = "ExaminarPrueba", core::ExportSpec listSpec = spec()) {
    shown_ = nullptr;
    done_ = false;
    // The old script must be destroyed before the new one is made, so that the observer it
    // restores is the one that was there before it.
    script_.reset();  // scripts restore the observer they replaced: one at a time
    script_ = std::make_unique<WindowScript>();
    // Only a window with the list's title is taken. If that window is not an ExportWindow, the
    // cast leaves shown_ null and the wait below fails.
    script_->on(kTitle, [this](rt::WindowDriver& w) { shown_ = dynamic_cast<ExportWindow*>(&w); });
    currentFolder_ = fs::current_path();
    // The list runs on its own thread, so the test thread can drive the window while
    // PrepararExportacion is blocked showing it. The procedure scope names the list, and the
    // export files are named after it, for example ExaminarPrueba1 for ExaminarPrueba.
    rt::start([this, procedure, listSpec] {
      core::TableManagersInit();
      {
        rt::ProcedureScope list(procedure);
        core::PrepararExportacion(rows_, {60, 30, 30}, listSpec, nullptr);
      }
      core::TableManagersKill();
      // done_ is set only once PrepararExportacion has returned and the table managers are gone,
      // so it marks the window as closed and the thread as finished.
      done_ = true;
    });
    EXPECT_TRUE(waitUntil([this] { return shown_ != nullptr; }, "the export window shown"));
    return *shown_;
  }
  void close() {
    // Pressing SALIR ends the window. Waiting on done_ makes sure the list's thread has finished
    // before the next open() starts another.
    ASSERT_TRUE(click(*shown_, "?SALIR"));
    ASSERT_TRUE(waitUntil([this] { return done_; }, "the export window closed"));
    EXPECT_EQ(fs::current_path(), currentFolder_) << "the current folder never changes";
  }

  void press(const char* button) {
    ASSERT_TRUE(click(*shown_, button));
    // Waiting for idle lets the window finish reacting to the press before the test reads its
    // lists or the hand-over.
    rt::testing::waitIdle();
  }
  // Presses an output button and waits for its after-export step.
  void exportWith(const char* button) {
    // Each export traces a line beginning "ArchivoEnviar -> " once its after-export step has run,
    // whether it succeeded or not. The wait ends at the first such line.
    rt::DebugCapture trace;
    ASSERT_TRUE(click(*shown_, button));
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const std::string& line : trace.lines()) {
            if (line.rfind("ArchivoEnviar -> ", 0) == 0) return true;
          }
          return false;
        },
        "the export finished"));
    // The trace lines are kept for tests that check the last line. It reads "1 - " followed by the
    // file after a written file, and "0 -" when no file was written.
    traced_ = trace.lines();
    rt::testing::waitIdle();
  }

  // Presses "Seleccionar" and waits for the chooser to list `layouts` rows.
  rt::WindowDriver* openChooser(int layouts) {
    rt::WindowDriver* chooser = nullptr;
    chooserScript_.reset();
    // As in open(), the previous script goes first. The new script catches the chooser by its
    // title, which carries the list's title in brackets.
    chooserScript_ = std::make_unique<WindowScript>();
    chooserScript_->on("Listas Guardadas [Lista de prueba]",
                       [&chooser](rt::WindowDriver& c) { chooser = &c; });
    EXPECT_TRUE(click(*shown_, "?SELECCIONAR"));
    EXPECT_TRUE(waitUntil([&] { return chooser != nullptr; }, "the chooser shown"));
    if (chooser == nullptr) return nullptr;
    auto* list = chooser->control<QTableView>("?BROWSE:1");
    EXPECT_TRUE(
        waitUntil([&] { return list->model()->rowCount() == layouts; }, "the layouts listed"));
    // Row 0 is made current so that SELECT and DELETE in the chooser act on the first listed
    // layout.
    if (layouts > 0) list->setCurrentIndex(list->model()->index(0, 0));
    return chooser;
  }

  QListWidget* selectedList() { return shown_->control<QListWidget>("?SELECTED"); }
  void highlight(int row) { selectedList()->setCurrentRow(row); }
  std::vector<int> selectedIds() const {
    std::vector<int> ids;
    // The ids come out in the order of the selected list, so moves show up as a change of order,
    // for example {6, 1, 11} after moving the first row down.
    for (const auto& c : shown_->selected()) ids.push_back(c.id);
    return ids;
  }
  std::string orderText() const {
    std::string text;
    // Each entry is written as its sign and description followed by a comma, for example
    // "+Nombre,-Fecha," for name ascending then date descending.
    for (const auto& e : shown_->order()) text += std::string(1, e.sign) + e.description + ",";
    return text;
  }
  std::string file(const char* extension) const {
    // The export files share the window's base path and differ only in extension. A missing file
    // reads as an empty string.
    std::ifstream in(shown_->basePath().string() + extension);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path folder_;
  Rows rows_;
  // This is applied in the list procedure just before the window runs.
  std::function<void(core::ExportHandOver&)> adjust_;
  // Set each time the window runs; it stays null until then.
  core::ExportHandOver* handOver_ = nullptr;
  std::unique_ptr<WindowScript> script_;
  std::unique_ptr<WindowScript> chooserScript_;
  ExportWindow* shown_ = nullptr;
  bool done_ = false;
  fs::path currentFolder_;
  std::vector<std::string> opened_;
  // Returned by the recorded shell opener. The shell-code test sets it per case to choose which
  // message, if any, the window shows.
  int openAnswer_ = 42;
  rt::ShellCodeOpener previousOpener_;
  // The trace lines of the last exportWith call, in order.
  std::vector<std::string> traced_;
};

TEST_F(ExportWindowTest, ListedColumnsStartSelectedPairedWithTheColumnRowsInOrder) {
  ExportWindow& w = open();
  EXPECT_EQ(selectedIds(), (std::vector<int>{1, 6, 11}));
  ASSERT_EQ(w.selected().size(), 3u);
  EXPECT_EQ(w.selected()[1].title, "Importe");
  EXPECT_EQ(w.selected()[2].title, "Fecha");
  // With every listed column selected, none is left to add. The export folder already exists when
  // the window is shown, before any export has run.
  EXPECT_TRUE(w.available().empty());
  EXPECT_EQ(selectedList()->currentRow(), 0);
  EXPECT_EQ(handOver_->parameters[5], "ExaminarPrueba1");
  EXPECT_EQ(w.basePath(), folder_ / "Exportados" / "ExaminarPrueba1");
  EXPECT_TRUE(fs::is_directory(folder_ / "Exportados"));
  close();
}

TEST_F(ExportWindowTest, RowOneIsReadUpToTheColumnsAndTheOfferedKindsShowTheirButtons) {
  struct Case {
    const char* row1;
    const char* kinds;
    std::vector<int> selected;
    std::vector<const char*> hidden;
  };
  // Each case's column row is read only as far as there are column rows. With three column rows,
  // 16 and 21 are dropped.
  const Case cases[] = {
      {"1,6,11,16,21,",
       "HTML|EXCEL|WORD|ASCII|XML|PRT|All",
       {1, 6, 11},
       {}},  // stops at the last column
      {"1,6,11",
       "EXCEL|",
       {1, 6},
       {"?HTML", "?WORD", "?ASCII", "?XML", "?PRINT"}},  // 11 lacks its ","
      // The blank ends the scan; the last number stored bounds the columns.
      {"6,1, 11,", "XML|PRT|", {1}, {"?HTML", "?EXCEL", "?WORD", "?ASCII"}},
      // A number keeps its first three digits.
      {"1,6,1234,", "", {1, 6, 123}, {"?HTML", "?EXCEL", "?WORD", "?ASCII", "?XML", "?PRINT"}},
  };
  for (const Case& c : cases) {
    // The kinds string lists the buttons to show, separated by "|". A kind it does not name hides
    // its button, and OFFICE shows in every case.
    adjust_ = [&c](core::ExportHandOver& h) {
      h.parameters[0] = c.row1;
      h.parameters[7] = c.kinds;
    };
    // Each case opens and closes its own window, since the column row and the kinds are read when
    // the window starts.
    ExportWindow& w = open();
    EXPECT_EQ(selectedIds(), c.selected) << c.row1;
    for (const char* name : {"?HTML", "?EXCEL", "?WORD", "?ASCII", "?XML", "?PRINT"}) {
      const bool hidden = std::find_if(c.hidden.begin(), c.hidden.end(), [&](const char* h) {
                            return std::string(h) == name;
                          }) != c.hidden.end();
      EXPECT_EQ(w.control(name)->isHidden(), hidden) << c.row1 << " " << name;
    }
    EXPECT_FALSE(w.control("?OFFICE")->isHidden());
    close();
  }
}

TEST_F(ExportWindowTest, AColumnMarkedNotForExportIsOfferedNowhere) {
  open("ExaminarPrueba", spec("ECNOEXPORT"));
  // The marked name column, field 1, is neither selected nor available. DELETEALL and INSERTALL
  // move only the two exportable columns back and forth.
  EXPECT_EQ(selectedIds(), (std::vector<int>{6, 11}));
  press("?DELETEALL");
  EXPECT_EQ(shown_->available().size(), 2u);
  press("?INSERTALL");
  EXPECT_EQ(selectedIds(), (std::vector<int>{6, 11}));
  close();
}

TEST_F(ExportWindowTest, MovesKeepTheHighlightAndDoNothingPastTheEnds) {
  struct Case {
    int highlighted;
    const char* button;
    std::vector<int> selected;
    int highlightedAfter;
    std::vector<int> available;
  };
  // A move takes the highlight with the moved row. Deleting one row leaves the highlight on the
  // same place, now holding 11. Deleting all leaves no current row (-1) and puts the columns back
  // into available in list order.
  const Case cases[] = {
      {2, "?MOVEDOWN", {1, 6, 11}, 2, {}},  // the last row stays
      {0, "?MOVEUP", {1, 6, 11}, 0, {}},    // the first row stays
      {0, "?MOVEDOWN", {6, 1, 11}, 1, {}}, {2, "?MOVEUP", {1, 11, 6}, 1, {}},
      {1, "?DELETE", {1, 11}, 1, {6}},     {1, "?DELETEALL", {}, -1, {1, 6, 11}},
  };
  for (const Case& c : cases) {
    open();
    highlight(c.highlighted);
    press(c.button);
    EXPECT_EQ(selectedIds(), c.selected) << c.button << " from row " << c.highlighted;
    EXPECT_EQ(selectedList()->currentRow(), c.highlightedAfter) << c.button;
    std::vector<int> available;
    for (const auto& a : shown_->available()) available.push_back(a.id);
    EXPECT_EQ(available, c.available) << c.button;
    close();
  }
  // Back to the selected list: at its end, in list order.
  open();
  press("?DELETEALL");
  // Row 2 of the available list is field 11, since after DELETEALL the available columns are in
  // list order 1, 6, 11.
  shown_->control<QListWidget>("?AVAILABLE")->setCurrentRow(2);
  press("?INSERT");
  EXPECT_EQ(selectedIds(), (std::vector<int>{11}));
  press("?INSERTALL");
  EXPECT_EQ(selectedIds(), (std::vector<int>{11, 1, 6}));
  close();
}

// Rows that a test counts and makes fail: `count` rows are said to be there;
// reading them answers nothing, or fails for want of memory.
class CountedRows : public core::ExportRows {
 public:
  explicit CountedRows(std::size_t count, bool failing = false)
      : count_(count), failing_(failing) {}
  // The window passes its row limit here. The answer says only whether there are more rows than
  // that, and count_ decides it.
  core::LimitCheck moreThan(std::size_t limit) override {
    return {count_ > limit ? core::RowsBeyond::Yes : core::RowsBeyond::No, {}};
  }
  void rewind() override {}
  // Every read is counted, so a test can prove no row was read. A failing reader throws bad_alloc,
  // as running out of memory would. Otherwise the first batch is empty and marked as the last.
  core::RowBatch next(std::size_t, const std::vector<int>&) override {
    ++reads;
    if (failing_) throw std::bad_alloc();
    return {{}, core::BatchEnd::Last, {}};
  }
  int reads = 0;

 private:
  std::size_t count_;
  bool failing_;
};

// A list longer than a spreadsheet holds is refused before a row is read,
// and the earlier file of that kind stays; other kinds are not limited.
TEST_F(ExportWindowTest, AListLongerThanASpreadsheetHoldsIsRefusedBeforeAnyRowIsRead) {
  // With moreThan as written, a count of kSpreadsheetRows - 1 being refused while kSpreadsheetRows
  // - 2 is read means the limit the window passes is kSpreadsheetRows - 2.
  CountedRows rows(rt::kSpreadsheetRows - 1);
  adjust_ = [&rows](core::ExportHandOver& h) { h.rows = &rows; };
  open();
  for (const char* button : {"?EXCEL", "?OFFICE"}) {
    const std::string extension = std::string(button) == "?EXCEL" ? ".xlsx" : ".ods";
    // A marker file of the same name and extension is written first. The check below then proves
    // the refusal neither overwrote nor removed the earlier export.
    std::ofstream(shown_->basePath().string() + extension) << "anterior";
    ScriptedMessages messages;
    ASSERT_TRUE(click(*shown_, button));
    ASSERT_TRUE(waitUntil([&] { return !messages.asked().empty(); }, "the refusal"));
    EXPECT_NE(messages.asked()[0].text.cp1252().find("más de 1,048,574 filas"_cp),
              std::string::npos)
        << messages.asked()[0].text;
    EXPECT_NE(messages.asked()[0].text.cp1252().find("no se exportó nada"_cp), std::string::npos);
    EXPECT_EQ(rows.reads, 0) << button;
    EXPECT_EQ(file(extension.c_str()), "anterior") << button;
  }
  // Assigning over the same object keeps the pointer set by adjust_ valid, and it resets reads to
  // 0 for the count below.
  rows = CountedRows(rt::kSpreadsheetRows - 2);
  exportWith("?EXCEL");
  EXPECT_EQ(rows.reads, 1) << "a list that fits is read";
  close();
}

// Memory that cannot be had while the rows are read is said in a message
// naming the window, which stays open.
TEST_F(ExportWindowTest, AFailureToGetMemoryIsShownNamingTheWindow) {
  CountedRows rows(3, true);
  adjust_ = [&rows](core::ExportHandOver& h) { h.rows = &rows; };
  open();
  ScriptedMessages messages;
  ASSERT_TRUE(click(*shown_, "?ASCII"));
  ASSERT_TRUE(waitUntil([&] { return !messages.asked().empty(); }, "the message"));
  EXPECT_NE(messages.asked()[0].text.cp1252().find("No hay memoria suficiente"), std::string::npos);
  EXPECT_NE(messages.asked()[0].text.cp1252().find(kTitle), std::string::npos)
      << messages.asked()[0].text;
  // The window stays open after the message: the list's thread has not finished, and no text file
  // was left behind.
  EXPECT_FALSE(done_);
  EXPECT_FALSE(fs::exists(shown_->basePath().string() + ".txt"));
  close();
}

TEST_F(ExportWindowTest, TotalsAndEditedTitlesReachTheFile) {
  open();
  highlight(1);
  press("?TOTALIZAR");
  // One press sets total 1 on the paired column row and icon 2 on the selected row. A second press
  // on the date row returns it to icon 1 and total 0, so the button toggles.
  EXPECT_EQ(shown_->selected()[1].icon, 2);
  EXPECT_EQ(handOver_->columns[1].total, 1) << "TOT of the paired column row";
  highlight(2);
  press("?TOTALIZAR");
  press("?TOTALIZAR");
  EXPECT_EQ(shown_->selected()[2].icon, 1);
  EXPECT_EQ(handOver_->columns[2].total, 0);

  highlight(0);
  // The title is edited in place. Return stores the text into the selected row and hides the
  // editor, so the wait below ends only once the title is stored.
  press("?EDITARTITULO");
  auto* editor = shown_->control<QLineEdit>("?LOC:ENTRY");
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "Nombre");
  editor->setText("Apellido y nombre");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !editor->isVisible(); }, "the title stored"));
  EXPECT_EQ(shown_->selected()[0].title, "Apellido y nombre");

  exportWith("?XML");
  const std::string xml = file(".xml");
  EXPECT_NE(xml.find("<column number=\"1\" type=\"text\">Apellido y nombre</column>"),
            std::string::npos);
  EXPECT_NE(xml.find("<column number=\"2\" type=\"number\" total=\"sum\">Importe</column>"),
            std::string::npos);
  // The sum 1244.06 is written as a number in the value attribute and as formatted text in the
  // element.
  EXPECT_NE(xml.find("<total column=\"2\" kind=\"sum\" value=\"1244.06\">1,244.06</total>"),
            std::string::npos);
  close();
}

TEST_F(ExportWindowTest, TheSortOrderTakesAColumnOnceFlipsAndGoes) {
  open();
  highlight(0);
  // The second press on the same column adds nothing, so a column appears in the order at most
  // once.
  press("?ORDERADD");
  press("?ORDERADD");
  EXPECT_EQ(orderText(), "+Nombre,");
  highlight(2);
  press("?ORDERADD");
  EXPECT_EQ(orderText(), "+Nombre,+Fecha,");
  EXPECT_EQ(shown_->control<QTreeWidget>("?LIST_ORDER")->currentIndex().row(), 1)
      << "the new entry";
  // ORDERCHANGE flips the sign of the current entry, which is the entry just added. ORDERDELETE
  // removes the entry made current, here the first.
  press("?ORDERCHANGE");
  EXPECT_EQ(orderText(), "+Nombre,-Fecha,");
  auto* order = shown_->control<QTreeWidget>("?LIST_ORDER");
  order->setCurrentItem(order->topLevelItem(0));
  press("?ORDERDELETE");
  EXPECT_EQ(orderText(), "-Fecha,");
  close();
}

TEST_F(ExportWindowTest, RowsSortStablyTextInSpanishOrderNumbersAndDatesByValue) {
  struct Case {
    int column;  // the selected row ordered by
    bool descending;
    std::vector<std::string> names;
  };
  // Spanish order puts Nunez before Nuñez and N before Ñ. Amounts sort by value, with -3 first.
  // The "0" date counts as no date and sorts before both real dates.
  const Case cases[] = {
      {0, false, {"Nunez", "Nuñez"_cp, "Ñandú"_cp}},
      {0, true, {"Ñandú"_cp, "Nuñez"_cp, "Nunez"}},
      {1, false, {"Nunez", "Nuñez"_cp, "Ñandú"_cp}},  // -3, 12.5, 1234.56
      {2, false, {"Ñandú"_cp, "Nunez", "Nuñez"_cp}},  // no date, 2000, 2025
  };
  for (const Case& c : cases) {
    open();
    highlight(c.column);
    press("?ORDERADD");
    if (c.descending) press("?ORDERCHANGE");
    exportWith("?ASCII");
    std::istringstream text(file(".txt"));
    std::vector<std::string> names;
    std::string line;
    for (int n = 0; std::getline(text, line); ++n) {
      if (n >= 4 && !line.empty())
        names.push_back(rt::utf8ToCp1252(line.substr(0, line.find("  "))));
    }
    EXPECT_EQ(names, c.names) << "column " << c.column << (c.descending ? " descending" : "");
    close();
  }
}

// A column of rich text (notes) goes out as its plain text, sorted or not.
TEST_F(ExportWindowTest, RichTextGoesOutAsItsPlainText) {
  // A fourth row holds the name as rich text; it is exported through the name column. With sorting
  // on, the rows are ordered by the amount column at row 1.
  rows_.add("{\\rtf1\\ansi Tos {\\b seca}\\par}", "1", day(1, 1, 2020));
  for (bool sorted : {false, true}) {
    open();
    if (sorted) {
      highlight(1);
      press("?ORDERADD");
    }
    exportWith("?ASCII");
    const std::string text = file(".txt");
    EXPECT_NE(text.find("Tos seca"), std::string::npos) << text;
    EXPECT_EQ(text.find("rtf"), std::string::npos) << text;
    close();
  }
}

TEST_F(ExportWindowTest, ALayoutComesBackWithItsColumnsTotalsTitlesAndOrder) {
  open();
  // Columns date, name, amount; sorted by amount descending, then by name.
  highlight(2);
  press("?MOVEUP");
  press("?MOVEUP");
  highlight(2);
  press("?TOTALIZAR");
  press("?ORDERADD");
  press("?ORDERCHANGE");
  highlight(1);
  press("?ORDERADD");
  EXPECT_EQ(orderText(), "-Importe,+Nombre,");
  auto* box = shown_->control<QCheckBox>("?L:SAVEEXP");
  // The layout name group stays disabled until the save box is checked.
  EXPECT_FALSE(shown_->control("?LAYOUTGROUP")->isEnabled());
  box->click();
  ASSERT_TRUE(
      waitUntil([&] { return shown_->control("?LAYOUTGROUP")->isEnabled(); }, "the name enabled"));
  shown_->control<QLineEdit>("?L:SAVE")->setText("Por importe");
  press("?SALVAR");
  // After SALVAR the name is cleared and the box is disabled, so a second layout cannot be saved
  // in the same opening.
  EXPECT_TRUE(shown_->control<QLineEdit>("?L:SAVE")->text().isEmpty());
  EXPECT_FALSE(box->isEnabled()) << "one layout per opening";
  EXPECT_FALSE(shown_->control("?LAYOUTGROUP")->isEnabled());
  close();

  open();
  EXPECT_TRUE(shown_->control<QCheckBox>("?L:SAVEEXP")->isEnabled());
  rt::WindowDriver* chooser = openChooser(1);
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(click(*chooser, "?SELECT"));
  ASSERT_TRUE(waitUntil([&] { return shown_->order().size() == 2; }, "the layout loaded"));
  // Loading the layout brings back its order of columns, the total on the amount (icon 2 at row 2)
  // and both order entries with their signs.
  EXPECT_EQ(selectedIds(), (std::vector<int>{11, 1, 6}));
  EXPECT_EQ(shown_->selected()[2].icon, 2);
  EXPECT_EQ(orderText(), "-Importe,+Nombre,") << "signs and sequence";
  EXPECT_TRUE(shown_->available().empty());
  close();
}

// The layout's rows held by another workstation as it is loaded, the
// person giving up the wait: the window says so and keeps its columns, not
// an empty part of the layout in their place.
TEST_F(ExportWindowTest, ALayoutWhoseRowsCannotBeReadLeavesTheColumnsAsTheyWere) {
  open();
  auto* box = shown_->control<QCheckBox>("?L:SAVEEXP");
  box->click();
  ASSERT_TRUE(
      waitUntil([&] { return shown_->control("?LAYOUTGROUP")->isEnabled(); }, "the name enabled"));
  shown_->control<QLineEdit>("?L:SAVE")->setText("Guardada");
  press("?SALVAR");
  close();

  open();
  highlight(0);
  // The move makes the columns differ from the saved layout, so a partly applied load would show
  // up against before.
  press("?MOVEDOWN");  // the columns now differ from the saved ones
  const std::vector<int> before = selectedIds();
  // The chooser gives the saved layout, and the other workstation takes the
  // files as it closes.
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  // The registered procedure answers for the chooser with layout 1. Before returning, it has the
  // other workstation take an exclusive lock, so the loading that follows finds the data files
  // held.
  rt::registerProcedure("Kov_SelectGeneracion", [&](const rt::ProcedureArgs&) {
    core::KOV_C().ID = 1;
    rt::resetTableStatements();
    EXPECT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
    return rt::kCompleted;
  });
  // Every timer fires at once, so the locked-file retries do not wait. The old hook is put back
  // afterwards.
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  {
    // Cancel answers the locked-files question, giving up the wait. Ok answers the notice that the
    // layout could not be read.
    ScriptedMessages messages({rt::button::Cancel, rt::button::Ok});
    EXPECT_TRUE(click(*shown_, "?SELECCIONAR"));
    EXPECT_TRUE(waitUntil([&] { return messages.asked().size() == 2; }, "the layout refused"));
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.asked()[0].caption, "Archivos de datos bloqueados");
    EXPECT_EQ(messages.asked()[1].text,
              "No se pudo leer la lista guardada: las columnas quedan como estaban.");
  }
  ASSERT_TRUE(other.run("ROLLBACK")) << other.error();
  rt::setTimerHook(timers);
  EXPECT_EQ(selectedIds(), before);
  close();
}

// Saves a layout of the selected columns under a name in the open window.
void saveLayout(ExportWindow& w, const char* name) {
  w.control<QCheckBox>("?L:SAVEEXP")->click();
  ASSERT_TRUE(
      waitUntil([&] { return w.control("?LAYOUTGROUP")->isEnabled(); }, "the name enabled"));
  w.control<QLineEdit>("?L:SAVE")->setText(name);
  ASSERT_TRUE(click(w, "?SALVAR"));
  // The save box goes disabled only once the layout is stored, so it serves as the sign that
  // SALVAR has finished.
  ASSERT_TRUE(waitUntil([&] { return !w.control("?L:SAVEEXP")->isEnabled(); }, "the layout saved"));
}

TEST_F(ExportWindowTest, EachListSeesItsOwnLayoutsAndANewLayoutNeverTakesADeletedOnesColumns) {
  saveLayout(open("ExaminarB"), "Lista B");
  close();
  saveLayout(open("ExaminarA"), "Lista A");
  close();

  // The chooser of list A shows its layout only; deleting it leaves its
  // column rows behind, numbered 2.
  open("ExaminarA");
  rt::WindowDriver* chooser = openChooser(1);
  ASSERT_NE(chooser, nullptr);
  auto* list = chooser->control<QTableView>("?BROWSE:1");
  // Column 0 of the chooser lists the layout's name, and list B's layout does not appear in list
  // A's chooser.
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Lista A");
  {
    ScriptedMessages yes({rt::button::Yes});
    ASSERT_TRUE(click(*chooser, "?DELETE"));
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 0; }, "the layout deleted"));
    EXPECT_EQ(yes.asked().size(), 1u) << "the platform's question";
  }
  ASSERT_TRUE(click(*chooser, "?CLOSE"));
  rt::testing::waitIdle();
  EXPECT_EQ(selectedIds(), (std::vector<int>{1, 6, 11})) << "a closed chooser changes nothing";

  // The next layout takes the highest number plus one, the number the
  // deleted layout had; it loads its own column only.
  highlight(0);
  // Two deletes at row 0 remove the name and then the amount, leaving only the date for the new
  // layout.
  press("?DELETE");
  press("?DELETE");
  saveLayout(*shown_, "Solo fecha");
  close();
  open("ExaminarA");
  chooser = openChooser(1);
  ASSERT_NE(chooser, nullptr);
  // Only the new layout is listed. Loading it gives field 11 alone, with the other two columns
  // available, and none of the rows left behind by the deleted layout.
  ASSERT_TRUE(click(*chooser, "?SELECT"));
  ASSERT_TRUE(waitUntil([&] { return shown_->selected().size() == 1; }, "the new layout loaded"));
  EXPECT_EQ(selectedIds(), (std::vector<int>{11}));
  EXPECT_EQ(shown_->available().size(), 2u);
  close();
}

TEST_F(ExportWindowTest, AfterTheExportTheFileIsMailedOrOpened) {
  // The listings' address is read from the Email section of the program's ini file. The mail
  // procedure registered below records each call instead of sending.
  rt::putIni("Email", "Listados", "listados@example.com", GLO::ArchivoIni);
  std::vector<rt::ProcedureArgs> mails;
  rt::registerProcedure("EnvioEmailTLFull", [&](const rt::ProcedureArgs& args) {
    mails.push_back(args);
    return rt::kCompleted;
  });
  open();
  exportWith("?WORD");
  const fs::path docx = folder_ / "Exportados" / "ExaminarPrueba1.docx";
  EXPECT_TRUE(fs::exists(docx));
  // Without mailing, the written file goes to the shell to be opened, and the trace names it after
  // "1 - ".
  EXPECT_EQ(opened_, (std::vector<std::string>{docx.string()}));
  EXPECT_EQ(traced_.back(), "ArchivoEnviar -> 1 - " + rt::runtimeName(docx));

  shown_->control<QCheckBox>("?ENVIARPORMAIL")->click();
  exportWith("?EXCEL");
  const fs::path xlsx = folder_ / "Exportados" / "ExaminarPrueba1.xlsx";
  ASSERT_EQ(mails.size(), 1u);
  // The recorded call carries the address, an empty second argument, the subject, the file, the
  // body text and "1".
  EXPECT_EQ(mails[0],
            (rt::ProcedureArgs{"listados@example.com", "", "Archivo Exportado",
                               rt::runtimeName(xlsx), "Archivo Enviado Automáticamente"_cp, "1"}));
  EXPECT_EQ(opened_.size(), 1u) << "a mailed file is not opened";
  EXPECT_EQ(handOver_->parameters[5], rt::runtimeName(folder_ / "Exportados" / "ExaminarPrueba1"));
  // parameters[23] reads "0" after the spreadsheet export and "1" after the OFFICE export.
  EXPECT_EQ(handOver_->parameters[23], "0");
  exportWith("?OFFICE");
  EXPECT_TRUE(fs::exists(folder_ / "Exportados" / "ExaminarPrueba1.ods"));
  EXPECT_EQ(handOver_->parameters[23], "1");
  EXPECT_EQ(mails.size(), 2u);

  // Another kind that writes no file (a folder stands in its way): the
  // reason is shown, nothing is mailed or opened though earlier exports
  // succeeded.
  auto inTheWay = [this](const char* name) {
    fs::create_directories(folder_ / "Exportados" / name);
    std::ofstream(folder_ / "Exportados" / name / "otro.txt") << "x";
  };
  inTheWay("ExaminarPrueba1.html");
  {
    ScriptedMessages messages;
    exportWith("?HTML");
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_NE(messages.asked()[0].text.cp1252().find("Ya existe una carpeta con ese nombre"_cp),
              std::string::npos);
  }
  // After the failed HTML export the trace shows 0 with no file, and no further mail is sent.
  EXPECT_EQ(traced_.back(), "ArchivoEnviar -> 0 -");  // the trace drops trailing blanks
  EXPECT_EQ(mails.size(), 2u);
  // The click unchecks mailing again, so the failed text export below shows that nothing is opened
  // either.
  shown_->control<QCheckBox>("?ENVIARPORMAIL")->click();
  inTheWay("ExaminarPrueba1.txt");
  {
    ScriptedMessages messages;
    exportWith("?ASCII");
  }
  EXPECT_EQ(opened_.size(), 1u);
  close();
}

// "Enviar Por Mail:" through the real e-mail window, shown for editing: Send
// delivers the exported file to the listings' address.
TEST_F(ExportWindowTest, AMailedExportArrivesThroughTheEmailWindow) {
  netlib::ScopedNetEventDelivery delivery;
  netlib::testing::SmtpTestServer server({});
  ASSERT_TRUE(server.started()) << server.startError();
  rt::putIni("Email", "Listados", "listados@example.com", GLO::ArchivoIni);
  // The e-mail window reads its server settings from TLMail.ini, here pointed at the local test
  // server and its port.
  for (auto [key, value] : {std::pair<const char*, std::string>{"Server", "127.0.0.1"},
                            {"Port", std::to_string(server.port())},
                            {"From", "consultorio@varneta.test"},
                            {"Organization", "Consultorio Sur"}}) {
    rt::putIni("EmailSend", key, value, ".\\TLMail.ini");
  }
  open();
  bool mailShown = false;
  WindowScript mailScript;
  // The script checks that the address comes from the listings' entry, then presses Send on the
  // window shown for editing.
  mailScript.on("Envío de Email"_cp, [&](rt::WindowDriver& w) {
    mailShown = true;
    EXPECT_EQ(rt::fromQString(w.control<QLineEdit>("?TOFIELD")->text()), "listados@example.com");
    click(w, "?SEND");
  });
  shown_->control<QCheckBox>("?ENVIARPORMAIL")->click();
  exportWith("?EXCEL");
  // The delivery runs through the network, so the wait allows up to 30 seconds.
  ASSERT_TRUE(waitUntil([&] { return server.messages().size() == 1; }, "the export mailed",
                        std::chrono::seconds(30)));
  rt::testing::waitIdle();
  EXPECT_TRUE(mailShown);
  const fs::path xlsx = folder_ / "Exportados" / "ExaminarPrueba1.xlsx";
  std::ifstream in(xlsx, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const netlib::testing::ProbedMail mail = netlib::testing::probeMail(server.messages()[0].content);
  const netlib::testing::ProbedPart* attached = mail.attachment("ExaminarPrueba1.xlsx");
  ASSERT_NE(attached, nullptr);
  EXPECT_FALSE(bytes.empty());
  // The attachment must match the written spreadsheet byte for byte, and the file must not be
  // empty.
  EXPECT_EQ(attached->bytes, bytes);
  EXPECT_EQ(mail.headers.at("Subject").rfind("Archivo Exportado - ", 0), 0u);
  // The export window becomes its thread's top window again only once the e-mail window has
  // closed.
  ASSERT_TRUE(waitUntil([&] { return rt::WindowDriver::topWindow(shown_->thread()) == shown_; },
                        "the e-mail window closed by itself"));
  close();
}

TEST_F(ExportWindowTest, AFileTheShellCannotOpenShowsTheShellsText) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {{2, "File not found"},
                        {3, "Path noth found"},
                        {31, "No program associated with this file"},
                        {33, nullptr},
                        {1, nullptr}};  // a code without a text shows nothing
  open();
  for (const Case& c : cases) {
    // Each case writes the XML again, and the shell answers with the case's code.
    openAnswer_ = c.code;
    ScriptedMessages messages;
    exportWith("?XML");
    if (c.text == nullptr) {
      EXPECT_TRUE(messages.asked().empty()) << c.code;
      continue;
    }
    ASSERT_EQ(messages.asked().size(), 1u) << c.code;
    // A code with a text shows that text under the caption ERROR. Codes 33 and 1 show nothing.
    EXPECT_EQ(messages.asked()[0].caption, "ERROR");
    EXPECT_EQ(messages.asked()[0].text, c.text);
  }
  close();
}

}  // namespace
}  // namespace output

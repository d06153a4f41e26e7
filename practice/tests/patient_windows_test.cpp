// The patient form and list: the age text, the mail link, the locality
// type-ahead, the code lookups, delete, the clinical history, a form's record
// kept across what it calls, view mode, numbering past the code range, the
// list's filter and colours, and the export hand-over of both lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/aids/patient_services.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/export_handover.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "core/testing/practice_folder.h"
#include "core/testing/probed_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/outside_actions.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/fixed_clock.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/patient_form.h"
#include "practice/patient_list.h"

namespace practice {
namespace {

using core::testing::Probed;
using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;

// d takes day, month and year in that order and hands them to rt::makeDate as month, day, year, so
// every date written in this file reads day first.
rt::Date d(int day, int month, int year) { return rt::makeDate(month, day, year); }
// kToday is the day the fixed clocks report. Ages, the list's born-today colour and the
// consultation dates below are all measured against it.
const rt::Date kToday = d(10, 12, 2026);

// What the export window was handed, read while it ran.
struct Handed {
  // Every field is copied inside the registered export procedure while the hand-over is current,
  // so the checks made after the window closes still see what it was given.
  std::vector<core::ExportColumn> columns;
  std::vector<std::string> parameters;
  std::vector<std::vector<std::string>> rows;  // fields 1 to 30 of each row
  int mode = -1;
  std::string title, procedure, app, folder;
};

// Each test gets a fresh practice folder with every table open, a clock fixed at kToday, and an
// export procedure that records its hand-over into handed_ instead of showing a window.
class PatientWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE ends SetUp at once if the practice could not be opened, so nothing
    // below runs without a database.
    ASSERT_NO_FATAL_FAILURE(
        core::testing::openFreshPractice("patients", folder_, core::testing::Tables::AllOpen));
    core::registerTableManagers();
    core::installThreadRoutines();
    core::BuildArchivoLog();
    // The clock lives in an optional so it can be built here, after the practice opens, and stay
    // in force until the fixture is destroyed. It reads kToday at 10:00.
    clock_.emplace(kToday, rt::makeTime(10, 0));
    // The export settings the lists read. The folder name comes back under the current directory
    // as parameters[3] in the list's hand-over.
    GLO::DirectorioExportacion = "Exportados";
    GLO::OpcionExportacion = 1;
    // Registered under core::kExportWindow. It copies the hand-over into handed_ and returns 0.
    // current_path is read while it runs, so a test can compare the directory during the export
    // with the one before it.
    rt::registerProcedure(core::kExportWindow, [this](const rt::ProcedureArgs&) {
      const core::ExportHandOver* h = core::currentExportHandOver();
      Handed r;
      r.columns = h->columns;
      r.parameters = h->parameters;
      r.mode = h->mode;
      r.title = h->title;
      r.procedure = h->group->procedure;
      r.app = h->group->app;
      r.folder = std::filesystem::current_path().string();
      // allExportRows reads every row of the hand-over with 30 fields each. Indexes such as
      // rows[0][21] below count from zero within those 30.
      r.rows = core::allExportRows(*h->rows, 30).rows;
      handed_.push_back(std::move(r));
      return 0;
    });
  }
  // Every procedure name any test here registers is unregistered. A lambda that captured a
  // finished test's locals can then never be called by the next test. Tables close before the
  // database.
  void TearDown() override {
    for (const char* p : {core::kExportWindow, "FormularioConsultas", "ExaminarCoberturas",
                          "ExaminarLocalidades", "ExaminarOcupaciones", "ReportePacientes"}) {
      rt::unregisterProcedure(p);
    }
    core::closeAllTables();
    rt::closeDatabase();
  }

  // The buffer is cleared first so no field of the last record read leaks into the new one.
  // addNumbered gives the code, which is read back from the buffer. EXPECT is used because gtest's
  // ASSERT only compiles in functions returning void.
  static int addPatient(const std::string& name, rt::Date born = 0, int inactive = 0,
                        int coverage = 0) {
    core::Pacientes::table().clear();
    core::PAC().Nombre = name;
    core::PAC().Fecha_Nacim = born;
    core::PAC().Inactivo = static_cast<std::uint8_t>(inactive);
    core::PAC().Cod_Cobertura = static_cast<std::uint16_t>(coverage);
    core::PAC().TipoDoc = "DNI";
    EXPECT_EQ(core::Pacientes::table().addNumbered(), 0);
    return core::PAC().Cod_Paciente;
  }
  // The same clear, fill and add pattern with a caller-given key. ASSERT works here because these
  // helpers return void.
  static void addLocality(std::uint32_t code, const char* name) {
    core::Localidades::table().clear();
    core::LOC().Cod_Postal = code;
    core::LOC().NombreLocalidad = name;
    ASSERT_EQ(core::Localidades::table().add(), 0);
  }
  static void addCoverage(int code, const char* name) {
    core::Coberturas_Medicas::table().clear();
    core::COB().Cod_Cobertura = static_cast<std::uint16_t>(code);
    core::COB().Descripcion = name;
    ASSERT_EQ(core::Coberturas_Medicas::table().add(), 0);
  }
  // Stores one consultation of the patient on the given day, numbered by its table, with type 1.
  // The notes may be RTF, as the history export test passes.
  static void addVisit(int patient, rt::Date day, const char* reason, const char* notes = "") {
    core::Consultas::table().clear();
    core::CON().Cod_Paciente = static_cast<std::uint16_t>(patient);
    core::CON().Fecha = day;
    core::CON().Motivo = reason;
    core::CON().Cod_TipoConsulta = 1;
    core::CON().Notas = notes;
    ASSERT_EQ(core::Consultas::table().addNumbered(), 0);
  }
  static std::string storedName(int code) {
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(code);
    if (core::Pacientes::table().fetch(core::Pacientes::PAS_001) != rt::Fetch::Found)
      return "<none>";
    return std::string(core::PAC().Nombre.clipped());
  }

  // Brings the form's second tab forward before the history's buttons are clicked.
  static void showHistory(PatientForm& f) {
    f.control<QTabWidget>("?CurrentTab")->setCurrentIndex(1);
  }

  // Runs the form on a thread under a request, with steps inside its loop.
  int runForm(int request, const std::vector<std::function<void(PatientForm&)>>& steps,
              int patient = 0) {
    // answer is written inside the thread body and read after runOnThread has returned true.
    int answer = 0;
    EXPECT_TRUE(runOnThread([&] {
      // With a code, the patient is fetched into PAC() on the form's thread before the form is
      // built. 0 skips the fetch, which the Insert runs use.
      if (patient != 0) {
        core::PAC().Cod_Paciente = static_cast<std::uint16_t>(patient);
        static_cast<void>(core::Pacientes::table().fetch(core::Pacientes::PAS_001));
      }
      Probed<PatientForm> form;
      // Each step is a probe run inside the form's loop, in order. A step usually ends with an
      // action whose outcome the next step checks.
      for (const auto& step : steps) form.probe(step);
      // The request (Insert, Change, Delete, View or Select) is set on the form's own thread just
      // before Run.
      rt::ThreadRequest() = static_cast<std::uint8_t>(request);
      answer = form.Run();
    }));
    return answer;
  }
  // The list's counterpart of runForm. The list's return value is dropped here; the lookup test
  // that needs it runs its own thread.
  void runList(const std::vector<std::function<void(PatientList&)>>& steps, int request = 0) {
    EXPECT_TRUE(runOnThread([&] {
      Probed<PatientList> list;
      for (const auto& step : steps) list.probe(step);
      rt::ThreadRequest() = static_cast<std::uint8_t>(request);
      list.Run();
    }));
  }

  // Filled by openFreshPractice. OtherWorkstation opens the practice's data file from this folder.
  std::filesystem::path folder_;
  std::optional<rt::testing::FixedClock> clock_;
  std::vector<Handed> handed_;
};

// Reads a named line edit of any driven window. Forms and lists both pass through
// rt::WindowDriver.
QString text(rt::WindowDriver& w, const char* name) { return w.control<QLineEdit>(name)->text(); }

TEST(PatientServices, AgeTextFollowsTheUnitsAndIsEmptyWithoutADate) {
  // A local fixed clock, since this test has no fixture. The ages below are counted to kToday.
  rt::testing::FixedClock clock(kToday, 1);
  // The unit boundaries. No date, or a birth after today, gives empty text. Days run up to 59, so
  // kToday - 60 is the first "1 Meses". One day short of two years stays "23 Meses", and exactly
  // two years gives "2 Años". A leap-day birth two years back also reads "2 Años".
  struct Case {
    rt::Date birth;
    const char* age;
  } cases[] = {
      {0, ""},
      {kToday + 1, ""},
      {kToday, "0 Dias"},
      {kToday - 59, "59 Dias"},
      {kToday - 60, "1 Meses"},
      {d(11, 12, 2024), "23 Meses"},
      {d(10, 12, 2024), "2 Años"_cp},
      {d(29, 2, 2024), "2 Años"_cp},
  };
  // The birth date is streamed on failure, so a failing case can be told apart from the others.
  for (const Case& c : cases) EXPECT_EQ(core::CalcularEdad(c.birth), c.age) << c.birth;
  // With 5 as the second argument, a hundred-year age comes back five characters long, "100 A".
  EXPECT_EQ(core::CalcularEdad(d(1, 1, 1926), 5), "100 A");
}

TEST(PatientServices, MailLinkCannotAddHeaders) {
  // Trailing blanks are dropped. ?, = and & are percent-encoded, so the address cannot start a
  // query that adds cc or body fields. ñ goes out as its UTF-8 bytes, %C3%B1. An empty address
  // still yields the bare scheme.
  struct Case {
    const char* address;
    const char* link;
  } cases[] = {
      {"", "mailto:"},
      {"ana.perez@mail.com   ", "mailto:ana.perez@mail.com"},
      {"x@h.com?cc=y@z.com&body=hola", "mailto:x@h.com%3Fcc%3Dy@z.com%26body%3Dhola"},
      {"muñoz@h.com"_cp, "mailto:mu%C3%B1oz@h.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(core::mailLink(c.address), c.link);
  std::vector<std::string> opened;
  // The shell opener is swapped for one that records its argument, so opening the link launches
  // nothing. The previous opener is put back before the check.
  rt::ShellOpener previous = rt::setShellOpener([&](const std::string& t) { opened.push_back(t); });
  // An empty address is still handed to the opener as "mailto:", not skipped.
  core::AbrirEnlaceEmail("");
  rt::setShellOpener(previous);
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:"});
}

// Type-ahead cases against three localities. Matching ignores case, the completed name takes the
// stored spelling, and the selection covers what was added after the cursor.
TEST_F(PatientWindows, LocalityTypeAheadCompletesInAnyCaseAndKeepsAPrefixWithoutMatch) {
  addLocality(1000, "BUENOS AIRES");
  addLocality(8000, "Bahia Blanca");
  addLocality(7620, "Balcarce");
  ASSERT_TRUE(runOnThread([] {
    // The lookup runs on a worker thread, so the localities' relation is opened there before the
    // cases and closed after them.
    core::relate(core::Localidades::def()).open();
    // The text shown, the cursor, and whether the key was Backspace; then the expected name, the
    // postal code (0 means no match) and the selection range.
    struct Case {
      const char* shown;
      int cursor;
      bool backspace;
      const char* name;
      std::uint32_t code;
      int start, end;
    } cases[] = {
        {"bu", 2, false, "BUENOS AIRES", 1000, 2, 12},
        {"BA", 2, false, "Bahia Blanca", 8000, 2, 12},
        {"bal", 3, false, "Balcarce", 7620, 3, 8},
        {"Bu", 2, true, "BUENOS AIRES", 1000, 1, 12},
        {"bx", 2, false, "bx", 0, 2, 2},
        {"Bahia Blancaxyz", 13, false, "Bahia Blancax", 0, 13, 13},
        {"", 0, false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
      const core::LocalityTypeAhead r = core::CompletarLocalidad(c.shown, c.cursor, c.backspace);
      EXPECT_EQ(r.name, c.name) << c.shown;
      // found must agree with whether a code was expected. The postal code is compared only when
      // one was found.
      EXPECT_EQ(r.found, c.code != 0) << c.shown;
      if (r.found) {
        EXPECT_EQ(r.postalCode, c.code) << c.shown;
      }
      EXPECT_EQ(r.selectionStart, c.start) << c.shown;
      EXPECT_EQ(r.selectionEnd, c.end) << c.shown;
    }
    core::relate(core::Localidades::def()).close();
  }));
}

// The type-ahead sets the patient's postal code shown beside it. A birth date accepted in its
// entry recomputes the age text. Both are stored by OK.
TEST_F(PatientWindows, TypingALocalitySetsThePostalCodeAndTheAgeFollowsTheBirthDate) {
  addLocality(1000, "BUENOS AIRES");
  const int code = addPatient("Ana", 0);
  runForm(core::request::Change,
          {[](PatientForm& f) {
             // The patient was stored with birth date 0, so the age text starts empty.
             EXPECT_EQ(text(f, "?LOC:EDADSTR"), "");
             auto* locality = f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD");
             locality->setFocus();
             QTest::keyClicks(locality, "bu");
           },
           [](PatientForm& f) {
             EXPECT_EQ(text(f, "?LOC:NOMBRELOCALIDAD"), "BUENOS AIRES");
             // "bu" becomes BUENOS AIRES in the stored case, and the completed remainder is left
             // selected so the next key replaces it.
             EXPECT_EQ(f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD")->selectedText(), "ENOS AIRES");
             // The postal code is shown as four digits, a dash and three: 1000 reads "0001-000".
             EXPECT_EQ(text(f, "?PAC:COD_POSTAL"), "0001-000");
             auto* birth = f.control<QLineEdit>("?PAC:FECHA_NACIM");
             birth->setText("10/12/1980");
             // Setting the text alone does not recompute the age. The Accepted event on the entry
             // is what the form acts on.
             f.post(rt::event::Accepted, birth);
           },
           [](PatientForm& f) {
             // The birth date is exactly 46 years before kToday, so the age is "46 Años".
             EXPECT_EQ(text(f, "?LOC:EDADSTR"), rt::toQString("46 Años"_cp));
             click(f, "?OK");
           }},
          code);
  // Read back after the form closes: OK stored both the code the type-ahead found and the typed
  // birth date.
  core::PAC().Cod_Paciente = static_cast<std::uint16_t>(code);
  ASSERT_EQ(core::Pacientes::table().fetch(core::Pacientes::PAS_001), rt::Fetch::Found);
  EXPECT_EQ(core::PAC().Cod_Postal, 1000u);
  EXPECT_EQ(core::PAC().Fecha_Nacim, d(10, 12, 1980));
}

// Keys typed one at a time, each completed before the next comes: a letter
// typed over the completed rest goes on with the name, Backspace goes back.
TEST_F(PatientWindows, TheLocalityNameGoesOnCompletingKeyAfterKey) {
  addLocality(4400, "Salta");
  addLocality(8370, "San Martín de los Andes"_cp);
  addLocality(5000, "Córdoba"_cp);
  const int code = addPatient("Ana", 0);
  // One key on the locality name; "\b" is Backspace.
  auto type = [](PatientForm& f, const QString& key) {
    // The entry is focused first, as when the person types into it, then one key event is sent.
    auto* locality = f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD");
    locality->setFocus();
    // Every letter goes as Key_A with the character in the event's text, so the completion depends
    // on the text. Backspace goes as its own key with no text.
    const int qtKey = key == "\b" ? Qt::Key_Backspace : Qt::Key_A;
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, key == "\b" ? QString() : key);
    QApplication::sendEvent(locality, &press);
  };
  // Checks the whole entry, the selected rest and the postal code that was set.
  auto shows = [](PatientForm& f, const QString& name, const QString& rest, const char* postal) {
    EXPECT_EQ(f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD")->text(), name);
    EXPECT_EQ(f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD")->selectedText(), rest);
    EXPECT_EQ(text(f, "?PAC:COD_POSTAL"), postal);
  };
  // Accented names are built from UTF-8 so the comparisons hold real Unicode characters.
  const QString sanMartin = QString::fromUtf8("San Martín de los Andes");
  const QString cordoba = QString::fromUtf8("Córdoba");
  // "S" picks Salta. "a" typed over the selection keeps Salta with "lta" left selected. "n" makes
  // "San" and moves to San Martín with everything after the third character selected. Backspace
  // then starts the selection one character earlier. After clearing, "C", "ó" and "r" reach
  // Córdoba.
  runForm(core::request::Change,
          {[&](PatientForm& f) { type(f, "S"); },
           [&](PatientForm& f) {
             shows(f, "Salta", "alta", "0004-400");
             type(f, "a");
           },
           [&](PatientForm& f) {
             shows(f, "Salta", "lta", "0004-400");
             type(f, "n");
           },
           [&](PatientForm& f) {
             shows(f, sanMartin, sanMartin.mid(3), "0008-370");
             type(f, "\b");
           },
           [&](PatientForm& f) {
             shows(f, sanMartin, sanMartin.mid(2), "0008-370");
             // Cleared so the next key starts a fresh name rather than extending San Martín.
             f.control<QLineEdit>("?LOC:NOMBRELOCALIDAD")->clear();
             type(f, "C");
           },
           [&](PatientForm& f) { type(f, QString::fromUtf8("ó")); },
           [&](PatientForm& f) { type(f, "r"); },
           [&](PatientForm& f) {
             // A non-ASCII letter in the middle of the typed prefix still matches. The postal code
             // follows the last completion, 5000 reading "0005-000".
             shows(f, cordoba, cordoba.mid(3), "0005-000");
             click(f, "?OK");
           }},
          code);
}

// The coverage code entry: 0 looks nothing up, a known code shows its description, and an unknown
// one opens the coverage list under Select. A choice made there fills the code and moves the focus
// on.
TEST_F(PatientWindows, CodeLookupsSkipZeroShowKnownCodesAndOpenTheListForUnknownOnes) {
  addCoverage(3, "OSDE 210");
  const int code = addPatient("Ana");
  int listCalls = 0;
  int answer = rt::kCancelled;
  // The list's answer is the variable answer, so a step can switch it from cancelled to completed
  // between calls.
  rt::registerProcedure("ExaminarCoberturas", [&](const rt::ProcedureArgs&) {
    ++listCalls;
    EXPECT_EQ(rt::ThreadRequest(), core::request::Select);
    // A list reads records into the thread's patient buffer too.
    core::PAC().Nombre = "Otro";
    // The procedure writes "Otro" into the patient buffer and leaves coverage 3 in the coverage
    // buffer as its choice. The later check that the name still reads "Ana" shows the form keeps
    // its own patient across the call.
    core::COB().Cod_Cobertura = 3;
    core::COB().Descripcion = "OSDE 210";
    return answer;
  });
  // The single scripted No answers the save question raised by the final Cancel.
  ScriptedMessages answers({rt::button::No});
  // Sets the entry's text and posts Accepted on it, as leaving the field does.
  auto enter = [](PatientForm& f, const char* value) {
    auto* e = f.control<QLineEdit>("?PAC:COD_COBERTURA");
    e->setText(value);
    f.post(rt::event::Accepted, e);
  };
  runForm(core::request::Change,
          {[&](PatientForm& f) { enter(f, "0"); },
           [&](PatientForm& f) {
             // Code 0 is skipped: no list and no description.
             EXPECT_EQ(listCalls, 0);
             EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "");
             enter(f, "3");
           },
           [&](PatientForm& f) {
             EXPECT_EQ(listCalls, 0);
             EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "OSDE 210");
             enter(f, "77");  // unknown: the list opens, and is cancelled
           },
           [&](PatientForm& f) {
             EXPECT_EQ(listCalls, 1);
             // After a cancelled list, the unknown code stays as typed and the focus stays on the
             // entry.
             EXPECT_EQ(text(f, "?PAC:COD_COBERTURA").trimmed(), "77");
             EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:COD_COBERTURA"));
             answer = rt::kCompleted;
             enter(f, "78");  // this time a coverage is chosen
           },
           [&](PatientForm& f) {
             EXPECT_EQ(listCalls, 2);
             // The chosen coverage replaces the typed 78, and the name shown is unaffected by the
             // "Otro" the list wrote.
             EXPECT_EQ(text(f, "?PAC:COD_COBERTURA").trimmed(), "3");
             EXPECT_EQ(text(f, "?PAC:NOMBRE"), "Ana");
             EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "OSDE 210");
             // Typing goes on past the code and its read-only description.
             EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:NROCARNETOBRASOCIAL"));
             // The focus is moved away first, so the check after the button shows that the lookup
             // itself places the focus past the description.
             f.control("?PAC:NOMBRE")->setFocus();
             click(f, "?LOOKUPCOBERTURA");  // the list from the button: the same
           },
           [&](PatientForm& f) {
             EXPECT_EQ(listCalls, 3);
             EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:NROCARNETOBRASOCIAL"));
             // Cancel on a changed coverage asks, and the scripted No closes without storing.
             click(f, "?CANCEL");  // the coverage changed: No to the question leaves it unstored
           }},
          code);
}

// A typed code without a record: the description beside it empties, and OK
// takes the code again, which opens the catalogue's list; left without a
// choice, the form stays on the code and nothing is stored.
TEST_F(PatientWindows, ACodeWithoutARecordIsLookedUpAgainAtOk) {
  // Patient stored with coverage 3. The list always comes back cancelled, so code 77 never finds a
  // record.
  addCoverage(3, "OSDE 210");
  const int code = addPatient("Ana", 0, 0, 3);
  int listCalls = 0;
  rt::registerProcedure("ExaminarCoberturas", [&](const rt::ProcedureArgs&) {
    ++listCalls;
    return rt::kCancelled;
  });
  ScriptedMessages answers({rt::button::No});
  const int answer =
      runForm(core::request::Change,
              {[](PatientForm& f) {
                 EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "OSDE 210");
                 auto* coverage = f.control<QLineEdit>("?PAC:COD_COBERTURA");
                 coverage->setText("77");
                 f.post(rt::event::Accepted, coverage);
               },
               [&](PatientForm& f) {
                 EXPECT_EQ(listCalls, 1);
                 EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "");
                 // Both description fields beside the code are emptied once 77 finds no record.
                 EXPECT_EQ(text(f, "?COB:DESCRIPCION:2"), "");
                 // A second change rides along, so the storedName check after the run shows that
                 // neither change was stored.
                 f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana Maria");
                 click(f, "?OK");
               },
               [&](PatientForm& f) {
                 // OK takes the code entry again, which opens the list a second time, and the form
                 // stays open.
                 EXPECT_EQ(listCalls, 2) << "OK opens the list again";
                 ASSERT_TRUE(f.isOpen());
                 EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:COD_COBERTURA"));
                 EXPECT_EQ(text(f, "?PAC:COD_COBERTURA").trimmed(), "77");
                 EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "");
                 click(f, "?CANCEL");
               }},
              code);
  EXPECT_EQ(answer, rt::kCancelled);
  EXPECT_EQ(listCalls, 2);
  // Cancel with No leaves the stored name. storedName leaves the record in PAC(), whose coverage
  // is still 3.
  EXPECT_EQ(storedName(code), "Ana") << "nothing stored";
  EXPECT_EQ(core::PAC().Cod_Cobertura, 3);
}

// OK pressed while still in the code entry (Alt+O): the entry is taken first
// and opens the list; closed without a choice, the form stays on the code and
// OK's press, made before the list was seen, opens no second list.
TEST_F(PatientWindows, OkPressedFromAnUnknownCodeOpensTheListOnce) {
  // No coverage is stored, so code 88 has no record and every lookup opens the list.
  const int code = addPatient("Ana");
  int listCalls = 0;
  rt::registerProcedure("ExaminarCoberturas", [&](const rt::ProcedureArgs&) {
    ++listCalls;
    return rt::kCancelled;
  });
  ScriptedMessages answers({rt::button::No});
  runForm(core::request::Change,
          {[](PatientForm& f) {
             auto* coverage = f.control<QLineEdit>("?PAC:COD_COBERTURA");
             coverage->setFocus();
             coverage->setText("88");
             // Leaving the entry for OK queues both, the entry first.
             f.post(rt::event::Accepted, coverage);
             f.post(rt::event::Accepted, f.control("?OK"));
           },
           [&](PatientForm& f) {
             EXPECT_EQ(listCalls, 1);
             ASSERT_TRUE(f.isOpen());
             EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:COD_COBERTURA"));
             EXPECT_EQ(text(f, "?PAC:COD_COBERTURA").trimmed(), "88");
             click(f, "?CANCEL");
           }},
          code);
  EXPECT_EQ(listCalls, 1);
  EXPECT_EQ(storedName(code), "Ana");
}

// Four patients: one with a consultation, one with an appointment, one with a letter, and one with
// nothing. Delete asks first. Each relation that refers to the patient refuses with its table
// named. Only the free patient goes.
TEST_F(PatientWindows, DeleteAsksOnCompletionAndTheRelationsRefuseWithTheirTable) {
  const int keep = addPatient("Con consulta");
  addVisit(keep, kToday, "Control");
  const int booked = addPatient("Con turno");
  // Appointment and letter records are added directly, with the patient code in each relation's
  // own field width.
  core::Turnos::table().clear();
  core::TUR().Cod_Turno = 1;
  core::TUR().Cod_Paciente = static_cast<std::uint32_t>(booked);
  ASSERT_EQ(core::Turnos::table().add(), 0);
  const int lettered = addPatient("Con carta");
  core::NotasMacros::table().clear();
  core::NMA().Cod_NotaMacro = 1;
  core::NMA().Descripcion = "Carta";
  core::NMA().Cod_Paciente = static_cast<std::uint16_t>(lettered);
  ASSERT_EQ(core::NotasMacros::table().add(), 0);
  const int gone = addPatient("Sin nada");
  // patient, the answer to the delete question, the expected return (0 means not checked), whether
  // the record stays, and the table named by the refusal.
  struct Case {
    int patient;
    int answer;
    int response;
    bool stays;
    const char* refusedBy;  // the table a refusal names
  } cases[] = {
      {gone, rt::button::No, rt::kCancelled, true, nullptr},
      // Refused: the form stays open until cancelled.
      {keep, rt::button::Yes, 0, true, "Consultas"},
      {booked, rt::button::Yes, 0, true, "Turnos"},
      {lettered, rt::button::Yes, 0, true, "NotasMacros"},
      {gone, rt::button::Yes, rt::kCompleted, false, nullptr},
  };
  for (const Case& c : cases) {
    // Each run answers the delete question with the case's button, then Ok to any refusal message.
    ScriptedMessages messages({c.answer, rt::button::Ok});
    const int response = runForm(core::request::Delete,
                                 {[](PatientForm& f) {
                                    // A Delete request shows the warning on the form before OK is
                                    // pressed.
                                    EXPECT_TRUE(f.control("?DELETEWARNING")->isVisible());
                                    click(f, "?OK");
                                  },
                                  [](PatientForm& f) {
                                    // A refused delete leaves the form open, so this step cancels
                                    // it. After a completed or declined delete the form is already
                                    // closed.
                                    if (f.isOpen()) click(f, "?CANCEL");
                                  }},
                                 c.patient);
    ASSERT_GE(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, "Borrado de Paciente") << messages.asked()[0].text;
    if (c.response != 0) {
      EXPECT_EQ(response, c.response);
    }
    EXPECT_EQ(storedName(c.patient) != "<none>", c.stays);
    if (c.refusedBy != nullptr) {
      ASSERT_EQ(messages.asked().size(), 2u);
      // The refusal is the second message. Its cp1252 text must contain the related table's name.
      EXPECT_NE(messages.asked()[1].text.cp1252().find(c.refusedBy), std::string::npos)
          << messages.asked()[1].text;
    }
  }
}

// A consultation inserted from the history of a patient not yet stored. The consultation window
// must find the patient already written, with its code, when it reads the patient.
TEST_F(PatientWindows, AConsultationAddedToANewPatientFindsThePatientWrittenWithItsCode) {
  std::string seenName;
  // The procedure checks it was called under Insert with the single argument "0".
  rt::registerProcedure("FormularioConsultas", [&](const rt::ProcedureArgs& args) {
    EXPECT_EQ(args, rt::ProcedureArgs{"0"});
    EXPECT_EQ(rt::ThreadRequest(), core::request::Insert);
    core::TableAccess& a = core::access(core::Consultas::def());
    // primeRecord fills CON() for a new record, including the patient code the history passes on.
    a.primeRecord();  // the history's range comes with the new record
    const int patient = core::CON().Cod_Paciente;
    // The name is read back from the table by that code, so it is found only if the form has
    // written the patient before the consultation window opens.
    seenName = storedName(patient);
    core::CON().Fecha = kToday;
    core::CON().Motivo = "Primera consulta";
    EXPECT_EQ(a.insertNumbered(false), core::level::Benign);
    EXPECT_EQ(a.insert(false), core::level::Benign);
    return rt::kCompleted;
  });
  const int answer = runForm(core::request::Insert,
                             {[](PatientForm& f) {
                                f.control<QLineEdit>("?PAC:NOMBRE")->setText("Nueva Paciente");
                                showHistory(f);
                                click(f, "?INSERT");
                              },
                              [](PatientForm& f) {
                                // After the nested insert, the history shows the new consultation
                                // and export becomes available.
                                EXPECT_EQ(f.history()->RecordsInView(), 1);
                                EXPECT_TRUE(f.control("?EXPORT")->isEnabled());
                                EXPECT_EQ(text(f, "?PAC:NOMBRE"), "Nueva Paciente");
                                click(f, "?OK");
                              }});
  EXPECT_EQ(answer, rt::kCompleted);
  EXPECT_EQ(seenName, "Nueva Paciente");
  // The form's own numbering gave the first patient of an empty table code 1. Adding the
  // consultation also set the patient's first-consultation date to its day, kToday.
  EXPECT_EQ(storedName(1), "Nueva Paciente");
  EXPECT_EQ(core::PAC().Fecha_Primer_Consulta, kToday);
}

// A nested consultation window that fetches another patient into the shared buffer. The form's
// edits must still go to its own patient. When the nested window saves the form's patient
// meanwhile, OK is refused instead of overwriting that save.
TEST_F(PatientWindows, EditsSurviveANestedWindowThatReadsAnotherPatient) {
  const int ana = addPatient("Ana");
  const int beto = addPatient("Beto");
  addVisit(ana, kToday, "Control");
  bool saveBeto = false;
  rt::registerProcedure("FormularioConsultas", [&](const rt::ProcedureArgs&) {
    // Reading Beto replaces the contents of PAC() on the form's thread.
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(beto);
    static_cast<void>(core::Pacientes::table().fetch(core::Pacientes::PAS_001));
    // In the second run the nested window also saves Ana with a new phone, which changes her
    // record under the open form.
    if (saveBeto) {  // the nested window changes the form's own patient instead
      core::PAC().Cod_Paciente = static_cast<std::uint16_t>(ana);
      static_cast<void>(core::Pacientes::table().fetch(core::Pacientes::PAS_001));
      core::PAC().Telefono = "4000-0000";
      EXPECT_EQ(core::Pacientes::table().put(), 0);
    }
    return rt::kCancelled;
  });
  // The refusal, then No to saving the changed patient on Cancel.
  ScriptedMessages messages({rt::button::Ok, rt::button::No});
  runForm(core::request::Change,
          {[](PatientForm& f) {
             f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana Maria");
             showHistory(f);
             click(f, "?CHANGE");
           },
           [](PatientForm& f) {
             EXPECT_EQ(text(f, "?PAC:NOMBRE"), "Ana Maria");
             click(f, "?OK");
           }},
          ana);
  EXPECT_TRUE(messages.asked().empty());
  // Ana's typed name was stored and Beto's record was untouched, though the buffer held Beto when
  // the nested window returned.
  EXPECT_EQ(storedName(ana), "Ana Maria");
  EXPECT_EQ(storedName(beto), "Beto");

  // Saved meanwhile by the nested window: OK meets the change refusal.
  saveBeto = true;
  runForm(core::request::Change,
          {[](PatientForm& f) {
             f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana Lopez");
             showHistory(f);
             click(f, "?CHANGE");
           },
           [](PatientForm& f) { click(f, "?OK"); },
           [](PatientForm& f) {
             if (f.isOpen()) click(f, "?CANCEL");
           }},
          ana);
  ASSERT_FALSE(messages.asked().empty());
  // The refused OK stored nothing of the second run's typing. The phone saved by the nested window
  // stays.
  EXPECT_EQ(storedName(ana), "Ana Maria");
  EXPECT_EQ(core::PAC().Telefono, "4000-0000");
}

// Text the patient's fields cannot hold as typed is refused at OK with a
// message naming the entry by its prompt: the form stays open with the text
// as typed, and nothing of the record is stored (nor the other change made
// with it). What the code page holds is stored as typed.
// Leaving an entry the form would refuse for its Cancel is not barred: the
// closing question asks, No closes with nothing stored, Yes refuses at OK.
TEST_F(PatientWindows, ARefusedEntryNeverBarsTheWayToCancel) {
  // Both answers to the closing question run the same scenario, each on a freshly added patient.
  for (const int answer : {rt::button::No, rt::button::Yes}) {
    SCOPED_TRACE(answer);
    const int code = addPatient("Ana");
    // Answers in order: the closing question, Ok to the refusal on the Yes path, and No to the
    // second closing question.
    ScriptedMessages messages({answer, rt::button::Ok, rt::button::No});
    const int response = runForm(
        core::request::Change,
        {[&](PatientForm& f) {
           f.control("?PAC:NOMBRE")->setFocus();
           // Ł has no cp1252 character, so the name cannot be stored as typed.
           f.control<QLineEdit>("?PAC:NOMBRE")->setText(QString::fromUtf8("Łukasz"));
         },
         [&](PatientForm& f) {
           f.control("?CANCEL")->setFocus();  // as a click on it moves the focus
           click(f, "?CANCEL");
         },
         [](PatientForm&) {},  // the close request
         [](PatientForm&) {},  // Yes: the OK it posted
         [&](PatientForm& f) {
           EXPECT_TRUE(f.isOpen());
           EXPECT_EQ(f.control<QLineEdit>("?PAC:NOMBRE")->text(), QString::fromUtf8("Łukasz"));
           click(f, "?CANCEL");
         }},
        code);
    // Both paths end cancelled and leave the stored name "Ana".
    EXPECT_EQ(response, rt::kCancelled);
    ASSERT_GE(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, "Guardar Registro");
    if (answer == rt::button::Yes) {
      ASSERT_EQ(messages.asked().size(), 3u);
      // On Yes, the refusal names the character by its code point, U+0141, and Cancel afterwards
      // asks again.
      EXPECT_NE(messages.asked()[1].text.cp1252().find("U+0141"), std::string::npos);
      EXPECT_EQ(messages.asked()[2].caption, "Guardar Registro");
    } else {
      EXPECT_EQ(messages.asked().size(), 1u);
    }
    EXPECT_EQ(storedName(code), "Ana");
  }
}

// Each case types one field and changes the phone too, then presses OK. Refused cases leave the
// form open with the typed text and nothing stored. cp1252 text within the limit is stored as
// typed.
TEST_F(PatientWindows, TextThatCannotBeStoredAsTypedIsRefusedAtOkAndKept) {
  const struct Case {
    const char* control;
    QString typed;
    const char* said;  // nullptr: stored
  } cases[] = {
      {"?PAC:NOTAS", QString(1500, 'n'),
       "Notas: el texto tiene 1.500 caracteres y se pueden guardar hasta 1.000."},
      // A megabyte pasted, in lines as a pasted text comes.
      {"?PAC:ANT_PERSONALES", (QString(79, 'a') + '\n').repeated(13108),
       "Antecedentes Personales: el texto tiene 1.048.640 caracteres y se pueden guardar hasta "
       "1.000."},
      {"?PAC:NOMBRE", QString::fromUtf8("Łukasz Nowak"),
       "Nombre: el carácter U+0141 (posición 1) no se puede guardar"},
      {"?PAC:ANT_FAMILIARES", QString::fromUtf8("Padre: Ğ, madre: Ł"),
       "Antecedentes Familiares: los caracteres U+011E (posición 8) y U+0141 (posición 18) no se "
       "pueden guardar"},
      {"?PAC:NRODOC", "12ab34", "Nro. Documento: \"12ab34\" no es un valor válido."},
      {"?PAC:NOMBRE", QString::fromUtf8("Straße €uro Muñoz Nº"), nullptr},
      {"?PAC:NOTAS", QString::fromUtf8("ß € º ñ ü á é í ó ú ¿¡") + QString(977, 'x'), nullptr},
  };
  // The notes and history fields are plain-text boxes and the rest are line edits, so reading and
  // writing go through whichever the control is.
  auto textOf = [](QWidget* control) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) return box->toPlainText();
    return qobject_cast<QLineEdit*>(control)->text();
  };
  auto type = [](QWidget* control, const QString& text) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
      box->setPlainText(text);
    } else {
      qobject_cast<QLineEdit*>(control)->setText(text);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const int code = addPatient("Ana");
    ScriptedMessages messages;
    QString shown;
    runForm(core::request::Change,
            {[&](PatientForm& f) {
               // The shown text is kept so the next step can put it back.
               shown = textOf(f.control(c.control));
               type(f.control(c.control), c.typed);
               // A second change made alongside, so the check after OK shows that a refusal stores
               // none of the record.
               f.control<QLineEdit>("?PAC:TELEFONO")->setText("4000-0000");
               click(f, "?OK");
             },
             [&](PatientForm& f) {
               // Refused: still open, the text as typed, the focus on it.
               EXPECT_TRUE(f.isOpen());
               EXPECT_EQ(textOf(f.control(c.control)), c.typed);
               EXPECT_EQ(f.window()->focusWidget(), f.control(c.control));
               // Put back as it was, the form closes without a question.
               type(f.control(c.control), shown);
               f.control<QLineEdit>("?PAC:TELEFONO")->clear();
               click(f, "?CANCEL");
             }},
            code);
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(code);
    ASSERT_EQ(core::Pacientes::table().fetch(core::Pacientes::PAS_001), rt::Fetch::Found);
    const core::PacientesBuffer& pac = core::PAC();
    // The stored fields are joined with "|" so one comparison covers name, notes, both histories,
    // document number and phone.
    const std::string stored = std::string(pac.Nombre.clipped()) + "|" + pac.Notas + "|" +
                               pac.Ant_Personales + "|" + pac.Ant_Familiares + "|" +
                               std::to_string(pac.NroDoc) + "|" +
                               std::string(pac.Telefono.clipped());
    if (c.said == nullptr) {
      EXPECT_TRUE(messages.asked().empty());
      const std::string typed = rt::fromQString(c.typed);
      const bool name = std::string(c.control) == "?PAC:NOMBRE";
      // Stored case: the typed text appears in the name slot or the notes slot, and the phone is
      // 4000-0000.
      EXPECT_EQ(stored, (name ? typed : "Ana") + "|" + (name ? "" : typed) + "|||0|4000-0000")
          << "stored as typed";
      continue;
    }
    EXPECT_EQ(stored, "Ana||||0|") << "nothing stored, nor the other change";
    EXPECT_EQ(messages.asked().size(), 1u);
    if (messages.asked().empty()) continue;
    // The message text is converted from cp1252. Its "|" line separators become blanks before the
    // expected words are searched for.
    const QString said = rt::toQString(messages.asked()[0].text.cp1252()).replace('|', ' ');
    EXPECT_NE(said.indexOf(QString::fromUtf8(c.said)), -1) << said.toStdString();
  }
}

// Ctrl+' on a focused field is the history key the next test uses.
void pressHistoryKey(PatientForm& f, const char* name) {
  QWidget* control = f.control(name);
  control->setFocus();
  QTest::keyClick(control, Qt::Key_Apostrophe, Qt::ControlModifier);
}

std::string notesShown(PatientForm& f) {
  return rt::fromQString(f.control<QPlainTextEdit>("?PAC:NOTAS")->toPlainText());
}

// Two workstations on one patient: the other saves a new phone while this one
// types in the notes. OK is refused; the history key gives back what each
// field held at that OK, and the next OK keeps the other's phone.
TEST_F(PatientWindows, AfterARefusedSaveTheHistoryKeyGivesBackWhatWasTyped) {
  // The phone and 999 characters of notes are stored before the form opens. The typed notes are
  // 983 n plus the 16 characters of " Llamar el lunes", 999 in all.
  const int code = addPatient("Ana");
  const std::string stored(999, 'n');
  const std::string typed = std::string(983, 'n') + " Llamar el lunes";
  core::PAC().Telefono = "4111-1111";
  core::PAC().Notas = stored;
  ASSERT_EQ(core::Pacientes::table().put(), 0);
  // A second connection to the practice's data file, used to change the record behind the open
  // form.
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  ScriptedMessages messages;
  const int answer = runForm(
      core::request::Change,
      {[](PatientForm& f) { pressHistoryKey(f, "?PAC:NOTAS"); },
       [&](PatientForm& f) {
         // Before any refused save there is nothing for the key to restore, so the notes stay as
         // stored.
         EXPECT_EQ(notesShown(f), stored) << "nothing tried yet: the key puts nothing over it";
         // The other workstation changes only the phone, between the form's read and its OK.
         ASSERT_TRUE(other.change("PACIENTE", "Telefono = '4222-2222'",
                                  "Cod_Paciente = " + std::to_string(code)))
             << other.error();
         f.control<QPlainTextEdit>("?PAC:NOTAS")->setPlainText(rt::toQString(typed));
         click(f, "?OK");
       },
       [&](PatientForm& f) {
         ASSERT_TRUE(f.isOpen());
         ASSERT_EQ(messages.asked().size(), 1u);
         EXPECT_EQ(messages.asked()[0].caption, "Registro no Actualizado");
         // After the refusal the form shows the record as the other workstation left it.
         EXPECT_EQ(text(f, "?PAC:TELEFONO"), "4222-2222") << "the other's record shows";
         pressHistoryKey(f, "?PAC:NOTAS");
       },
       [&](PatientForm& f) {
         EXPECT_EQ(notesShown(f), typed);
         pressHistoryKey(f, "?PAC:TELEFONO");
       },
       [&](PatientForm& f) {
         // The history key gives back the phone as it was at the refused OK, not the other's
         // value.
         EXPECT_EQ(text(f, "?PAC:TELEFONO"), "4111-1111") << "as it was at the refused OK";
         f.control<QLineEdit>("?PAC:TELEFONO")->setText("4222-2222");
         // The phone is set to the other's value and OK is pressed again. This time it saves, with
         // the typed notes and the other's phone.
         click(f, "?OK");
       }},
      code);
  EXPECT_EQ(answer, rt::kCompleted);
  EXPECT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(storedName(code), "Ana");
  EXPECT_EQ(core::PAC().Telefono.clipped(), "4222-2222");
  EXPECT_EQ(core::PAC().Notas, typed);
}

// Another workstation holds the data files (BEGIN EXCLUSIVE) when OK is
// pressed, so the codes cannot be looked up: the save says it could not
// store the patient (not a read of a catalogue the person never opened),
// with a retry; declined, the form stays as it was (the names beside the
// codes too) and no list opens as it would for a code without a record.
// Once the files are free, OK stores the change.
TEST_F(PatientWindows, LookupsHeldByAnotherWorkstationSaySoKeepTheNamesAndOpenNoList) {
  // Postal code 2000 and coverage 3 are stored, so both lookups have records whose names the form
  // shows.
  addLocality(2000, "Rosario");
  addCoverage(3, "OSDE 210");
  const int code = addPatient("Ana", 0, 0, 3);
  core::PAC().Cod_Postal = 2000;
  ASSERT_EQ(core::Pacientes::table().put(), 0);
  int listCalls = 0;
  // All three lists are registered so any unwanted lookup is counted, whichever catalogue it would
  // open.
  for (const char* list : {"ExaminarLocalidades", "ExaminarCoberturas", "ExaminarOcupaciones"}) {
    rt::registerProcedure(list, [&](const rt::ProcedureArgs&) {
      ++listCalls;
      return rt::kCancelled;
    });
  }
  // The waits for the lock end at once.
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  // Retry first, which fails again because the lock is still held, then Cancel. Hence two
  // identical questions.
  ScriptedMessages messages({rt::button::Retry, rt::button::Cancel});
  const int answer =
      runForm(core::request::Change,
              {[&](PatientForm& f) {
                 EXPECT_EQ(text(f, "?LOC:NOMBRELOCALIDAD"), "Rosario");
                 f.control<QLineEdit>("?PAC:TELEFONO")->setText("4333-3333");
                 // BEGIN EXCLUSIVE on the other connection holds the data files until its
                 // ROLLBACK.
                 ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
                 click(f, "?OK");
               },
               [&](PatientForm& f) {
                 ASSERT_TRUE(f.isOpen());
                 ASSERT_EQ(messages.asked().size(), 2u) << "asked, tried again, asked again";
                 for (const rt::MessageRequest& m : messages.asked()) {
                   EXPECT_EQ(m.caption, "Archivos de datos bloqueados");
                   // rfind with position 0 checks that the message starts with the expected words.
                   // Its "|" separates the lines.
                   EXPECT_EQ(m.text.cp1252().rfind(
                                 "Otra estación de trabajo mantiene bloqueados los archivos de "
                                 "datos desde hace más de 10 segundos.|No se pudo guardar en la "
                                 "tabla Base de Pacientes. ¿Intentar nuevamente?"_cp,
                                 0),
                             0u)
                       << m.text;
                   EXPECT_EQ(m.buttons, rt::button::Retry | rt::button::Cancel);
                 }
                 EXPECT_EQ(listCalls, 0);
                 // The names beside the codes survive the failed save, and no list opened for
                 // codes that merely could not be read.
                 EXPECT_EQ(text(f, "?LOC:NOMBRELOCALIDAD"), "Rosario");
                 EXPECT_EQ(text(f, "?COB:DESCRIPCION"), "OSDE 210");
                 EXPECT_EQ(text(f, "?PAC:TELEFONO"), "4333-3333");
                 ASSERT_TRUE(other.run("ROLLBACK")) << other.error();
                 click(f, "?OK");
               }},
              code);
  rt::setTimerHook(timers);
  EXPECT_EQ(answer, rt::kCompleted);
  EXPECT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(listCalls, 0);
  EXPECT_EQ(storedName(code), "Ana");
  EXPECT_EQ(core::PAC().Telefono.clipped(), "4333-3333");
  // The second OK stored the new phone and left the postal code as it was.
  EXPECT_EQ(core::PAC().Cod_Postal, 2000u);
}

// The data files held by a backup's copy on another workstation (its read
// transaction holds every commit), or by another workstation itself: the
// save waits the hold out, the pointer busy, then asks once whether to try
// again, naming the patients' table as the person knows it (and the backup
// that holds it). Reintentar, the files free meanwhile, stores the typing;
// Cancelar leaves it in the form, and once the files are free OK stores it.
TEST_F(PatientWindows, ASaveWhileTheFilesAreHeldWaitsThenAsksOnceAndKeepsTheTyping) {
  // A backup's copy, held on a thread of its own until let go.
  struct BackupCopy {
    // holding is set inside the copy's hold callback. done lets the callback return. copied takes
    // the copy's result once it ends.
    std::atomic<bool> holding = false;
    std::atomic<bool> done = false;
    int copied = -1;
    std::thread thread;
    // The copy runs on its own thread, and its callback spins until free. hold returns once the
    // callback is holding, or once the copy has ended without reaching it.
    void hold(const std::filesystem::path& folder) {
      thread = std::thread([this, folder, target = rt::testing::freshFolder("copia")] {
        rt::MaintenanceConnection connection(folder, core::practiceDataFiles());
        copied = connection.copyFilesTo(target, 10000, nullptr, [this] {
          holding = true;
          while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
      });
      while (!holding && copied < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // free lets the callback return and joins the thread. The destructor calls it, so an early
    // ASSERT never leaves the thread running.
    void free() {
      done = true;
      if (thread.joinable()) thread.join();
    }
    ~BackupCopy() { free(); }
  };
  struct Case {
    const char* holder;
    int answer;
    // why is the part of the question naming the holder. It is empty when the holder is a plain
    // lock.
    std::string why;  // the question's words about the holder
  };
  const std::string backupWhy =
      " (Otra estación de trabajo está haciendo un respaldo de los datos)"_cp;
  // Each holder is tried with Cancel and with Retry, so four runs on fresh patients.
  const Case cases[] = {
      {"backup", rt::button::Cancel, backupWhy},
      {"lock", rt::button::Cancel, ""},
      {"backup", rt::button::Retry, backupWhy},
      {"lock", rt::button::Retry, ""},
  };
  // The waits for the files end at once; each says whether the pointer
  // showed the program busy.
  int waits = 0, busyWaits = 0;
  // The program shows itself busy through an override wait cursor.
  const auto busy = [] {
    return QApplication::overrideCursor() != nullptr &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  // Each wait counts, and counts as busy when the wait cursor is up, then fires at once so no real
  // time passes.
  const rt::TimerHook timers = rt::setTimerHook([&](int, std::function<void()> fire) {
    ++waits;
    if (busy()) ++busyWaits;
    fire();
  });
  for (const Case& c : cases) {
    const bool retried = c.answer == rt::button::Retry;
    SCOPED_TRACE(std::string(c.holder) + (retried ? " Reintentar" : " Cancelar"));
    waits = busyWaits = 0;
    const bool backup = std::string_view(c.holder) == "backup";
    const int code = addPatient(c.holder);
    BackupCopy copy;
    rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
    const auto freeTheFiles = [&] {
      if (backup) {
        copy.free();
        EXPECT_EQ(copy.copied, 0);
      } else {
        EXPECT_TRUE(other.run("ROLLBACK")) << other.error();
      }
    };
    std::vector<rt::MessageRequest> asked;
    bool busyWhileAsked = false;
    // The handler replaces the scripted messages for this case. On Retry it frees the files before
    // answering, so the retried save succeeds without a second question.
    const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& r) {
      asked.push_back(r);
      busyWhileAsked = busyWhileAsked || busy();
      if (retried) freeTheFiles();
      return c.answer;
    });
    std::vector<std::function<void(PatientForm&)>> steps = {[&](PatientForm& f) {
      f.control<QLineEdit>("?PAC:TELEFONO")->setText("4333-3333");
      if (backup) {
        copy.hold(folder_);
        ASSERT_TRUE(copy.holding);
      } else {
        ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
      }
      click(f, "?OK");
    }};
    // On Cancel the form stays open. The extra step checks the typing survived, frees the files
    // and presses OK again.
    if (!retried) {
      steps.push_back([&](PatientForm& f) {
        ASSERT_TRUE(f.isOpen());
        EXPECT_EQ(text(f, "?PAC:TELEFONO"), "4333-3333");
        EXPECT_EQ(text(f, "?PAC:NOMBRE").toStdString(), c.holder);
        freeTheFiles();
        click(f, "?OK");
      });
    }
    const int answer = runForm(core::request::Change, steps, code);
    rt::setMessageHandler(previous);
    EXPECT_EQ(answer, rt::kCompleted);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Archivos de datos bloqueados");
    // The backup case inserts the backup clause between the table's name and the closing question.
    EXPECT_EQ(asked[0].text,
              "Otra estación de trabajo mantiene bloqueados los archivos de datos "
              "desde hace más de 10 segundos.|No se pudo guardar en la tabla Base "
              "de Pacientes"_cp +
                  c.why + ". ¿Intentar nuevamente?"_cp);
    EXPECT_EQ(asked[0].buttons, rt::button::Retry | rt::button::Cancel);
    // The lock-recovery time was waited out with the pointer busy, which
    // was as before while the person was asked, and after.
    EXPECT_GE(waits, 2);
    EXPECT_EQ(busyWaits, waits);
    EXPECT_FALSE(busyWhileAsked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(storedName(code), c.holder);
    EXPECT_EQ(core::PAC().Telefono.clipped(), "4333-3333");
  }
  rt::setTimerHook(timers);
}

// Closing a changed patient by its Cancel button, Esc or the close box asks
// whether to save it, Cancel the default: Yes stores, No leaves it stored as
// it was, Cancel goes back to the first field.
TEST_F(PatientWindows, ClosingAChangedPatientAsksWhetherToSaveIt) {
  // Three ways of closing, each with Yes, No and Cancel.
  enum class Closing { CancelButton, Escape, CloseBox };
  struct Case {
    Closing closing;
    int answer;
    const char* stored;
  } cases[] = {
      {Closing::CancelButton, rt::button::No, "Ana"},
      {Closing::CancelButton, rt::button::Yes, "Ana Maria"},
      {Closing::CancelButton, rt::button::Cancel, "Ana"},
      {Closing::Escape, rt::button::Yes, "Ana Maria"},
      {Closing::Escape, rt::button::No, "Ana"},
      {Closing::Escape, rt::button::Cancel, "Ana"},
      {Closing::CloseBox, rt::button::Yes, "Ana Maria"},
      {Closing::CloseBox, rt::button::No, "Ana"},
      {Closing::CloseBox, rt::button::Cancel, "Ana"},
  };
  for (const Case& c : cases) {
    // The trace value is the closing way times 10 plus the answer, so a failing case can be found
    // from it.
    SCOPED_TRACE(static_cast<int>(c.closing) * 10 + c.answer);
    const int code = addPatient("Ana");
    ScriptedMessages answers({c.answer});
    bool stayedOpen = false;
    const int answer =
        runForm(core::request::Change,
                {[&](PatientForm& f) {
                   // The focus goes to the phone so the Escape below is pressed from a field other
                   // than the name.
                   f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana Maria");
                   f.control("?PAC:TELEFONO")->setFocus();
                 },
                 [&](PatientForm& f) {
                   QWidget* phone = f.control("?PAC:TELEFONO");
                   switch (c.closing) {
                     case Closing::CancelButton:
                       click(f, "?CANCEL");
                       break;
                     case Closing::Escape:
                       QTest::keyClick(phone, Qt::Key_Escape);
                       break;
                     case Closing::CloseBox:
                       f.window()->close();
                       break;
                   }
                 },
                 [](PatientForm&) {},  // the close request the button or the key posted
                 [&](PatientForm& f) {
                   // Yes goes on through the form's own OK, which stores and closes.
                   if (c.answer == rt::button::Yes) return;
                   stayedOpen = f.isOpen();
                   // Cancel to the question keeps the form open with the focus back on the first
                   // field, the name.
                   EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:NOMBRE"));
                   // The name is put back so nothing is changed, and this Cancel closes without
                   // asking again.
                   f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana");
                   click(f, "?CANCEL");  // nothing changed now: closes without a question
                 }},
                code);
    EXPECT_EQ(stayedOpen, c.answer == rt::button::Cancel);
    EXPECT_EQ(answer, c.answer == rt::button::Yes ? rt::kCompleted : rt::kCancelled);
    ASSERT_EQ(answers.asked().size(), 1u);
    const rt::MessageRequest& asked = answers.asked()[0];
    EXPECT_EQ(asked.caption, "Guardar Registro");
    EXPECT_EQ(asked.text, "¿ Desea guardar los cambios?"_cp);
    EXPECT_EQ(asked.buttons, rt::button::Yes | rt::button::No | rt::button::Cancel);
    // The question offers Yes, No and Cancel, with Cancel as the default.
    EXPECT_EQ(asked.defaultButton, rt::button::Cancel);
    EXPECT_EQ(storedName(code), c.stored);
  }
}

// Yes to the closing question over text the files cannot hold: the save
// refuses the entry once. The question's window, which takes the keyboard
// from the entry, is no leaving of it that would refuse it again.
TEST_F(PatientWindows, YesToTheClosingQuestionRefusesTextTheFilesCannotHoldOnce) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Esc");
    const int code = addPatient("Ana");
    int questions = 0, refusals = 0;
    // The script answers windows by caption. Button1 is the first button, Sí in the question.
    WindowScript script;
    script.on("Guardar Registro", [&](rt::WindowDriver& w) {
      ++questions;
      click(w, "?Button1");  // Sí
    });
    // The refusal handler is registered twice, so a second refusal would be answered and counted,
    // letting the check for exactly one fail rather than hang.
    for (int i = 0; i < 2; ++i) {
      script.on("Dato no válido"_cp, [&](rt::WindowDriver& w) {
        ++refusals;
        click(w, "?Button1");
      });
    }
    runForm(core::request::Change,
            {[](PatientForm& f) {
               // The form's window is made active so the focus calls take effect.
               QApplication::setActiveWindow(f.window());
               f.control("?PAC:DIRECCION")->setFocus();
               auto* address = f.control<QLineEdit>("?PAC:DIRECCION");
               address->setText(QString::fromUtf8("Łódź"));
               // The entry is marked modified, as typing leaves it, so the form sees a change to
               // refuse.
               address->setModified(true);  // as typing leaves it
             },
             [&](PatientForm& f) {
               if (closeBox) {
                 f.window()->close();
               } else {
                 QTest::keyClick(f.control("?PAC:DIRECCION"), Qt::Key_Escape);
               }
             },
             [](PatientForm&) {},  // what the question and the refusal left queued
             [&](PatientForm& f) {
               EXPECT_TRUE(f.isOpen());
               // After the refusal the focus is back on the refused entry. Clearing it leaves
               // nothing changed, so Cancel closes.
               EXPECT_EQ(f.window()->focusWidget(), f.control("?PAC:DIRECCION"));
               f.control<QLineEdit>("?PAC:DIRECCION")->clear();
               click(f, "?CANCEL");
             }},
            code);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(storedName(code), "Ana");
  }
}

// The list shows patients by name and leaves out those without one: a
// patient stored without a name could be neither chosen nor deleted, and
// opened only from its consultations. OK says which field is missing and
// what it would mean, and keeps the form, blanks being no name.
TEST_F(PatientWindows, OkWithoutANameNamesTheFieldAndKeepsTheForm) {
  // No scripted answers. The two required-field messages are recorded and closed.
  ScriptedMessages messages;
  std::vector<bool> nameFocused;
  // Each step finds the form as the OK before it left it.
  auto ok = [&](const char* name, bool first = false) {
    return [&nameFocused, name, first](PatientForm& f) {
      if (!first) nameFocused.push_back(f.window()->focusWidget() == f.control("?PAC:NOMBRE"));
      f.control<QLineEdit>("?PAC:NOMBRE")->setText(QString::fromUtf8(name));
      click(f, "?OK");
    };
  };
  // An empty name, then blanks, are refused. "Ana Gómez" is stored.
  const int answer = runForm(core::request::Insert, {ok("", true), ok("   "), ok("Ana Gómez")});
  EXPECT_EQ(answer, rt::kCompleted);
  ASSERT_EQ(messages.asked().size(), 2u);
  for (const auto& asked : messages.asked()) {
    EXPECT_EQ(asked.caption, "Dato necesario");
    EXPECT_EQ(asked.text.cp1252(),
              "Nombre: falta el dato.|La lista de pacientes los muestra por nombre: un paciente "
              "grabado sin nombre no figuraría en ella, de donde se lo elige para una consulta, "
              "un turno o una carta; solo se lo abriría desde una de sus consultas, si las "
              "tuviera, y nadie podría borrarlo."_cp);
  }
  EXPECT_EQ(nameFocused, (std::vector<bool>{true, true}));
  // The two refused OKs left no record behind, only the one stored patient.
  EXPECT_EQ(core::Pacientes::table().records().number(), 1) << "no blank patient beside it";
  EXPECT_EQ(storedName(1), "Ana Gómez"_cp);
}

TEST_F(PatientWindows, ViewModeOpensNothingAndOkCloses) {
  // A patient with a consultation, so the history has a row to open.
  const int code = addPatient("Ana");
  addVisit(code, kToday, "Control");
  int calls = 0;
  // Any call to either procedure is counted. View mode must reach neither.
  for (const char* p : {"FormularioConsultas", "ExaminarCoberturas"}) {
    rt::registerProcedure(p, [&](const rt::ProcedureArgs&) {
      ++calls;
      return rt::kCompleted;
    });
  }
  const int answer = runForm(core::request::View,
                             {[](PatientForm& f) {
                                EXPECT_FALSE(f.control("?INSERT")->isEnabled());
                                // The coverage lookup and the history list get Accepted directly,
                                // as activating them would, and neither opens anything.
                                f.post(rt::event::Accepted, f.control("?LOOKUPCOBERTURA"));
                                f.post(rt::event::Accepted, f.history()->list());
                              },
                              [](PatientForm& f) { click(f, "?OK"); }},
                             code);
  // OK in view mode closes and answers cancelled, since nothing was saved.
  EXPECT_EQ(answer, rt::kCancelled);
  EXPECT_EQ(calls, 0);
}

// A new patient whose OK meets a full disk: the form says so and stays with
// what was typed; once space is freed, the next OK stores the patient once,
// saying nothing more, and no blank patient is left beside it.
TEST_F(PatientWindows, AfterAFullDiskTheNextOkStoresTheNewPatientOnce) {
  // The fixture's practice is closed so a database can be opened on a size-limited folder.
  core::closeAllTables();
  rt::closeDatabase();
  const std::filesystem::path folder = rt::testing::freshFolder("disco-lleno");
  // A 3 MB file system. Where it cannot be made, the test is skipped.
  rt::testing::FolderLimit limit(folder, rt::testing::FolderLimit::Tiny, "size=3m");
  if (!limit.active()) GTEST_SKIP() << "no small file system here";
  ASSERT_EQ(core::openPracticeDatabase(folder), 0);
  ASSERT_EQ(core::openAllTables(), 0);
  const std::filesystem::path filler = folder / "relleno";
  ScriptedMessages messages;
  const int answer =
      runForm(core::request::Insert, {[&](PatientForm& f) {
                                        f.control<QLineEdit>("?PAC:NOMBRE")->setText("Ana Paz");
                                        // After typing, a filler file is written in 4,096-byte
                                        // blocks until a write fails, leaving no space for the
                                        // save.
                                        std::ofstream fill(filler, std::ios::binary);
                                        const std::string block(4096, 'x');
                                        while (fill.write(block.data(), std::ssize(block))) {
                                        }
                                        click(f, "?OK");
                                      },
                                      [&](PatientForm& f) {
                                        ASSERT_TRUE(f.isOpen());
                                        EXPECT_EQ(text(f, "?PAC:NOMBRE"), "Ana Paz");
                                        // The filler is removed to free the space before the
                                        // second OK.
                                        std::filesystem::remove(filler);
                                        click(f, "?OK");
                                      }});
  EXPECT_EQ(answer, rt::kCompleted);
  ASSERT_EQ(messages.asked().size(), 1u);
  // The message text is checked for the disk-full words and the number the test expects with them.
  EXPECT_NE(messages.asked()[0].text.cp1252().find("No queda espacio en el disco (13)"),
            std::string::npos)
      << messages.asked()[0].text.cp1252();
  std::vector<std::string> stored;
  rt::Table& patients = core::Pacientes::table();
  // Every patient is walked through PAS_001 to check that a single "Ana Paz" was stored, with no
  // blank record from the failed attempt.
  patients.setToStart(core::Pacientes::PAS_001);
  while (patients.next() == rt::Step::Record) {
    stored.push_back(std::string(core::PAC().Nombre.clipped()));
  }
  EXPECT_EQ(stored, std::vector<std::string>{"Ana Paz"});
  // The limited folder's tables and database are closed here. TearDown closes again after them.
  core::closeAllTables();
  rt::closeDatabase();
}

TEST_F(PatientWindows, NumberingPastTheCodeRangeIsRefusedAndStoresNoCodeZero) {
  // A patient at 65535, the largest value the 16-bit code casts used here can hold, so no next
  // code can be numbered.
  core::Pacientes::table().clear();
  core::PAC().Cod_Paciente = 65535;
  core::PAC().Nombre = "Ultimo";
  ASSERT_EQ(core::Pacientes::table().add(), 0);
  // No answers the numbering message, and the form ends cancelled.
  ScriptedMessages messages({rt::button::No});
  const int answer = runForm(core::request::Insert, {});
  EXPECT_EQ(answer, rt::kCancelled);
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_NE(messages.asked()[0].text.cp1252().find("numerar"), std::string::npos);
  EXPECT_EQ(core::Pacientes::table().records().number(), 1);
  // The refused numbering did not wrap around to store a patient with code 0.
  EXPECT_EQ(storedName(0), "<none>");
}

TEST_F(PatientWindows, ACalendarClosedWithoutAPickKeepsTheBirthDateAndTheAge) {
  const int code = addPatient("Ana", d(10, 12, 1980));
  rt::testing::WindowScript calendar;
  // The calendar window is closed as soon as it appears, without a date being picked.
  calendar.on("Calendario", [](rt::WindowDriver& w) { w.post(rt::event::CloseWindow); });
  runForm(core::request::Change,
          {[](PatientForm& f) {
             EXPECT_EQ(text(f, "?LOC:EDADSTR"), rt::toQString("46 Años"_cp));
             click(f, "?CALENDARIO");
           },
           [](PatientForm& f) {
             // The birth date and age shown are unchanged, and OK stores the same date.
             EXPECT_EQ(text(f, "?PAC:FECHA_NACIM"), "10/12/1980");
             EXPECT_EQ(text(f, "?LOC:EDADSTR"), rt::toQString("46 Años"_cp));
             click(f, "?OK");
           }},
          code);
  core::PAC().Cod_Paciente = static_cast<std::uint16_t>(code);
  ASSERT_EQ(core::Pacientes::table().fetch(core::Pacientes::PAS_001), rt::Fetch::Found);
  EXPECT_EQ(core::PAC().Fecha_Nacim, d(10, 12, 1980));
}

TEST_F(PatientWindows, SearchMessagesAndTheLookupClose) {
  addPatient("Ana");
  ScriptedMessages messages;
  int response = 0;
  ASSERT_TRUE(runOnThread([&] {
    Probed<PatientList> list;
    list.probe([](PatientList& l) {
      // F3 with no search condition set raises the error message.
      l.search()->TakeKey(Qt::Key_F3);  // no condition yet
      click(l, "?CLOSE");
    });
    // Select makes the list a lookup, so closing it without choosing answers cancelled.
    rt::ThreadRequest() = core::request::Select;
    response = list.Run();
  }));
  EXPECT_EQ(response, rt::kCancelled) << "a lookup closed without a choice";
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "No search criteria specified.");
  EXPECT_EQ(messages.asked()[0].caption, "Error");
}

TEST_F(PatientWindows, ListFiltersActivePatientsAndMarksThoseBornToday) {
  // One active patient born on kToday, one born on the same day and month of another year, and one
  // inactive.
  addPatient("Activa hoy", kToday);
  addPatient("Cumple hoy", d(10, 12, 1990));
  addPatient("Inactiva", 0, 1);
  std::vector<rt::ProcedureArgs> reports;
  rt::registerProcedure("ReportePacientes", [&](const rt::ProcedureArgs& args) {
    reports.push_back(args);
    return 0;
  });
  runList({[](PatientList& l) {
             // Only active patients are listed at first, so two rows.
             EXPECT_EQ(l.browser().RecordsInView(), 2);
             QAbstractItemModel* m = l.browser().list()->model();
             EXPECT_EQ(m->data(m->index(0, 0)).toString(), "Activa hoy");
             // Only the row whose birth date is kToday is yellow, and only its first column. Same
             // day and month in another year is not marked.
             EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(),
                       QColor(Qt::yellow));
             EXPECT_FALSE(m->data(m->index(1, 0), Qt::BackgroundRole).isValid());
             EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());
             // Text columns read from the left, the e-mail address too.
             const int mail = m->columnCount() - 1;
             ASSERT_EQ(m->headerData(mail, Qt::Horizontal).toString(), "E-Mail");
             EXPECT_EQ(m->data(m->index(0, mail), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                           Qt::AlignHorizontal_Mask,
                       Qt::AlignLeft);
             // Posting the listing event hands a report to "ReportePacientes" with the current
             // filter.
             l.post(PatientList::kListingPatients);
           },
           [](PatientList& l) { click(l, "?LOC:SOLOACTIVOS"); },
           [](PatientList& l) {
             EXPECT_EQ(l.browser().RecordsInView(), 3);
             click(l, "?LOC:SOLOACTIVOS");
           },
           [](PatientList& l) {
             EXPECT_EQ(l.browser().RecordsInView(), 2);
             // The box unticked on the screen, its change not yet taken.
             l.control<QCheckBox>("?LOC:SOLOACTIVOS")->setChecked(false);
             l.post(PatientList::kListingPatients);
           },
           [](PatientList& l) {
             EXPECT_EQ(l.browser().RecordsInView(), 3) << "refreshed after the listing";
             // The locator takes the 20 characters of its entry.
             l.browser().LocateTo("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
             EXPECT_EQ(l.control<QLineEdit>("?PAC:NOMBRE")->text(), "ABCDEFGHIJKLMNOPQRST");
             click(l, "?CLOSE");
           }});
  // The reports may be delivered after the list closes, so their arrival is waited for.
  rt::testing::waitUntil([&] { return reports.size() == 2; }, "the listings");
  ASSERT_EQ(reports.size(), 2u);
  // The first report filters on active patients. The second, made with the box unticked, does not.
  EXPECT_NE(reports[0].at(0).find("PAC:Inactivo = 0"), std::string::npos);
  EXPECT_EQ(reports[1].at(0).find("PAC:Inactivo = 0"), std::string::npos)
      << "the box as the screen showed it: " << reports[1].at(0);
}

TEST_F(PatientWindows, ExportIsDisabledWhileTheListIsEmpty) {
  // Only an inactive patient, so the default active-only view is empty.
  addPatient("Inactiva", 0, 1);
  runList({[](PatientList& l) {
             EXPECT_EQ(l.browser().RecordsInView(), 0);
             EXPECT_FALSE(l.control("?EXPORT")->isEnabled());
             // Unticking the box lists the inactive patient and enables export.
             click(l, "?LOC:SOLOACTIVOS");
           },
           [](PatientList& l) {
             EXPECT_TRUE(l.control("?EXPORT")->isEnabled());
             click(l, "?CLOSE");
           }});
}

TEST_F(PatientWindows, TheListHandsOverEveryFilteredRowWithItsColumns) {
  addCoverage(3, "OSDE 210");
  // 260 patients, with every tenth inactive (i % 10 == 9), leaving 234 active. The last active one
  // is number 258, since 259 is inactive.
  for (int i = 0; i < 260; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Paciente %03d", i);
    addPatient(name, d(1, 1, 1980), i % 10 == 9 ? 1 : 0, 3);
  }
  const std::filesystem::path before = std::filesystem::current_path();
  // The list loads fewer than all 234 rows, so the export must read the rest itself.
  int loaded = 0;
  runList({[&loaded](PatientList& l) {
             loaded = l.browser().RecordsInView();
             EXPECT_LT(loaded, 234);
             // The user widens "Dirección" (the fourth column).
             l.browser().list()->setColumnWidth(3, 300);
             click(l, "?EXPORT");
           },
           [&loaded](PatientList& l) {
             // The export reads the view a batch at a time: the list never
             // holds every row, before or after.
             EXPECT_EQ(l.browser().RecordsInView(), loaded);
             click(l, "?CLOSE");
           }});
  ASSERT_EQ(handed_.size(), 1u);
  const Handed& h = handed_[0];
  // The working directory during the export and after it equals the one before.
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(h.folder, before.string());
  EXPECT_EQ(h.procedure, "ExaminarPacientes8");
  EXPECT_EQ(h.app, "varneta");
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.title, "Archivo de Pacientes:");
  // 29 parameters, with the indexes checked one by one. parameters[3] is the export folder under
  // the current directory.
  ASSERT_EQ(h.parameters.size(), 29u);
  EXPECT_EQ(h.parameters[0], "1,6,11,16,17,18,19,20,21,22,23,");
  EXPECT_EQ(h.parameters[3], (before / "Exportados").string());
  EXPECT_EQ(h.parameters[5], "");
  EXPECT_EQ(h.parameters[7], "HTML|EXCEL|WORD|ASCII|XML|PRT|");
  EXPECT_EQ(h.parameters[9], " 0");
  EXPECT_EQ(h.parameters[21], "0");
  EXPECT_EQ(h.parameters[23], "1");
  for (int r = 24; r < 29; ++r) EXPECT_EQ(h.parameters[r], "");
  ASSERT_EQ(h.columns.size(), 11u);
  EXPECT_EQ(h.columns[0].name, "Nombre");
  // The handed width is half the column's designed width, so 96 gives 48. A hidden column hands 0,
  // and the widened one more than half of 87.
  EXPECT_EQ(h.columns[0].width, 48);  // 96 dialog units, halved
  EXPECT_EQ(h.columns[6].name, "ECNOEXPORT");
  EXPECT_EQ(h.columns[6].width, 0) << "a hidden column";
  EXPECT_GT(h.columns[3].width, 87 / 2) << "a widened column gives its new width";
  // Every active row is handed, in name order. rows[0][20] is the birth date as its number and
  // rows[0][21] the coverage's description.
  ASSERT_EQ(h.rows.size(), 234u);
  EXPECT_EQ(h.rows[0][0], "Paciente 000");
  EXPECT_EQ(h.rows[0][5], "DNI");
  EXPECT_EQ(h.rows[0][20], std::to_string(d(1, 1, 1980)));
  EXPECT_EQ(h.rows[0][21], "OSDE 210");
  EXPECT_EQ(h.rows[233][0], "Paciente 258");
}

TEST_F(PatientWindows, TheHistoryHandsOverItsSixColumnsWithTheNotesAsText) {
  // Two consultations. The later one's notes are RTF with a bold word.
  const int code = addPatient("Ana");
  addVisit(code, d(2, 1, 2026), "Control", "{\\rtf1\\ansi Tos {\\b seca}\\par}");
  addVisit(code, d(1, 1, 2026), "Gripe");
  runForm(core::request::Change,
          {[](PatientForm& f) {
             QAbstractItemModel* m = f.history()->list()->model();
             // The history lists consultations by date, so the earlier one is row 0. Column 4 is
             // hidden.
             EXPECT_EQ(m->data(m->index(0, 1)).toString(), "Gripe");  // by date
             EXPECT_TRUE(f.history()->list()->isColumnHidden(4));
             showHistory(f);
             click(f, "?EXPORT");
           },
           [](PatientForm& f) { click(f, "?CANCEL"); }},
          code);
  ASSERT_EQ(handed_.size(), 1u);
  const Handed& h = handed_[0];
  EXPECT_EQ(h.procedure, "FormularioPacientes16");
  EXPECT_EQ(h.mode, 0);
  // The history's hand-over: six columns, the hidden one at width 0, and mode 0 where the list's
  // was 1.
  EXPECT_EQ(h.parameters[0], "1,2,3,8,9,10,");
  ASSERT_EQ(h.columns.size(), 6u);
  EXPECT_EQ(h.columns[4].width, 0);
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_EQ(h.rows[1][1], "Control");
  // The RTF notes are handed as their plain text, markup dropped.
  EXPECT_EQ(h.rows[1][8], "Tos seca");
}

}  // namespace
}  // namespace practice

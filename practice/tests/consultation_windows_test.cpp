// The consultation form, its attachments, the access log and the notes pass:
// one log entry per close, priming from an appointment, the locks, notes kept
// whole or refused, attachments that go with a cancelled consultation, the
// shell's codes, and the log list.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/fixed_clock.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/data/uncached_reads.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window_placement.h"
#include "practice/attachment_form.h"
#include "practice/consultation_form.h"
#include "practice/consultation_log_list.h"
#include "practice/notes_length_pass.h"
#include "practice/patient_form.h"

namespace practice {
namespace {

using core::testing::Probed;
using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;

// Fixed date for the fixture's clock. Visits from addVisit are dated on it, and the appointment
// cases count back from it, so kToday - 3 is an appointment three days old.
const rt::Date kToday = rt::makeDate(12, 10, 2026);
constexpr char kNotes[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Dolor de {\\b cabeza} "
    "desde hace tres d\\'edas.\\par}";

// Each test opens a fresh practice with all tables open, patient 7 ("Ana Lopez") and consultation
// type 1. The static helpers write and read consultations straight through the table buffers
// without any form, so they add no log entries. The log list test, which sees only the four
// entries it writes, relies on this.
class ConsultationWindows : public ::testing::Test {
 protected:
  // Order matters: the practice and its tables must be open before the managers, the clock and the
  // buffers are used. Every later step writes into tables that openFreshPractice opened.
  void SetUp() override {
    // The helper can fail fatally inside itself, so its failure is wrapped here to stop SetUp at
    // once instead of going on against tables that never opened.
    ASSERT_NO_FATAL_FAILURE(
        core::testing::openFreshPractice("consultations", folder_, core::testing::Tables::AllOpen));
    // Attachment files picked in the tests are created in this folder, which
    // GLO::DirectorioAdjuntos points at below.
    std::filesystem::create_directories(folder_ / "adjuntos");
    core::registerTableManagers();
    core::installThreadRoutines();
    core::BuildArchivoLog();
    // The clock is frozen at 10:00 on kToday, so any date or time a form stamps on a consultation
    // or a log entry can be predicted.
    clock_.emplace(kToday, rt::makeTime(10, 0));
    GLO::Cod_Usuario_Logueado = 0;
    GLO::DirectorioAdjuntos = rt::runtimeName(folder_ / "adjuntos");
    // Clearing the buffer first means no field from an earlier record goes into the patient. add()
    // returns 0 on success, and that is checked.
    core::Pacientes::table().clear();
    core::PAC().Cod_Paciente = 7;
    core::PAC().Nombre = "Ana Lopez";
    ASSERT_EQ(core::Pacientes::table().add(), 0);
    // The consultation type every practice starts with, which new
    // consultations take.
    core::TiposConsultas::table().clear();
    // Code 1 is the type that the appointment test expects every new consultation to take.
    core::TIC().Cod_TipoConsulta = 1;
    core::TIC().Descripcion = "Consulta Normal";
    ASSERT_EQ(core::TiposConsultas::table().add(), 0);
  }
  // Tables close before the database they live in. Procedures and the file chooser are reset so
  // nothing one test registered answers in the next.
  void TearDown() override {
    // Only these two procedure names are registered by tests in this suite, by the nested-forms
    // test and by the log list test.
    for (const char* p : {"FormularioPacientes", core::kExportWindow}) rt::unregisterProcedure(p);
    rt::setFileChooser({});
    core::closeAllTables();
    rt::closeDatabase();
  }

  // Adds one consultation for patient 7 dated kToday with type 1 and returns the code that
  // addNumbered gave it. EXPECT rather than ASSERT is used because a fatal assertion cannot be
  // used in a function that returns a value.
  static int addVisit(const char* reason, std::string notes = "") {
    core::Consultas::table().clear();
    core::CON().Cod_Paciente = 7;
    core::CON().Fecha = kToday;
    core::CON().Motivo = reason;
    core::CON().Cod_TipoConsulta = 1;
    core::CON().Notas = std::move(notes);
    EXPECT_EQ(core::Consultas::table().addNumbered(), 0);
    // addNumbered fills Cod_Consulta in the buffer, so the code is read back from it after the
    // add.
    return static_cast<int>(core::CON().Cod_Consulta);
  }
  // Sets the key and fetches by CON01. On Found the record sits in the CON buffer, where callers
  // then read Motivo or Notas.
  static bool readVisit(int code) {
    core::CON().Cod_Consulta = static_cast<std::uint32_t>(code);
    return core::Consultas::table().fetch(core::Consultas::CON01) == rt::Fetch::Found;
  }
  // Collects the Operacion letters of every log entry for one consultation, in LCN01 key order.
  // The caller takes back() as the entry that closing the form just wrote.
  static std::vector<std::string> logLetters(int code) {
    std::vector<std::string> letters;
    rt::Table& t = core::LogConsultas::table();
    // Clearing the buffer before setToStart leaves no key value from an earlier read to position
    // the walk.
    t.clear();
    t.setToStart(core::LogConsultas::LCN01);
    while (t.next() == rt::Step::Record) {
      if (static_cast<int>(core::LCN().Cod_Consulta) == code) {
        // clipped() turns the stored field into the short letter that is compared with "A", "M",
        // "V" or "B".
        letters.emplace_back(core::LCN().Operacion.clipped());
      }
    }
    return letters;
  }

  // Runs the form on a thread with its steps; `prime` runs first on the thread.
  int runForm(int request, bool fromAppointment,
              const std::vector<std::function<void(ConsultationForm&)>>& steps, int visit = 0,
              const std::function<void()>& prime = {}) {
    // Stays 0 if the thread does not run, so a failed runOnThread also shows up as a 0 answer.
    int answer = 0;
    EXPECT_TRUE(runOnThread([&] {
      // The caller has the consultation read, as a list does.
      core::relate(core::Consultas::def()).open();
      // Visit 0 means no record is read (the insert case), and the form starts from whatever the
      // buffer holds.
      if (visit != 0) {
        EXPECT_TRUE(readVisit(visit));
      }
      // prime runs after the relation is open and the visit is read. So it can overwrite buffers
      // such as the appointment's, or spoil the disk, just before the form reads them.
      if (prime) prime();
      // The flag tells the form whether it was opened from an appointment. The priming and locking
      // tests check what follows from it.
      Probed<ConsultationForm> form(fromAppointment);
      // Steps are registered in order. The form runs each one as it reaches it, so a later step
      // sees what an earlier click left on the form.
      for (const auto& step : steps) form.probe(step);
      // The form reads the request when it runs, so it is set just before Run: insert, change,
      // view, delete, or any other number.
      rt::ThreadRequest() = static_cast<std::uint8_t>(request);
      // Run returns the form's answer, for example rt::kCompleted after a stored change.
      answer = form.Run();
      // Closed on the same thread that opened it, so every open of the relation has a matching
      // close.
      core::relate(core::Consultas::def()).close();
    }));
    return answer;
  }

  std::filesystem::path folder_;
  // Optional so that it can be emplaced in SetUp once the practice is open. It lasts as long as
  // the fixture.
  std::optional<rt::testing::FixedClock> clock_;
};

// Reads a line edit's text by control name. It works for consultation forms, attachment forms and
// lists alike, because all of them are driven through rt::WindowDriver.
QString text(rt::WindowDriver& w, const char* name) { return w.control<QLineEdit>(name)->text(); }

// Every case closes the form once, by OK or by Cancel, and must add exactly one log entry whose
// letter follows the request, not the button. Even a cancelled insert logs "A", and a cancelled
// delete logs "B".
TEST_F(ConsultationWindows, EveryCloseAddsOneLogEntryByItsRequest) {
  struct Case {
    const char* name;
    int request;
    const char* button;
    const char* letter;
    bool stored;  // the consultation is there afterwards
  } cases[] = {
      {"insert OK", core::request::Insert, "?OK", "A", true},
      {"insert cancelled", core::request::Insert, "?CANCEL", "A", false},
      {"change", core::request::Change, "?OK", "M", true},
      {"view", core::request::View, "?OK", "V", true},
      {"delete cancelled", core::request::Delete, "?CANCEL", "B", true},
      {"delete OK", core::request::Delete, "?OK", "B", false},
      {"other request", 9, "?CANCEL", "", true},
  };
  for (const Case& c : cases) {
    // Taken before each case, so the check for one more entry holds however many entries earlier
    // cases left.
    const std::int64_t logged = core::LogConsultas::table().records().number().value();
    // Insert cases begin with no record. Every other case adds a visit named after itself for the
    // form to open.
    const int existing = c.request == core::request::Insert ? 0 : addVisit(c.name);
    // For an insert the code is only known once the form has numbered the new record. So the step
    // reads it from the buffer and overwrites this value.
    int code = existing;
    // A typed reason cancelled: No to saving it.
    const bool asks = c.request == core::request::Insert && std::string(c.button) == "?CANCEL";
    // One scripted No. The cases that ask nothing leave it unused, and the count checked below
    // proves that.
    ScriptedMessages messages({rt::button::No});
    runForm(c.request, false, {[&](ConsultationForm& f) {
              code = static_cast<int>(core::CON().Cod_Consulta);
              if (c.request == core::request::Insert) {
                f.control<QLineEdit>("?CON:MOTIVO")->setText(c.name);
              }
              click(f, c.button);
            }},
            existing);
    ASSERT_EQ(messages.asked().size(), asks ? 1u : 0u) << c.name;
    if (asks) {
      EXPECT_EQ(messages.asked()[0].caption, "Guardar Registro");
    }
    // A zero code would make logLetters match nothing, so the test stops here with the case's
    // name.
    ASSERT_NE(code, 0) << c.name;
    EXPECT_EQ(core::LogConsultas::table().records().number(), logged + 1) << c.name;
    const std::vector<std::string> letters = logLetters(code);
    ASSERT_FALSE(letters.empty()) << c.name;
    // The "other request" case (9) logs an entry whose letter is empty, so even an unknown request
    // leaves a trace.
    EXPECT_EQ(letters.back(), c.letter) << c.name;
    // Matches the stored flag: a cancelled insert and an accepted delete leave no record, and
    // every other case keeps one.
    EXPECT_EQ(readVisit(code), c.stored) << c.name;
  }
}

// The consultations' list leaves out a consultation without a date, which
// its patient's Historia Clínica still shows; without a patient as well, no
// list would show it. OK says which of the two it is, keeps the form, and
// stores nothing.
TEST_F(ConsultationWindows, OkWithoutADateSaysWhereTheConsultationCouldStillBeOpened) {
  // A patient of "7" only lacks a date. An empty patient lacks both, and the form then names the
  // patient first.
  struct Case {
    const char* patient;
    std::string says;
  } cases[] = {
      {"7",
       "Fecha: falta el dato.|La lista de consultas las muestra por fecha: una consulta grabada "
       "sin fecha no figuraría en ella; solo se la encontraría en la Historia Clínica del "
       "paciente, donde podría abrirse y borrarse, y en su turno, si salió de uno."_cp},
      {"",
       "Paciente: falta el dato.|Una consulta grabada sin paciente ni fecha no figuraría en la "
       "lista de consultas ni en la Historia Clínica de ningún paciente, y nadie podría abrirla "
       "ni borrarla."_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // Compared after the form closes to show that the refused OK stored nothing.
    const std::int64_t stored = core::Consultas::table().records().number().value();
    // Ok dismisses "Dato necesario". No answers the save question that the later Cancel raises.
    ScriptedMessages messages({rt::button::Ok, rt::button::No});
    runForm(core::request::Insert, false,
            {[&](ConsultationForm& f) {
               f.control<QLineEdit>("?CON:COD_PACIENTE")->setText(c.patient);
               // Cleared after the patient is set, so the date is the one missing field in the
               // first case.
               f.control<QLineEdit>("?CON:FECHA")->clear();
               click(f, "?OK");
             },
             [](ConsultationForm& f) {
               // The refused OK keeps the form open for the second step, which then cancels it.
               EXPECT_TRUE(f.isOpen());
               click(f, "?CANCEL");
             }});
    ASSERT_FALSE(messages.asked().empty());
    EXPECT_EQ(messages.asked()[0].caption, "Dato necesario");
    // Compared as cp1252 bytes because the expected text carries _cp literals with accented
    // characters.
    EXPECT_EQ(messages.asked()[0].text.cp1252(), c.says);
    EXPECT_EQ(core::Consultas::table().records().number(), stored);
  }
}

TEST_F(ConsultationWindows, ANewConsultationIsPrimedFromTheAppointmentOnlyWhenOpenedFromOne) {
  // Returns a prime that fills the appointment buffer with patient 7 and physician 3 and clears
  // the consultation buffer, so nothing from an earlier record can prime the form.
  auto appointment = [](std::uint32_t code, rt::Date date, const char* motive) {
    return [=] {
      core::Turnos::table().clear();
      core::TUR().Cod_Turno = code;
      core::TUR().Cod_Paciente = 7;
      core::TUR().Cod_Medico = 3;
      core::TUR().Fecha = date;
      core::TUR().Motivo = motive;
      core::Consultas::table().clear();
    };
  };
  // An appointment code of 0 gives no patient or turno even though the buffer holds patient 7, but
  // its motive is still taken. A date of 0 falls back to kToday. Only a coded appointment passes
  // its date kToday - 3, patient 7 and turno 5. Opened without the flag, even a full appointment
  // buffer primes nothing.
  struct Case {
    const char* name;
    bool fromAppointment;
    std::function<void()> prime;
    rt::Date date;
    const char* motive;
    int patient;
    int turno;
  } cases[] = {
      {"empty buffer", true, appointment(0, 0, ""), kToday, "", 0, 0},
      {"appointment of date 0 with a motive", true, appointment(0, 0, "Control"), kToday, "Control",
       0, 0},
      {"appointment", true, appointment(5, kToday - 3, "Dolor"), kToday - 3, "Dolor", 7, 5},
      {"a stale appointment does not prime", false, appointment(5, kToday - 3, "Dolor"), kToday, "",
       0, 0},
  };
  for (const Case& c : cases) {
    // No visit is read (0) and the prime overwrites the buffers. Each case's form is then checked
    // in one step and cancelled.
    runForm(core::request::Insert, c.fromAppointment, {[&](ConsultationForm& f) {
              EXPECT_EQ(core::CON().Fecha, c.date) << c.name;
              EXPECT_EQ(text(f, "?CON:MOTIVO"), c.motive) << c.name;
              EXPECT_EQ(core::CON().Cod_Paciente, c.patient) << c.name;
              EXPECT_EQ(static_cast<int>(core::CON().Cod_Turno), c.turno) << c.name;
              EXPECT_EQ(core::CON().Cod_TipoConsulta, 1) << c.name;
              // Opened from an appointment, the patient, physician and date are fixed.
              EXPECT_EQ(f.control<QLineEdit>("?CON:COD_PACIENTE")->isReadOnly(), c.fromAppointment);
              // The calendar button is disabled whenever the date is fixed by an appointment, and
              // enabled otherwise.
              EXPECT_EQ(f.control("?CALENDARIO")->isEnabled(), !c.fromAppointment);
              EXPECT_FALSE(f.control<QLineEdit>("?CON:MOTIVO")->isReadOnly());
              click(f, "?CANCEL");
            }},
            0, c.prime);
  }
  // The patient a calling list holds in its range stays with the new record.
  runForm(core::request::Insert, false, {[](ConsultationForm& f) {
            EXPECT_EQ(core::CON().Cod_Paciente, 7);
            EXPECT_EQ(text(f, "?PAC:NOMBRE"), "Ana Lopez");
            EXPECT_TRUE(f.control("?EDITPATIENT")->isEnabled());
            click(f, "?CANCEL");
          }},
          0, [] {
            // The appointment buffer is cleared so any priming can only come from the held range.
            core::Turnos::table().clear();
            core::access(core::Consultas::def())
                .holdOnPrime(core::Consultas::def().fieldIndex("Cod_Paciente"), 7);
          });
}

// An appointment whose patient code (65,543) the consultation cannot hold
// opens no consultation: wrapped, it would be stored on patient 7.
TEST_F(ConsultationWindows, AnAppointmentsPatientCodeThatDoesNotFitOpensNoConsultation) {
  // Compared after the run to show that the refused appointment stored nothing.
  const std::int64_t before = core::Consultas::table().records().number().value();
  ScriptedMessages messages;
  bool opened = false;
  runForm(core::request::Insert, true, {[&](ConsultationForm& f) {
            opened = true;
            click(f, "?OK");
          }},
          0, [] {
            core::Turnos::table().clear();
            core::TUR().Cod_Turno = 5;
            // 65,543 is 65,536 + 7. Wrapped, it lands on the fixture's patient 7, which is why it
            // must be refused and not stored.
            core::TUR().Cod_Paciente = 65543;
            core::Consultas::table().clear();
          });
  // The step never ran, so the form refused before showing itself.
  EXPECT_FALSE(opened);
  EXPECT_EQ(core::Consultas::table().records().number(), before);
  ASSERT_EQ(messages.asked().size(), 1u);
  // "Código inválido" is the single message, and no save question follows because no form was
  // shown.
  EXPECT_EQ(messages.asked()[0].caption, "Código inválido"_cp);
}

// What a form opens for itself it closes again: opening it N times on one
// thread leaves no pass behind on the tables it relates.
TEST_F(ConsultationWindows, FormsOpenedAgainAndAgainLeaveNoRelationOpen) {
  // The form reads this record again when it opens, so it must exist before the thread starts.
  const int visit = addVisit("Control");
  EXPECT_TRUE(runOnThread([&] {
    core::relate(core::Consultas::def()).open();
    ASSERT_TRUE(readVisit(visit));
    // The baseline is taken after the consultation relation is open, because that relation may
    // hold patient passes of its own. Attachments and localities must end at zero.
    const std::size_t before = core::relate(core::Pacientes::def()).openPasses();
    // Three rounds: a form that leaked one pass per open would leave three more, which the
    // comparison after the loop catches.
    for (int i = 0; i < 3; ++i) {
      // Each form reads the request when it runs, so it is set before each of the three Run calls.
      rt::ThreadRequest() = core::request::View;
      Probed<ConsultationForm> consultation(false);
      consultation.probe([](ConsultationForm& f) { click(f, "?CANCEL"); });
      consultation.Run();
      rt::ThreadRequest() = core::request::View;
      Probed<AttachmentForm> attachment;
      attachment.probe([](AttachmentForm& f) { click(f, "?CANCEL"); });
      attachment.Run();
      rt::ThreadRequest() = core::request::View;
      Probed<PatientForm> patient;
      patient.probe([](PatientForm& f) { click(f, "?CANCEL"); });
      patient.Run();
    }
    EXPECT_EQ(core::relate(core::Pacientes::def()).openPasses(), before);
    EXPECT_EQ(core::relate(core::Adjuntos::def()).openPasses(), 0u);
    EXPECT_EQ(core::relate(core::Localidades::def()).openPasses(), 0u);
    core::relate(core::Consultas::def()).close();
  }));
}

// A consultation whose record the disk cannot read when its form reads it
// again to change it: the form says the disk's error and does not open.
TEST_F(ConsultationWindows, AConsultationTheDiskCannotReadIsSaidAndNotOpened) {
  const int visit = addVisit("Control");
  // The practice's data file. The spoiled stretch covers all of its bytes.
  const std::filesystem::path file = folder_ / "Varneta.dat";
  ScriptedMessages messages;
  int steps = 0;
  // Counts steps the form reached. Zero after the run means the form never showed itself.
  runForm(core::request::Change, false, {[&](ConsultationForm&) { ++steps; }}, visit, [&] {
    // From the list's read on, no page of the file can be read.
    rt::sql::testing::setUnreadableStretch(
        file.string(), 0, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    // The prime runs after the consultation was read. Resetting the cursors and releasing SQLite's
    // page cache makes the form's own re-read go to the now unreadable disk instead of memory.
    rt::sql::Connection::get().resetCursors();
    sqlite3_db_release_memory(rt::sql::Connection::get().db());
  });
  // The stretch is cleared once the form returns, before the assertions and TearDown read the
  // tables again.
  rt::sql::testing::setUnreadableStretch({}, 0, 0);
  EXPECT_EQ(steps, 0);
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].caption, "Error de lectura del disco"_cp);
  // rfind at position 0 is a starts-with check, so the message may add detail after the fixed
  // opening.
  EXPECT_EQ(messages.asked()[0].text.cp1252().rfind(
                "No se pudo leer el archivo de datos Varneta.dat: el disco no pudo leer una "
                "parte de él."_cp,
                0),
            0u)
      << messages.asked()[0].text.cp1252();
}

TEST_F(ConsultationWindows, NotesAreKeptWholeOrRefusedAndNothingIsLost) {
  const int visit = addVisit("Control");
  // Formatted notes and accents are stored and read back as shown.
  std::string shown;
  // Bold is set through HTML, so the stored notes must carry formatting. shown keeps the plain
  // text to compare on the second opening.
  runForm(core::request::Change, false, {[&](ConsultationForm& f) {
            auto* notes = f.control<QTextEdit>("?CON:NOTAS");
            notes->setHtml(QString::fromUtf8("Dolor de <b>cabeza</b> desde hace tres días."));
            shown = rt::fromQString(notes->toPlainText());
            click(f, "?OK");
          }},
          visit);
  ASSERT_TRUE(readVisit(visit));
  const std::string stored = core::CON().Notas;
  // An RTF \b control word in the stored notes shows the bold survived the save.
  EXPECT_NE(stored.find("\\b"), std::string::npos) << stored;
  runForm(core::request::View, false, {[&](ConsultationForm& f) {
            EXPECT_EQ(rt::fromQString(f.control<QTextEdit>("?CON:NOTAS")->toPlainText()), shown);
            // A valid character format at the cursor shows the notes were loaded as rich text, not
            // as bare characters.
            EXPECT_TRUE(f.control<QTextEdit>("?CON:NOTAS")->textCursor().charFormat().isValid());
            click(f, "?OK");
          }},
          visit);
  ASSERT_TRUE(readVisit(visit));
  // A view closed with OK must leave the stored notes exactly as the change stored them.
  EXPECT_EQ(core::CON().Notas, stored) << "viewing writes nothing";

  // Over the limit: OK stores nothing, says why and stays open with the notes;
  // Cancel then asks about the changed notes (answered No).
  ScriptedMessages messages({rt::button::Ok, rt::button::No});
  rt::testing::WindowScript attachment;
  // The attachment form opened by "?INSERT:ADJ" is cancelled at once. That insert must not store
  // the over-long notes as a side effect.
  attachment.on("Actualizando un registro de Adjuntos para los temas",
                [](rt::WindowDriver& w) { click(w, "?CANCEL"); });
  // 30,000 characters is above the 25,000 that the limit message below names.
  const QString longText(30000, QChar('x'));
  runForm(core::request::Change, false,
          {[&](ConsultationForm& f) {
             f.control<QTextEdit>("?CON:NOTAS")->setPlainText(longText);
             click(f, "?OK");
           },
           [&](ConsultationForm& f) {
             EXPECT_TRUE(f.isOpen());
             EXPECT_EQ(f.control<QTextEdit>("?CON:NOTAS")->toPlainText(), longText);
             // A new attachment now leaves the stored notes as they were.
             click(f, "?INSERT:ADJ");
           },
           [&](ConsultationForm& f) { click(f, "?CANCEL"); }},
          visit);
  ASSERT_EQ(messages.asked().size(), 2u);
  // "25.000" with a dot is how the message writes the limit.
  EXPECT_NE(messages.asked()[0].text.cp1252().find("25.000"), std::string::npos);
  EXPECT_EQ(messages.asked()[1].caption, "Guardar Registro");
  ASSERT_TRUE(readVisit(visit));
  // After the refused OK, the attachment and the cancel, the stored notes are still those of the
  // first change.
  EXPECT_EQ(core::CON().Notas, stored);
}

// A paste after which the stored notes would pass their 25,000 characters
// (their formatting included) is refused before anything is inserted: a
// megabyte of text, and a short text whose formatting makes it too long. A
// paste that fits is taken and stored.
TEST_F(ConsultationWindows, APasteTheNotesCannotHoldIsRefusedBeforeAnythingIsInserted) {
  // 3,000 pieces alternate 1,500 bold "ab" with 1,500 italic-underlined "cd". That is only 6,000
  // visible characters, but the formatting of each piece adds markup to the stored length.
  const int visit = addVisit("Control");
  QString formatted;
  for (int i = 0; i < 3000; ++i)
    formatted += i % 2 == 0 ? QStringLiteral("<b>ab</b>") : QStringLiteral("<i><u>cd</u></i>");
  // QClipboard takes ownership of the QMimeData passed to setMimeData, so the new'd data built
  // below is not deleted here. The cursor goes to the end and the paste comes from Ctrl+V, as a
  // keyboard paste would.
  auto paste = [](ConsultationForm& f, QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
    auto* notes = f.control<QTextEdit>("?CON:NOTAS");
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
  };
  auto text = [](const QString& plain) {
    auto* data = new QMimeData;
    data->setText(plain);
    return data;
  };
  std::vector<QString> shown;
  // Records the notes' plain text at the start of each later step, so the vector shows what each
  // paste left behind.
  auto look = [&shown](ConsultationForm& f) {
    shown.push_back(f.control<QTextEdit>("?CON:NOTAS")->toPlainText());
  };
  ScriptedMessages messages;
  runForm(core::request::Change, false,
          {[&](ConsultationForm& f) {
             f.control<QTextEdit>("?CON:NOTAS")->setPlainText("Presion normal.");
             // 1 << 20 is 1,048,576 characters. Added to the 15 of "Presion normal." they make the
             // 1,048,591 quoted in the first message.
             paste(f, text(QString(1 << 20, QChar('x'))));
           },
           [&](ConsultationForm& f) {
             look(f);
             auto* data = new QMimeData;
             data->setHtml(formatted);
             // The plain alternative alone is 6,000 characters and would fit. The second message
             // speaks of the formatting, so the HTML is what gets weighed.
             data->setText(QString(6000, QChar('a')));
             paste(f, data);
           },
           [&](ConsultationForm& f) {
             look(f);
             // A short plain paste fits and is appended, as the third entry of shown confirms.
             paste(f, text(" Sin cambios."));
           },
           [&](ConsultationForm& f) {
             look(f);
             click(f, "?OK");
           }},
          visit);
  // Both refused pastes leave "Presion normal." as it was, so nothing was partly inserted.
  EXPECT_EQ(shown, (std::vector<QString>{"Presion normal.", "Presion normal.",
                                         "Presion normal. Sin cambios."}));
  // Two messages, one per refused paste. The accepted paste and the final OK ask nothing.
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].text.cp1252(),
            "Notas: el texto tiene 1.048.591 caracteres y se pueden guardar hasta 25.000.|No se "
            "pegó nada: lo escrito queda como estaba."_cp);
  EXPECT_NE(messages.asked()[1].text.cp1252().find("Notas: con su formato, el texto tendría "_cp),
            std::string::npos)
      << messages.asked()[1].text.cp1252();
  ASSERT_TRUE(readVisit(visit));
  // The accepted paste reached the stored notes through the OK.
  EXPECT_NE(std::string(core::CON().Notas).find("Sin cambios."), std::string::npos);
}

// Yes to the closing question stores as OK does, through the form's own
// checks: notes over their limit are refused there too, and the form stays.
TEST_F(ConsultationWindows, YesToTheClosingQuestionGoesThroughTheFormsOwnOk) {
  const int visit = addVisit("Control");
  ASSERT_TRUE(readVisit(visit));
  const std::string stored = core::CON().Notas;
  // Yes to the closing question, Ok to the limit message raised by the OK that Yes posts, and No
  // to the second closing question.
  ScriptedMessages messages({rt::button::Yes, rt::button::Ok, rt::button::No});
  const QString longText(30000, QChar('x'));
  runForm(core::request::Change, false,
          {[&](ConsultationForm& f) {
             f.control<QTextEdit>("?CON:NOTAS")->setPlainText(longText);
             // Closing with changed notes asks "Guardar Registro". The Yes answer posts the form's
             // own OK, which runs the limit check.
             f.post(rt::event::CloseWindow);
           },
           [](ConsultationForm&) {},  // the OK that Yes posted
           [&](ConsultationForm& f) {
             // The OK posted by Yes was refused like a clicked one, so the form and its notes are
             // still there.
             EXPECT_TRUE(f.isOpen());
             EXPECT_EQ(f.control<QTextEdit>("?CON:NOTAS")->toPlainText(), longText);
             f.post(rt::event::CloseWindow);  // answered No
           }},
          visit);
  ASSERT_EQ(messages.asked().size(), 3u);
  EXPECT_EQ(messages.asked()[0].caption, "Guardar Registro");
  EXPECT_NE(messages.asked()[1].text.cp1252().find("25.000"), std::string::npos);
  EXPECT_EQ(messages.asked()[2].caption, "Guardar Registro");
  ASSERT_TRUE(readVisit(visit));
  // Neither path stored the over-long notes.
  EXPECT_EQ(core::CON().Notas, stored);
}

// Enter in the notes ends a paragraph (a list's next item, an alignment of
// its own), Shift+Enter breaks the line inside one; Ctrl+B there styles the
// text, with no search taking the key.
// Two workstations on one consultation: the other saves a new reason while
// this one types formatted notes. After the refused OK the history key in the
// notes gives them back, format and all, and the next OK keeps the other's
// reason.
TEST_F(ConsultationWindows, AfterARefusedSaveTheHistoryKeyGivesTheNotesBack) {
  const int visit = addVisit("Control");
  // A second connection on the same data file, able to change records behind the form.
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  ScriptedMessages messages;
  const int answer =
      runForm(core::request::Change, false,
              {[&](ConsultationForm& f) {
                 // The change lands after the form has read the record, so its OK finds the record
                 // changed elsewhere and is refused.
                 ASSERT_TRUE(other.change("Consulta", "Motivo = 'Control anual'",
                                          "Cod_Consulta = " + std::to_string(visit)))
                     << other.error();
                 f.control<QTextEdit>("?CON:NOTAS")->setHtml("Dolor de <b>cabeza</b>.");
                 click(f, "?OK");
               },
               [&](ConsultationForm& f) {
                 ASSERT_TRUE(f.isOpen());
                 ASSERT_EQ(messages.asked().size(), 1u);
                 // "Registro no Actualizado" is the only message. The form stays open rather than
                 // closing with the notes lost.
                 EXPECT_EQ(messages.asked()[0].caption, "Registro no Actualizado");
                 auto* notes = f.control<QTextEdit>("?CON:NOTAS");
                 // The notes are cleared first, so whatever comes back can only come from the
                 // history key.
                 notes->clear();
                 notes->setFocus();
                 // Ctrl+apostrophe is the key that brings back the notes written before the
                 // refused save.
                 QTest::keyClick(notes, Qt::Key_Apostrophe, Qt::ControlModifier);
               },
               [&](ConsultationForm& f) {
                 EXPECT_EQ(f.control<QTextEdit>("?CON:NOTAS")->toPlainText(), "Dolor de cabeza.");
                 click(f, "?OK");
               }},
              visit);
  // This OK succeeds, and its answer is rt::kCompleted.
  EXPECT_EQ(answer, rt::kCompleted);
  ASSERT_TRUE(readVisit(visit));
  // The reason is the one the other workstation stored, while the notes are this form's, bold
  // included.
  EXPECT_EQ(core::CON().Motivo.clipped(), "Control anual");
  EXPECT_NE(core::CON().Notas.find("\\b"), std::string::npos) << core::CON().Notas;
}

// In the default font the form fits a 1024x768 screen whole, the notes'
// tool bar included: it shows no scroll bar there.
TEST_F(ConsultationWindows, InTheDefaultFontTheFormFitsASmallScreenWithoutScrolling) {
  const int visit = addVisit("Control");
  runForm(core::request::Change, false, {[&](ConsultationForm& f) {
            // Printed only when the check fails, to show how wide the form asks to be.
            const int needs = f.window()->minimumSizeHint().width();
            // fitWithin must report false for the 1024x768 area. The next check adds that no
            // scroll area was put around the form.
            EXPECT_FALSE(rt::fitWithin(f.window(), QRect(0, 0, 1024, 768)))
                << "needs " << needs << " wide";
            EXPECT_EQ(f.window()->findChild<QScrollArea*>(), nullptr);
            click(f, "?CANCEL");
          }},
          visit);
}

TEST_F(ConsultationWindows, EnterInTheNotesStartsAParagraph) {
  const int visit = addVisit("Control");
  // "uno", Return, Ctrl+B, "dos", Shift+Return, "tres": one paragraph end, bold switched on, then
  // one line break inside the second paragraph.
  runForm(core::request::Change, false, {[&](ConsultationForm& f) {
            auto* notes = f.control<QTextEdit>("?CON:NOTAS");
            QTest::keyClicks(notes, "uno");
            QTest::keyClick(notes, Qt::Key_Return);
            QTest::keyClick(notes, Qt::Key_B, Qt::ControlModifier);
            QTest::keyClicks(notes, "dos");
            QTest::keyClick(notes, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(notes, "tres");
            click(f, "?OK");
          }},
          visit);
  ASSERT_TRUE(readVisit(visit));
  const std::string stored = core::CON().Notas;
  // Control words counted whole: "\par" is not "\pard", "\line" not "\linex".
  const auto count = [&stored](const std::string& word) {
    int n = 0;
    for (std::size_t at = stored.find(word); at != std::string::npos;
         at = stored.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      // A word at the very end of the text has nothing after it, and it counts.
      if (end >= stored.size() || !std::isalpha(static_cast<unsigned char>(stored[end]))) ++n;
    }
    return n;
  };
  // Two \par and one \line in the stored RTF, with \b present, show that Return, Shift+Return and
  // Ctrl+B each did their own thing.
  EXPECT_EQ(count("\\par"), 2) << stored;
  EXPECT_EQ(count("\\line"), 1) << stored;
  EXPECT_NE(stored.find("\\b"), std::string::npos) << stored;
}

TEST_F(ConsultationWindows, NotesNearTheLimitLeftAsTheyWereDoNotStopASave) {
  // Stored markup just under the limit, which the editor would write longer.
  std::string markup = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  while (markup.size() < kNotesLimit - 100) markup += "Estable {\\b sin cambios}.\\par ";
  // The closing brace ends the RTF group opened by "{\\rtf1".
  markup += "}";
  const int visit = addVisit("Control", markup);
  ScriptedMessages messages;
  // Only the reason changes. The notes are left untouched in the editor.
  runForm(core::request::Change, false, {[](ConsultationForm& f) {
            f.control<QLineEdit>("?CON:MOTIVO")->setText("Control anual");
            click(f, "?OK");
          }},
          visit);
  // No message at all: notes left as they were are not checked against the limit again.
  EXPECT_TRUE(messages.asked().empty());
  ASSERT_TRUE(readVisit(visit));
  EXPECT_EQ(core::CON().Motivo, "Control anual");
  // The notes come back byte for byte as stored, so the editor's longer form was not written.
  EXPECT_EQ(core::CON().Notas, markup);
}

TEST_F(ConsultationWindows, NotesTypedBeforeAnAttachmentAreStoredFirstAndEditsSurviveNestedForms) {
  const int visit = addVisit("Control");
  std::string notesSeenByAttachment;
  // Registered under the patient form's procedure name, it clears the consultation buffer and
  // fills it with code 999 and reason "otra". The form must still have its own reason after the
  // patient button returns.
  rt::registerProcedure("FormularioPacientes", [](const rt::ProcedureArgs&) {
    // The patient form's history reads other consultations into the buffer.
    core::Consultas::table().clear();
    core::CON().Cod_Consulta = 999;
    core::CON().Motivo = "otra";
    return rt::kCancelled;
  });
  // A real file in the attachments folder, so the pick points at something that exists.
  const std::filesystem::path file = folder_ / "adjuntos" / "analisis.pdf";
  std::ofstream(file) << "pdf";
  // Also checks that the attachment form asks with its own title.
  rt::setFileChooser([&](const rt::FileRequest& request) -> std::optional<std::string> {
    EXPECT_EQ(request.title, "Seleccione el Archivo Adjunto");
    return rt::runtimeName(file);
  });
  rt::testing::WindowScript attachment;
  // The attachment form reads the consultation through the attachment's Cod_Consulta. It finds the
  // notes typed before the form opened already stored.
  attachment.on("Actualizando un registro de Adjuntos para los temas", [&](rt::WindowDriver& w) {
    readVisit(static_cast<int>(core::ADJ().Cod_Consulta));
    notesSeenByAttachment = core::CON().Notas;
    click(w, "?PICKFILE");
    click(w, "?OK");
  });
  // Compared after the run to show that picking a file leaves the working directory where it was.
  const std::filesystem::path before = std::filesystem::current_path();
  runForm(core::request::Change, false,
          {[](ConsultationForm& f) {
             f.control<QLineEdit>("?CON:MOTIVO")->setText("Control anual");
             f.control<QTextEdit>("?CON:NOTAS")->setPlainText("Presion normal");
             click(f, "?EDITPATIENT");
           },
           [](ConsultationForm& f) {
             // The reason typed before the patient form survived that form's overwrite of the
             // buffer.
             EXPECT_EQ(text(f, "?CON:MOTIVO"), "Control anual");
             click(f, "?INSERT:ADJ");
           },
           [](ConsultationForm& f) {
             // The new attachment is in the form's list, and the reason still survives after the
             // second nested form.
             EXPECT_EQ(f.attachments()->RecordsInView(), 1);
             EXPECT_EQ(text(f, "?CON:MOTIVO"), "Control anual");
             click(f, "?OK");
           }},
          visit);
  // Holds because the notes were stored before the attachment form opened.
  EXPECT_NE(notesSeenByAttachment.find("Presion normal"), std::string::npos);
  EXPECT_EQ(std::filesystem::current_path(), before);
  ASSERT_TRUE(readVisit(visit));
  EXPECT_EQ(core::CON().Motivo, "Control anual");
  core::Adjuntos::table().clear();
  // The first attachment record by ADJ01. Its stored path is the picked file's runtime name.
  core::Adjuntos::table().setToStart(core::Adjuntos::ADJ01);
  ASSERT_EQ(core::Adjuntos::table().next(), rt::Step::Record);
  EXPECT_EQ(std::string(core::ADJ().Archivo_Adjunto.clipped()), rt::runtimeName(file));
}

TEST_F(ConsultationWindows, ACancelledNewConsultationTakesItsAttachmentsAndADeleteLeavesTheFiles) {
  const std::filesystem::path file = folder_ / "adjuntos" / "rx.png";
  std::ofstream(file) << "png";
  // Every pick returns rx.png, so both inserted attachments point at the same file.
  rt::setFileChooser(
      [&](const rt::FileRequest&) { return std::optional<std::string>(rt::runtimeName(file)); });
  rt::testing::WindowScript attachments;
  // One handler per opening of the attachment form. Two inserts open it twice.
  for (int i = 0; i < 2; ++i) {
    attachments.on("Actualizando un registro de Adjuntos para los temas", [](rt::WindowDriver& w) {
      click(w, "?PICKFILE");
      click(w, "?OK");
    });
  }
  runForm(core::request::Insert, false,
          {[](ConsultationForm& f) { click(f, "?INSERT:ADJ"); },
           [](ConsultationForm& f) { click(f, "?INSERT:ADJ"); },
           [](ConsultationForm& f) {
             // Two attachments are in view before Cancel, and the counts afterwards show that both
             // were removed with the consultation.
             EXPECT_EQ(f.attachments()->RecordsInView(), 2);
             click(f, "?CANCEL");
           }});
  EXPECT_EQ(core::Adjuntos::table().records().number(), 0);
  EXPECT_EQ(core::Consultas::table().records().number(), 0);

  // A delete of an attachment asks once, never opens the form, keeps the file.
  const int visit = addVisit("Control");
  core::Adjuntos::table().clear();
  core::ADJ().Cod_Consulta = static_cast<std::uint32_t>(visit);
  core::ADJ().Archivo_Adjunto = rt::runtimeName(file);
  ASSERT_EQ(core::Adjuntos::table().addNumbered(), 0);
  // One Yes, for the delete question. The count afterwards shows it was asked exactly once.
  ScriptedMessages yes({rt::button::Yes});
  runForm(core::request::Change, false,
          {[](ConsultationForm& f) { click(f, "?DELETE:ADJ"); },
           [](ConsultationForm& f) {
             EXPECT_EQ(f.attachments()->RecordsInView(), 0);
             click(f, "?OK");
           }},
          visit);
  EXPECT_EQ(yes.asked().size(), 1u);
  // Deleting the attachment record leaves the file on disk.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ConsultationWindows, APickedPathIsCheckedAndACancelledPickKeepsIt) {
  const int visit = addVisit("Control");
  core::Adjuntos::table().clear();
  core::ADJ().Cod_Consulta = static_cast<std::uint32_t>(visit);
  // The stored path that both picks below must leave in place.
  core::ADJ().Archivo_Adjunto = "viejo.pdf";
  ASSERT_EQ(core::Adjuntos::table().addNumbered(), 0);
  // A name of 260 'a' characters under the practice folder, which the form refuses as too long.
  const std::string tooLong = rt::runtimeName(folder_ / std::string(260, 'a'));
  // Answers are taken front first: the too-long path for the first pick, then nullopt for a
  // cancelled pick.
  std::vector<std::optional<std::string>> answers = {tooLong, std::nullopt};
  rt::setFileChooser([&](const rt::FileRequest&) {
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  // The refusal only: the kept path leaves the record as it was, so Cancel
  // closes without asking.
  ScriptedMessages messages({rt::button::Ok});
  // The attachment form runs here without a consultation form. Its record is read by ADJ01 and its
  // relation opened by hand, as a calling list would do.
  ASSERT_TRUE(runOnThread([&] {
    readVisit(visit);
    core::Adjuntos::table().clear();
    core::Adjuntos::table().setToStart(core::Adjuntos::ADJ01);
    core::relate(core::Adjuntos::def()).open();
    ASSERT_EQ(core::Adjuntos::table().next(), rt::Step::Record);
    Probed<AttachmentForm> attachment;
    attachment.probe([](AttachmentForm& w) { click(w, "?PICKFILE"); });  // refused: too long
    attachment.probe([](AttachmentForm& w) {
      EXPECT_EQ(text(w, "?ADJ:ARCHIVO_ADJUNTO"), "viejo.pdf");
      click(w, "?PICKFILE");  // cancelled
    });
    attachment.probe([](AttachmentForm& w) {
      EXPECT_EQ(text(w, "?ADJ:ARCHIVO_ADJUNTO"), "viejo.pdf");
      click(w, "?CANCEL");
    });
    // Set just before Run, as runForm does for the consultation form.
    rt::ThreadRequest() = core::request::Change;
    attachment.Run();
    core::relate(core::Adjuntos::def()).close();
  }));
  // One message, the refusal. The kept path leaves the record unchanged, so Cancel closes without
  // the save question.
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text,
            "El nombre del archivo es demasiado largo o tiene caracteres no admitidos."_cp);
}

TEST_F(ConsultationWindows, AnOpenFailureShowsTheShellsTextAndAnUnknownCodeNothing) {
  std::ofstream(folder_ / "informe.pdf") << "x";
  // Three trailing blanks are added. The opener below checks that they are gone before the shell
  // is called.
  const std::string path = rt::runtimeName(folder_ / "informe.pdf") + "   ";
  for (int code : {0, 2, 3, 5, 31, 4, 33}) {
    // Each code is handed back in turn by an opener that records nothing else. The previous opener
    // is restored right after the call.
    rt::ShellCodeOpener previous = rt::setShellCodeOpener([code](const std::string& target) {
      EXPECT_EQ(target.back(), 'f') << "trailing blanks dropped";
      return code;
    });
    ScriptedMessages messages;
    core::AbrirArchivoAdjunto(path);
    rt::setShellCodeOpener(previous);
    // The expected message comes from shellOpenErrorText. An empty text means that code must show
    // nothing.
    const std::string_view expected = rt::shellOpenErrorText(code);
    if (expected.empty()) {
      EXPECT_TRUE(messages.asked().empty()) << code;
    } else {
      ASSERT_EQ(messages.asked().size(), 1u) << code;
      EXPECT_EQ(messages.asked()[0].text, expected);
      // Every message shown has the caption "ERROR" and the error icon.
      EXPECT_EQ(messages.asked()[0].caption, "ERROR");
      EXPECT_EQ(messages.asked()[0].icon, rt::MessageIcon::Error);
    }
  }
}

TEST_F(ConsultationWindows, TheNotesPassTrimsOnlyWhatChangesAndReportsTheLongest) {
  ASSERT_TRUE(runOnThread([] {
    core::relate(core::Consultas::def()).open();
    // On an empty table the pass reports a longest of 0.
    EXPECT_EQ(passOverNotes().longest, 0u) << "an empty table";
    core::relate(core::Consultas::def()).close();
  }));
  const int padded = addVisit("a", "   Nota con blancos  ");
  const int clean = addVisit("b", "Sin blancos");
  ASSERT_TRUE(readVisit(clean));
  // The clean record's version is taken before the pass. An unchanged version afterwards shows it
  // was not written again.
  const std::int64_t cleanVersion = core::Consultas::table().version();
  NotesPass pass;
  ASSERT_TRUE(runOnThread([&] {
    core::relate(core::Consultas::def()).open();
    pass = passOverNotes();
    core::relate(core::Consultas::def()).close();
  }));
  // "Nota con blancos" is 16 characters once trimmed. It beats "Sin blancos" at 11, and the
  // longest is measured after trimming.
  EXPECT_EQ(pass.longest, std::string("Nota con blancos").size());
  // Only the padded note was rewritten.
  EXPECT_EQ(pass.rewritten, 1);
  ASSERT_TRUE(readVisit(padded));
  EXPECT_EQ(core::CON().Notas, "Nota con blancos");
  ASSERT_TRUE(readVisit(clean));
  EXPECT_EQ(core::Consultas::table().version(), cleanVersion) << "not rewritten";
}

TEST_F(ConsultationWindows, TheNotesPassSaysHowManyNotesItCouldNotWrite) {
  // The closing text ends with the longest note length appended after the arrow.
  const std::string kDone = "El proceso ha finalizado.|Puede seguir utilizando el Sistema. -> ";
  addVisit("a", "  uno");
  addVisit("b", "dos");
  addVisit("c", " tres");
  {
    ScriptedMessages messages;
    ASSERT_TRUE(runOnThread([] { CuentaLargoConsulta(); }));
    ASSERT_EQ(messages.asked().size(), 1u);
    // Trimmed, " tres" is "tres" at 4 characters, longer than "uno" and "dos" at 3 each.
    EXPECT_EQ(messages.asked()[0].text, kDone + "4");
    EXPECT_EQ(messages.asked()[0].caption, "Fin de Proceso");
    EXPECT_EQ(messages.asked()[0].icon, rt::MessageIcon::Information);
  }
  addVisit("d", "  cuatro");
  addVisit("e", "   cinco");
  // Another workstation holds the write lock for the whole pass: the wait
  // is asked about, and the person gives it up.
  auto other = std::make_unique<rt::testing::OtherWorkstation>(folder_ / "Varneta.dat");
  ASSERT_TRUE(other->holdWriteLock()) << other->error();
  // Timers fire at once, so each wait the pass schedules runs without real delay.
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  // Cancel gives up the wait for the lock, and Ok dismisses the closing message.
  ScriptedMessages messages({rt::button::Cancel, rt::button::Ok});
  ASSERT_TRUE(runOnThread([] { CuentaLargoConsulta(); }));
  rt::setTimerHook(timers);
  // The lock is released before the notes are read back below.
  other.reset();
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "Archivos de datos bloqueados");
  EXPECT_EQ(messages.asked()[1].text,
            kDone +
                "6||No se pudieron actualizar 2 consultas (en uso o cambiadas en otro "
                "puesto). Vuelva a ejecutar el proceso.");
  EXPECT_EQ(messages.asked()[1].icon, rt::MessageIcon::Warning);
  ASSERT_TRUE(readVisit(4));
  // The test expects code 4, the fourth visit added, to still hold its padding.
  EXPECT_EQ(core::CON().Notas, "  cuatro") << "left as stored";
}

// Another workstation keeps a read transaction open: no batch can commit
// while it lasts. Ended during the wait, every note is written and the pass
// says so; kept past the wait and given up, every note is said not written
// and stays as stored. A consultation changed elsewhere after the walk read
// it is left as the other workstation stored it.
TEST_F(ConsultationWindows, TheNotesPassWaitsOutAReaderAndSaysWhatItStored) {
  // 450 padded notes, so the pass needs more than two batches, as its comment says.
  constexpr int kNotes = 450;  // more than two batches
  const std::string kDone = "El proceso ha finalizado.|Puede seguir utilizando el Sistema. -> ";
  for (const bool readerEnds : {true, false}) {
    SCOPED_TRACE(readerEnds ? "the reader ends" : "the reader stays");
    // All the notes are added in one transaction before the reader starts, so the reader's
    // snapshot includes them.
    ASSERT_EQ(rt::beginTransaction(), 0);
    std::vector<int> codes;
    for (int i = 0; i < kNotes; ++i) codes.push_back(addVisit("n", "  nota  "));
    ASSERT_EQ(rt::commitTransaction(), 0);
    rt::testing::OtherWorkstation reader(folder_ / "Varneta.dat");
    // BEGIN followed by a SELECT leaves the reader holding an open read transaction.
    ASSERT_TRUE(reader.run("BEGIN; SELECT count(*) FROM sqlite_master;")) << reader.error();
    bool waited = false;
    // On the first wait, and only in the round where the reader ends, the reader commits and then
    // changes the first note to "  otra  ". That consultation has then changed after the walk read
    // it.
    const rt::TimerHook timers = rt::setTimerHook([&](int, std::function<void()> fire) {
      if (!waited && readerEnds) {
        EXPECT_TRUE(reader.run("COMMIT")) << reader.error();
        EXPECT_TRUE(reader.change("Consulta", "Notas = '  otra  '",
                                  "Cod_Consulta = " + std::to_string(codes.front())))
            << reader.error();
      }
      waited = true;
      fire();
    });
    // When the reader ends, only the closing message is shown. When it stays, Cancel first gives
    // up the wait.
    ScriptedMessages messages(readerEnds ? std::vector<int>{rt::button::Ok}
                                         : std::vector<int>{rt::button::Cancel, rt::button::Ok});
    ASSERT_TRUE(runOnThread([] { CuentaLargoConsulta(); }));
    rt::setTimerHook(timers);
    // Ends the reader's transaction in the round where it was kept open.
    reader.run("ROLLBACK");
    EXPECT_TRUE(waited);
    ASSERT_EQ(messages.asked().size(), readerEnds ? 1u : 2u);
    const rt::MessageRequest& closing = messages.asked().back();
    // The consultation changed elsewhere in the first round is met again.
    const int notWritten = readerEnds ? 1 : kNotes;
    // In the second round, the first round's consultation still holds "  otra  " untrimmed, so it
    // is met again and the message counts 450 + 1 = 451.
    const int shown = readerEnds ? 1 : kNotes + 1;
    if (!readerEnds) {
      EXPECT_EQ(messages.asked()[0].caption, "Archivos de datos bloqueados");
    }
    // The longest reported is 4, "nota" trimmed.
    EXPECT_EQ(closing.text, kDone + "4||No se pudieron actualizar " + std::to_string(shown) +
                                " consultas (en uso o cambiadas en otro puesto). Vuelva a "
                                "ejecutar el proceso.");
    EXPECT_EQ(closing.icon, rt::MessageIcon::Warning);
    int trimmed = 0;
    for (int code : codes) {
      ASSERT_TRUE(readVisit(code));
      if (core::CON().Notas == "nota") ++trimmed;
    }
    // Only this round's codes are counted as trimmed, so the note left from the first round does
    // not enter the count.
    EXPECT_EQ(trimmed, kNotes - notWritten);
    ASSERT_TRUE(readVisit(codes.front()));
    EXPECT_EQ(core::CON().Notas, readerEnds ? "  otra  " : "  nota  ") << "as stored elsewhere";
  }
}

// Another workstation holds the files for reads too, and the person gives
// up the wait: the pass says it did not read every consultation rather than
// give the longest of none as the answer.
TEST_F(ConsultationWindows, TheNotesPassSaysSoWhenItCouldNotReadEveryConsultation) {
  // A single padded note, so a pass that read anything would report a longest above 0.
  addVisit("a", "  uno");
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  // An exclusive transaction blocks reads as well as writes.
  ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
  // Cancel gives up the wait for the files, and Ok dismisses the closing message.
  ScriptedMessages messages({rt::button::Cancel, rt::button::Ok});
  ASSERT_TRUE(runOnThread([] { CuentaLargoConsulta(); }));
  ASSERT_TRUE(other.run("ROLLBACK")) << other.error();
  rt::setTimerHook(timers);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "Archivos de datos bloqueados");
  // 0 is the longest of the notes actually read, and the text says that not every consultation was
  // read.
  EXPECT_EQ(messages.asked()[1].text,
            "El proceso ha finalizado.|Puede seguir utilizando el Sistema. -> 0||No se pudieron "
            "leer todas las consultas: el largo indicado es el de las leídas. Vuelva a ejecutar "
            "el proceso."_cp);
  EXPECT_EQ(messages.asked()[1].icon, rt::MessageIcon::Warning);
}

TEST_F(ConsultationWindows, TheLogListsNewestFirstWithWordsSearchAndTenColumnsExported) {
  const int visit = addVisit("Control");
  // Writes one log entry for the visit, with the given date, whole hour and letter.
  auto entry = [&](rt::Date date, int hour, const char* letter) {
    core::LogConsultas::table().clear();
    core::LCN().Cod_Consulta = static_cast<std::uint32_t>(visit);
    core::LCN().Fecha = date;
    core::LCN().Hora = rt::makeTime(hour, 0);
    core::LCN().Operacion = letter;
    ASSERT_EQ(core::LogConsultas::table().addNumbered(), 0);
  };
  // Newest first, the rows are 17:00 "B", 12:00 "X", 08:00 "M" and yesterday's "A". The list shows
  // them as Baja, Indeterminada, Modificación and Alta, with "X" shown as Indeterminada.
  entry(kToday - 1, 9, "A");
  entry(kToday, 8, "M");
  entry(kToday, 17, "B");
  entry(kToday, 12, "X");
  std::vector<core::ExportColumn> handed;
  // Takes the place of the export window and keeps the columns handed over, checking the title and
  // group procedure on the way.
  rt::registerProcedure(core::kExportWindow, [&](const rt::ProcedureArgs&) {
    handed = core::currentExportHandOver()->columns;
    EXPECT_EQ(core::currentExportHandOver()->title, "Administrator the LogConsultas");
    EXPECT_EQ(core::currentExportHandOver()->group->procedure, "ExaminarLogConsulta6");
    return 0;
  });
  rt::testing::WindowScript search;
  search.on("Busqueda...", [](rt::WindowDriver& w) {
    // Index 4 is the word column checked in the model below. Accepted is posted so that the field
    // choice takes effect before the value is typed.
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(4);  // the word column
    w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("Baja");
    click(w, "?FIND");
  });
  // No message is expected from the list, its search or its export.
  ScriptedMessages none;
  ASSERT_TRUE(runOnThread([&] {
    Probed<ConsultationLogList> list(static_cast<std::uint32_t>(visit));
    list.probe([](ConsultationLogList& l) {
      QAbstractItemModel* m = l.browser().list()->model();
      ASSERT_EQ(m->rowCount(), 4);
      const char* words[] = {"Baja", "Indeterminada", "Modificación"_cp, "Alta"};
      for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rt::fromQString(m->data(m->index(r, 4)).toString()), words[r]);
      EXPECT_EQ(text(l, "?PAC:NOMBRE"), "Ana Lopez");
      // The search finds the word, although "B" is stored.
      l.browser().list()->setCurrentIndex(m->index(3, 0));
      l.search()->TakeKey(Qt::Key_B | static_cast<int>(Qt::ControlModifier));
    });
    list.probe([](ConsultationLogList& l) {
      EXPECT_EQ(l.browser().list()->currentIndex().row(), 0);
      click(l, "?EXPORT");
    });
    list.probe([](ConsultationLogList& l) { click(l, "?CLOSE"); });
    list.Run();
  }));
  // Ten columns are handed to the export.
  EXPECT_EQ(handed.size(), 10u);
  EXPECT_TRUE(none.asked().empty()) << none.asked()[0].text;
}

}  // namespace
}  // namespace practice

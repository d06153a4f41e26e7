// Every reader of the program beside another workstation that saves. A
// second connection on a data file saves a record the way another
// workstation does (BEGIN EXCLUSIVE, an insert, COMMIT), taking the file
// while the reader waits between two of its steps and committing at the
// reader's next wait, so its commit holds the file exactly when the reader
// reads on; or it holds the file past the lock-recovery time; and a second
// process, another workstation of the program, commits in a loop. Every
// reader gives every record that existed throughout once (a record saved
// meanwhile at most once), or says that it could not; never fewer records
// without a word.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "admin/backup.h"
#include "core/aids/patient_services.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/shapes/export_handover.h"
#include "core/shapes/list_browser.h"
#include "core/shapes/record_form.h"
#include "core/shapes/report_run.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "core/testing/committing_process.h"
#include "core/testing/probed_window.h"
#include "core/testing/report_practice.h"
#include "organiser/reminders.h"
#include "organiser/testing/ticking_frame.h"
#include "output/register_procedures.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/message_hook.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/thread_timer.h"
#include "platform/base/worker.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/birthday_window.h"
#include "practice/consultation_list.h"
#include "practice/consultation_report.h"
#include "practice/patient_list.h"
#include "practice/patient_reports.h"
#include "practice/planner_day.h"

namespace {

namespace fs = std::filesystem;
using core::testing::CommittingProcess;
using core::testing::Probed;
using rt::testing::click;
using rt::testing::runOnThread;

constexpr int kPatients = 240;
// Patients 1 to kBirthdays are born on a 17th of May, the others on the 18th.
constexpr int kBirthdays = 60;
constexpr int kConsultations = 1200;
// The saves of the other workstation that meet a reader's steps, each
// waited out (a wait of the lock's retry step) by a reader that does.
constexpr int kSaves = 6;
constexpr char kHeldCaption[] = "Archivos de datos bloqueados";

std::string patientName(int code) {
  char name[32];
  std::snprintf(name, sizeof name, "Paciente %04d", code);
  return name;
}

// The day and time of the alarm checks.
const rt::Date kAlarmDay = rt::makeDate(12, 10, 2026);
const rt::Time kAlarmTime = rt::makeTime(10, 0);

// The record another workstation saves into `dataFile` each time, numbered
// past every other (and past the test's own): a consultation into the main
// file; into the agenda's, a reminder with its alarm on for the day after
// the alarm checks, read by their walks and never due.
std::string savedRecord(const fs::path& dataFile) {
  if (dataFile.filename() == core::agendaDataFile().fileName) {
    const std::string& table = core::AgendaRecordatoria::def().storageName;
    return "INSERT INTO " + table +
           " (CodigoInterno, Asunto, Fecha, Hora, Alarma, Completa, Prioridad) SELECT n, "
           "'Otra ' || n, " +
           std::to_string(kAlarmDay + 1) + ", " + std::to_string(kAlarmTime) +
           ", 1, 0, 3 FROM (SELECT max(1000, ifnull(max(CodigoInterno), 0)) + 1 AS n FROM " +
           table + ")";
  }
  return "INSERT INTO Consulta (Cod_Consulta, Cod_Paciente, Cod_Medico, Fecha, Motivo, "
         "Cod_TipoConsulta) SELECT n, 1, 1, 80000, 'Otra ' || n, 1 FROM (SELECT "
         "max(50000, ifnull(max(Cod_Consulta), 0)) + 1 AS n FROM Consulta)";
}

// Another workstation saving on the same data file (savedRecord). Each save
// takes the file (BEGIN EXCLUSIVE and an insert) and commits it at the next
// wait of this program's thread, when the thread's reads have let go of the
// file: the commit then meets the reader's next step. While savesOnWaits is
// on, a wait that finds nothing held starts the next save. With instantWaits,
// the waits end at once and what is held stays held until release().
class SavingWorkstation {
 public:
  explicit SavingWorkstation(const fs::path& dataFile, bool instantWaits = false)
      : other_(dataFile), record_(savedRecord(dataFile)) {
    previous_ = rt::setTimerHook([this, instantWaits](int ms, std::function<void()> fire) {
      if (instantWaits || !previous_) {
        fire();
        return;
      }
      // A wait that ends sooner than its timer (a worker done) leaves the
      // timer to fire later, maybe after this workstation is gone.
      previous_(ms, [this, alive = alive_, fire = std::move(fire)] {
        if (*alive) onWait();
        fire();
      });
    });
  }
  ~SavingWorkstation() {
    *alive_ = false;
    rt::setTimerHook(previous_);
    release();
  }
  SavingWorkstation(const SavingWorkstation&) = delete;
  SavingWorkstation& operator=(const SavingWorkstation&) = delete;

  // Begins a save now, from this program's thread: its reads let go of
  // the file first, as they do whenever the thread waits. The file is held
  // until the thread's next wait (or release()).
  bool hold() {
    rt::resetTableStatements();
    return take();
  }
  // Begins a save if the file can be taken at once (no read of this program
  // holds it): at most `most` saves in all.
  void tryHold(int most) {
    if (!holding_ && holds_ < most) take();
  }
  void release() {
    if (!holding_) return;
    EXPECT_TRUE(other_.run("COMMIT")) << other_.error();
    holding_ = false;
  }
  // From now on the waits of this program's thread start saves, `most` in
  // all (0: none).
  void savesOnWaits(int most) { savesOnWaits_ = most; }
  int holds() const { return holds_; }
  const std::string& error() const { return other_.error(); }

 private:
  bool take() {
    if (holding_) return true;
    if (!other_.run("BEGIN EXCLUSIVE")) return false;
    holding_ = other_.run(record_);
    if (!holding_) other_.run("ROLLBACK");
    holds_ += holding_ ? 1 : 0;
    return holding_;
  }
  void onWait() {
    if (holding_) {
      release();
    } else if (holds_ < savesOnWaits_) {
      take();
    }
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  rt::testing::OtherWorkstation other_;
  std::string record_;
  rt::TimerHook previous_;
  bool holding_ = false;
  int savesOnWaits_ = 0;
  int holds_ = 0;
};

// The messages shown, each answered by `answer` (the default answer when it
// gives none).
class Answering {
 public:
  explicit Answering(std::function<int(const rt::MessageRequest&)> answer = {})
      : answer_(std::move(answer)) {
    previous_ = rt::setMessageHandler([this](const rt::MessageRequest& m) {
      asked_.push_back(m);
      const int given = answer_ ? answer_(m) : 0;
      return given != 0 ? given : rt::defaultAnswer(m);
    });
  }
  ~Answering() { rt::setMessageHandler(previous_); }
  const std::vector<rt::MessageRequest>& asked() const { return asked_; }
  int count(std::string_view caption) const {
    int n = 0;
    for (const rt::MessageRequest& m : asked_) n += m.caption.cp1252() == caption ? 1 : 0;
    return n;
  }
  std::string all() const {
    std::string text;
    for (const rt::MessageRequest& m : asked_)
      text += "[" + m.caption.cp1252() + "] " + m.text.cp1252() + "\n";
    return text;
  }

 private:
  std::function<int(const rt::MessageRequest&)> answer_;
  std::vector<rt::MessageRequest> asked_;
  rt::MessageHandler previous_;
};

// What a copy of the data file holds: SQLite's check of it, and how often
// each consultation's "Motivo <number>" is there.
struct CopiedData {
  std::string integrity;
  std::map<int, int> motives;
};
CopiedData readCopy(const fs::path& file) {
  CopiedData copied;
  if (!fs::exists(file)) return copied;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The keys' collations, as every workstation of the program has them.
    rt::sql::registerCollations(db);
    const auto each = [db](const char* sql, const std::function<void(const char*)>& take) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return;
      while (sqlite3_step(s) == SQLITE_ROW)
        take(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      sqlite3_finalize(s);
    };
    each("PRAGMA integrity_check", [&](const char* line) { copied.integrity += line; });
    each("SELECT Motivo FROM Consulta WHERE Motivo LIKE 'Motivo %'",
         [&](const char* motive) { ++copied.motives[std::atoi(motive + 7)]; });
  }
  sqlite3_close(db);
  return copied;
}

// How often each "<prefix> <number>" appears in a file written by an export
// or a listing: the text of a PDF, the parts of a zipped document together,
// or the file's own bytes.
std::map<int, int> numbered(const fs::path& file, const std::string& prefix) {
  std::string text;
  if (file.extension() == ".PDF" || file.extension() == ".pdf") {
    text = rt::testing::pdfText(file.string());
  } else {
    text = rt::testing::commandOutput(
        "/usr/bin/python3 -c \"import sys, zipfile\n"
        "p = sys.argv[1]\n"
        "try:\n"
        "    z = zipfile.ZipFile(p); d = b''.join(z.read(n) for n in z.namelist())\n"
        "except zipfile.BadZipFile:\n"
        "    d = open(p, 'rb').read()\n"
        "sys.stdout.buffer.write(d)\" '" +
        file.string() + "'");
  }
  std::map<int, int> seen;
  const std::string marker = prefix + " ";
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    std::size_t end = at + marker.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + marker.size()) ++seen[std::stoi(text.substr(at + marker.size()))];
  }
  return seen;
}

std::string filesIn(const fs::path& folder) {
  std::string names;
  std::error_code ignored;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ignored))
    names += e.path().filename().string() + " ";
  return names;
}

// Every record of `first` to `last` once, and none of the others twice.
void expectEveryRecordOnce(const std::map<int, int>& seen, int first, int last,
                           const std::string& what) {
  int missing = 0, twice = 0;
  for (int n = first; n <= last; ++n) {
    const auto found = seen.find(n);
    if (found == seen.end()) ++missing;
    if (found != seen.end() && found->second > 1) ++twice;
  }
  for (const auto& [n, times] : seen) {
    if ((n < first || n > last) && times > 1) ++twice;
  }
  EXPECT_EQ(missing, 0) << what << ": records left out";
  EXPECT_EQ(twice, 0) << what << ": records given twice";
}

class ReadersBesideAWriter : public core::testing::ReportPractice {
 protected:
  ReadersBesideAWriter() : ReportPractice("beside") {}
  void SetUp() override {
    output::registerProcedures();
    ASSERT_NO_FATAL_FAILURE(ReportPractice::SetUp());
    GLO::UsuarioSistema = "Consultorio Central";
    GLO::DirectorioExportacion = rt::runtimeName(folder_ / "Exportados");
    GLO::OpcionExportacion = 1;
    ASSERT_EQ(rt::beginTransaction(), 0);
    core::Coberturas_Medicas::table().clear();
    core::COB().Cod_Cobertura = 1;
    core::COB().Descripcion = "OSDE 210";
    ASSERT_EQ(core::Coberturas_Medicas::table().add(), 0);
    core::Medicos::table().clear();
    core::MDC().Cod_Medico = 1;
    core::MDC().Nombre = "Dra. Alvarez";
    ASSERT_EQ(core::Medicos::table().add(), 0);
    core::TiposConsultas::table().clear();
    core::TIC().Cod_TipoConsulta = 1;
    core::TIC().Descripcion = "Control";
    ASSERT_EQ(core::TiposConsultas::table().add(), 0);
    for (int p = 1; p <= kPatients; ++p) {
      core::Pacientes::table().clear();
      core::PAC().Cod_Paciente = static_cast<std::uint16_t>(p);
      // The last two sort after every other name.
      core::PAC().Nombre = p == kPatients - 1 ? "Zúñiga, Eva"_cp
                           : p == kPatients   ? "Zúñiga, Luis"_cp
                                              : patientName(p);
      core::PAC().Cod_Cobertura = 1;
      core::PAC().Fecha_Nacim = rt::makeDate(5, p <= kBirthdays ? 17 : 18, 1950 + p % 50);
      ASSERT_EQ(core::Pacientes::table().add(), 0);
    }
    for (int c = 1; c <= kConsultations; ++c) {
      core::Consultas::table().clear();
      core::CON().Cod_Consulta = c;
      core::CON().Cod_Paciente = static_cast<std::uint16_t>(c % (kPatients - 2) + 1);
      core::CON().Cod_Medico = 1;
      core::CON().Cod_TipoConsulta = 1;
      core::CON().Fecha = 80000 + c % 300;
      core::CON().Motivo = "Motivo " + std::to_string(10000 + c);
      ASSERT_EQ(core::Consultas::table().add(), 0);
    }
    ASSERT_EQ(rt::commitTransaction(), 0);
  }
  void TearDown() override {
    rt::unregisterProcedure(core::kExportWindow);
    ReportPractice::TearDown();
  }

  fs::path dataFile() const { return folder_ / "Varneta.dat"; }
  fs::path remindersFile() const { return folder_ / core::agendaDataFile().fileName; }
  fs::path exported(const std::string& extension) const {
    return folder_ / "Exportados" / ("ExaminarConsultas8" + extension);
  }

  // Exports every consultation of the consultation list by `button`;
  // `before` runs in the list just before the export starts.
  void exportEveryConsultation(const char* button, const std::function<void()>& before = {}) {
    ASSERT_TRUE(runOnThread(
        [&] {
          rt::testing::WindowScript script;
          script.on("Examinando el archivo de  Consultas", [&](rt::WindowDriver& w) {
            auto& list = static_cast<practice::ConsultationList&>(w);
            list.TodasLasCitas = 1;
            list.AplicarFiltrosConsultas();
            if (before) before();
            core::PrepararExportacion(list.browser(), practice::consultationListExport(),
                                      list.window());
            w.post(rt::event::Accepted, w.control("?CLOSE"));
          });
          // The export window takes the list's title.
          script.on("Examinando el archivo de  Consultas", [button](rt::WindowDriver& w) {
            w.control<QCheckBox>("?L:PREVIEW")->setChecked(false);
            w.post(rt::event::Accepted, w.control(button));
            w.post(rt::event::Accepted, w.control("?SALIR"));
          });
          practice::ExaminarConsultas();
        },
        std::chrono::seconds(120)));
  }

  // Runs the patient list, each step a probe of its own.
  void runPatientList(const std::vector<std::function<void(practice::PatientList&)>>& steps,
                      int request = 0, const std::function<void()>& before = {}) {
    ASSERT_TRUE(runOnThread(
        [&] {
          if (before) before();
          Probed<practice::PatientList> list;
          for (const auto& step : steps) list.probe(step);
          list.probe([](practice::PatientList& l) { click(l, "?CLOSE"); });
          rt::ThreadRequest() = request;
          list.Run();
        },
        std::chrono::seconds(60)));
  }
};

// Every kind of export of every consultation, a save of the other
// workstation meeting each step after a wait: every consultation once.
TEST_F(ReadersBesideAWriter, TheListsExportToEveryKindHoldsEveryRecordOnce) {
  for (const auto& [button, extension] :
       std::vector<std::pair<const char*, const char*>>{{"?ASCII", ".txt"},
                                                        {"?OFFICE", ".ods"},
                                                        {"?EXCEL", ".xlsx"},
                                                        {"?WORD", ".docx"},
                                                        {"?HTML", ".html"},
                                                        {"?XML", ".xml"}}) {
    SCOPED_TRACE(button);
    SavingWorkstation other(dataFile());
    Answering messages;
    exportEveryConsultation(button, [&] { other.savesOnWaits(kSaves); });
    other.savesOnWaits(0);
    other.release();
    EXPECT_GT(other.holds(), 0) << "the other workstation never held the file";
    EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
    ASSERT_TRUE(fs::exists(exported(extension))) << filesIn(folder_ / "Exportados");
    const std::map<int, int> seen = numbered(exported(extension), "Motivo");
    expectEveryRecordOnce(seen, 10001, 10000 + kConsultations, button);
    for (const auto& [code, times] : numbered(exported(extension), "Otra")) {
      EXPECT_EQ(times, 1) << "a consultation saved meanwhile, given twice: " << code;
    }
  }
}

// The birthday window, run for the 17th of May: its listing's answer.
int runTheBirthdayWindow() {
  int answer = 0;
  rt::registerProcedure("ReporteCumpleanos", [&answer](const rt::ProcedureArgs& args) {
    return answer = practice::runReporteCumpleanos(static_cast<rt::Date>(std::stol(args.at(0))));
  });
  rt::testing::WindowScript script;
  script.on("Listado de Cumpleaños en una Fecha"_cp, [](rt::WindowDriver& w) {
    w.control<QLineEdit>("?Fecha")->setText(
        rt::toQString(rt::format(static_cast<double>(rt::makeDate(5, 17, 2026)), "@d17")));
    click(w, "?OK");
  });
  practice::runVentanaListadoCumples();
  rt::unregisterProcedure("ReporteCumpleanos");
  EXPECT_EQ(script.pending(), 0);
  return answer;
}

// The listings of patients and of consultations to PDF, and the birthday
// window's, saves meeting their reads: every record once and no other, no
// read error.
TEST_F(ReadersBesideAWriter, TheListingsHoldEveryRecordOnce) {
  struct Case {
    const char* pdf;
    std::function<int()> run;
    std::string prefix;
    int first, last;
  };
  const Case cases[] = {
      {"Listado de Consultas.PDF", [] { return practice::runReporteConsultas("", "PAC:Nombre"); },
       "Motivo", 10001, 10000 + kConsultations},
      {"Listado de Pacientes.PDF", [] { return practice::runReportePacientes("", "+PAC:Nombre"); },
       "Paciente", 1, kPatients - 2},
      {"Listado de Cumpleaños.PDF", runTheBirthdayWindow, "Paciente", 1, kBirthdays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdf);
    GLO::ModoListado = "P";
    SavingWorkstation other(dataFile());
    Answering messages;
    // A tick of the listing begins with its reads letting go of the file:
    // a save begun then meets the tick's first read.
    core::ReportRun::setPaceClock([&other] {
      other.tryHold(kSaves);
      return std::chrono::steady_clock::now();
    });
    int answer = 0;
    ASSERT_TRUE(runOnThread([&] { answer = c.run(); }, std::chrono::seconds(120)));
    core::ReportRun::setPaceClock({});
    other.release();
    EXPECT_GT(other.holds(), 0);
    EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
    EXPECT_EQ(answer, rt::kCompleted);
    const fs::path pdf = rt::workingFolder() / "PDF" / c.pdf;
    ASSERT_TRUE(fs::exists(pdf));
    const std::map<int, int> seen = numbered(pdf, c.prefix);
    expectEveryRecordOnce(seen, c.first, c.last, c.pdf);
    for (const auto& [n, times] : seen) {
      EXPECT_TRUE(n >= c.first && n <= c.last) << c.pdf << " lists " << c.prefix << " " << n;
    }
    fs::remove(pdf);
  }
}

// The search (Ctrl+B) and F3 of the patient list, a save holding the file
// as each starts: each finds its patient, never "No hay más ocurrencias".
TEST_F(ReadersBesideAWriter, TheSearchAndF3FindWhatIsThere) {
  SavingWorkstation other(dataFile());
  Answering messages;
  rt::testing::WindowScript search;
  search.on("Busqueda...", [&](rt::WindowDriver& w) {
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(0);
    w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("zúñiga");
    ASSERT_TRUE(other.hold()) << other.error();
    click(w, "?FIND");
  });
  std::vector<std::string> found;
  const auto selectedName = [](practice::PatientList& l) {
    QAbstractItemModel* m = l.browser().list()->model();
    return rt::fromQString(
        m->data(m->index(l.browser().list()->currentIndex().row(), 0)).toString());
  };
  runPatientList({[](practice::PatientList& l) {
                    QTest::keyClick(l.browser().list(), Qt::Key_B, Qt::ControlModifier);
                  },
                  [&](practice::PatientList& l) {
                    found.push_back(selectedName(l));
                    ASSERT_TRUE(other.hold()) << other.error();
                    QTest::keyClick(l.browser().list(), Qt::Key_F3);
                  },
                  [&](practice::PatientList& l) { found.push_back(selectedName(l)); }});
  EXPECT_EQ(search.pending(), 0);
  EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
  EXPECT_EQ(found, (std::vector<std::string>{"Zúñiga, Eva"_cp, "Zúñiga, Luis"_cp}));
}

// The list's locator, its scroll to the end and a list opened as a lookup,
// each meeting a save: the located patient, every row, a full first page.
TEST_F(ReadersBesideAWriter, TheLocatorTheScrollAndALookupListReadThrough) {
  SavingWorkstation other(dataFile());
  Answering messages;
  int opened = 0, scrolled = 0;
  std::string located;
  runPatientList({[&](practice::PatientList& l) {
                    opened = l.browser().RecordsInView();
                    ASSERT_TRUE(other.hold()) << other.error();
                    l.browser().LocateTo("ZÚ"_cp);
                    const int row = l.browser().list()->currentIndex().row();
                    located = row >= 0 ? l.browser().field(static_cast<std::size_t>(row), 1) : "";
                  },
                  [&](practice::PatientList& l) {
                    l.browser().ResetView();
                    do {
                      ASSERT_TRUE(other.hold()) << other.error();
                    } while (l.browser().NextPage());
                    other.release();
                    scrolled = l.browser().RecordsInView();
                  }},
                 core::request::Select, [&] { ASSERT_TRUE(other.hold()) << other.error(); });
  other.release();
  EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
  EXPECT_GT(opened, 10) << "the lookup list opened while the file was held";
  EXPECT_EQ(rt::clip(located), "Zúñiga, Eva"_cp);
  EXPECT_EQ(scrolled, kPatients);
}

// Another workstation holds the file longer than the lock-recovery time:
// each reader asks "Archivos de datos bloqueados" with its retry. Cancelar:
// the export fails and leaves no file, the listing shows and writes nothing,
// the search says nothing of "no more". Reintentar, once the file is free:
// the whole export.
// A record looked up by its key while another workstation saves: the
// planner's day of a holiday finds the holiday, never a working day.
TEST_F(ReadersBesideAWriter, AKeyedLookUpWaitsASaveOut) {
  constexpr std::int32_t kHoliday = 80100;
  core::Feriados::table().clear();
  core::FER().Fecha = kHoliday;
  core::FER().Descripcion = "Navidad";
  ASSERT_EQ(core::Feriados::table().add(), 0);
  practice::DayInput day;
  ASSERT_TRUE(runOnThread(
      [&] {
        core::relate(core::Feriados::def()).open();
        SavingWorkstation other(dataFile());
        ASSERT_TRUE(other.hold()) << other.error();
        day = practice::readPlannerDay(1, kHoliday);
        core::relate(core::Feriados::def()).close();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(day.holiday.value_or("(none)"), "Navidad");
}

// The locality type-ahead and the reads of one row that the notes previews
// make meet another workstation's save: each waits it out and finds what is
// there, never "no such locality" or blank notes.
TEST_F(ReadersBesideAWriter, TheTypeAheadAndARowsReadWaitASaveOut) {
  core::Localidades::table().clear();
  core::LOC().Cod_Postal = 1000;
  core::LOC().NombreLocalidad = "BUENOS AIRES";
  ASSERT_EQ(core::Localidades::table().add(), 0);
  ASSERT_TRUE(runOnThread(
      [&] {
        core::relate(core::Localidades::def()).open();
        core::relate(core::Consultas::def()).open();
        {
          SavingWorkstation other(dataFile());
          ASSERT_TRUE(other.hold()) << other.error();
          const core::LocalityTypeAhead typed = core::CompletarLocalidad("bue", 3, false);
          EXPECT_TRUE(typed.found);
          EXPECT_EQ(typed.name, "BUENOS AIRES");
        }
        rt::Table& visits = core::Consultas::table();
        visits.clear();
        core::CON().Cod_Consulta = 7;
        ASSERT_EQ(visits.fetch(core::Consultas::CON01), rt::Fetch::Found);
        const std::int64_t position = visits.position();
        {
          SavingWorkstation other(dataFile());
          ASSERT_TRUE(other.hold()) << other.error();
          visits.clear();
          EXPECT_EQ(core::fetchPositionWaitingOut(visits, position), rt::Fetch::Found);
          EXPECT_EQ(core::CON().Motivo.clipped(), "Motivo 10007");
        }
        core::relate(core::Consultas::def()).close();
        core::relate(core::Localidades::def()).close();
      },
      std::chrono::seconds(60)));
}

TEST_F(ReadersBesideAWriter, AHoldLongerThanTheRecoveryTimeAsksAndCancelSaysItFailed) {
  // A spreadsheet's rows are counted first (its row limit): a count given
  // up on is no answer, and the export is not made as if the list fitted.
  for (const auto& [button, extension] :
       std::vector<std::pair<const char*, const char*>>{{"?ASCII", ".txt"}, {"?OFFICE", ".ods"}}) {
    SCOPED_TRACE(std::string("export, Cancelar, ") + button);
    SavingWorkstation other(dataFile(), true);
    // The other workstation lets go after the answer: the export still fails.
    Answering messages([&other](const rt::MessageRequest& m) {
      if (m.caption.cp1252() != kHeldCaption) return 0;
      other.release();
      return static_cast<int>(rt::button::Cancel);
    });
    exportEveryConsultation(button, [&] { ASSERT_TRUE(other.hold()) << other.error(); });
    EXPECT_EQ(messages.count(kHeldCaption), 1) << messages.all();
    EXPECT_EQ(messages.count("Exportar"), 1) << messages.all();
    EXPECT_FALSE(fs::exists(exported(extension)));
  }
  {
    SCOPED_TRACE("export, Reintentar");
    SavingWorkstation other(dataFile(), true);
    Answering messages([&](const rt::MessageRequest& m) {
      if (m.caption.cp1252() != kHeldCaption) return 0;
      other.release();
      return static_cast<int>(rt::button::Retry);
    });
    exportEveryConsultation("?ASCII", [&] { ASSERT_TRUE(other.hold()) << other.error(); });
    EXPECT_EQ(messages.count(kHeldCaption), 1) << messages.all();
    EXPECT_EQ(messages.asked().size(), 1u) << messages.all();
    expectEveryRecordOnce(numbered(exported(".txt"), "Motivo"), 10001, 10000 + kConsultations,
                          "retried export");
  }
  {
    SCOPED_TRACE("listing, Cancelar");
    GLO::ModoListado = "P";
    SavingWorkstation other(dataFile(), true);
    Answering messages([](const rt::MessageRequest& m) {
      return m.caption.cp1252() == kHeldCaption ? rt::button::Cancel : 0;
    });
    int answer = 0;
    ASSERT_TRUE(runOnThread([&] {
      ASSERT_TRUE(other.hold()) << other.error();
      answer = practice::runReporteConsultas("", "PAC:Nombre");
    }));
    other.release();
    EXPECT_EQ(messages.count(kHeldCaption), 1) << messages.all();
    EXPECT_NE(answer, rt::kCompleted);
    EXPECT_FALSE(fs::exists(rt::workingFolder() / "PDF" / "Listado de Consultas.PDF"));
  }
  {
    SCOPED_TRACE("search, Cancelar");
    SavingWorkstation other(dataFile(), true);
    Answering messages([](const rt::MessageRequest& m) {
      return m.caption.cp1252() == kHeldCaption ? rt::button::Cancel : 0;
    });
    rt::testing::WindowScript search;
    search.on("Busqueda...", [&](rt::WindowDriver& w) {
      w.control<QLineEdit>("?SEARCHVALUE")->setText("zúñiga");
      ASSERT_TRUE(other.hold()) << other.error();
      click(w, "?FIND");
    });
    int rows = 0;
    runPatientList({[](practice::PatientList& l) {
                      QTest::keyClick(l.browser().list(), Qt::Key_B, Qt::ControlModifier);
                    },
                    [&](practice::PatientList& l) {
                      ASSERT_TRUE(other.hold()) << other.error();
                      l.browser().LocateTo("ZÚ"_cp);
                      rows = l.browser().RecordsInView();
                      other.release();
                    }});
    EXPECT_EQ(messages.count(kHeldCaption), 2) << messages.all();
    EXPECT_EQ(messages.asked().size(), 2u) << "no \"No hay más ocurrencias\": " << messages.all();
    EXPECT_GT(rows, 10) << "the list keeps its rows";
  }
}

// A second process commits a consultation in a loop (a commit every 2 ms)
// while every consultation is exported to text, with the program's own
// timers: every consultation once, or the busy message.
TEST_F(ReadersBesideAWriter, AnExportBesideAProcessCommittingInALoop) {
  CommittingProcess writer(folder_, dataFile(), savedRecord(dataFile()));
  ASSERT_TRUE(writer.started());
  Answering messages;
  exportEveryConsultation("?ASCII");
  EXPECT_EQ(writer.stop(), 0);
  if (messages.count("Exportar") == 1) {
    EXPECT_FALSE(fs::exists(exported(".txt"))) << "a failed export leaves no file";
    return;
  }
  EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
  expectEveryRecordOnce(numbered(exported(".txt"), "Motivo"), 10001, 10000 + kConsultations,
                        "export beside a writing process");
  for (const auto& [code, times] : numbered(exported(".txt"), "Otra")) {
    EXPECT_EQ(times, 1) << code;
  }
}

// The checker and the repair program, each run many times beside a process
// committing in a loop (into the main file, then into a sealed one): the
// checker finds the files sound (0) or says which file another workstation
// holds (3), never a problem of the files; the repair finds the file sound
// or says it is in use, and leaves no copy of it behind.
TEST_F(ReadersBesideAWriter, TheCheckerAndTheRepairBesideAProcessCommittingInALoop) {
  ASSERT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                   folder_ / "Varneta.tpe"),
            0);
  const auto run = [&](const std::string& command, std::string& output) {
    const int status = std::system(
        ("cd '" + folder_.string() + "' && " + command + " > tool.out 2>&1 < /dev/null").c_str());
    std::ifstream in(folder_ / "tool.out");
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const auto leftBehind = [&] {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".dañado") != std::string::npos) names += name + " ";
    }
    return names;
  };
  struct Case {
    fs::path written;
    int checks, repairs;
  };
  // The repair meets the writer's journal in a moment of each run (as it is
  // created, as its commit removes it): runs enough for those moments.
  for (const Case& c : {Case{dataFile(), 60, 60}, Case{remindersFile(), 30, 0}}) {
    SCOPED_TRACE(c.written.filename().string());
    CommittingProcess writer(folder_, c.written, savedRecord(c.written));
    ASSERT_TRUE(writer.started());
    // Each run: 0, or 3 with the sentence that says so; nothing left behind.
    const auto runBeside = [&](const std::string& tool, const std::string& command, int times) {
      std::map<int, int> codes;
      for (int i = 0; i < times; ++i) {
        std::string output;
        const int code = run(command, output);
        ++codes[code];
        EXPECT_TRUE(code == 0 || code == 3) << tool << " exit " << code << ": " << output;
        if (code == 3) {
          EXPECT_NE(output.find("en uso"), std::string::npos) << output;
        }
        EXPECT_EQ(leftBehind(), "") << output;
      }
      for (const auto& [code, runs] : codes)
        RecordProperty(c.written.filename().string() + "_" + tool + "_exit_" + std::to_string(code),
                       runs);
    };
    runBeside("datcheck", "'" VARNETA_DATCHECK_BINARY "' .", c.checks);
    runBeside("datfix", "'" VARNETA_DATFIX_BINARY "' Varneta.dat /E:Varneta.tpe /A", c.repairs);
    EXPECT_EQ(writer.stop(), 0);
  }
}

// The backup's copy of the data files, beside a save that holds the file as
// it begins, a hold longer than the copy waits, and a process committing in
// a loop: a copy that opens, whole and sound, with every consultation once;
// or it says it failed and holds no copy of the data to pack.
TEST_F(ReadersBesideAWriter, TheBackupsCopyIsWholeOrSaysItFailed) {
  struct Case {
    const char* what;
    bool holdsPastTheWait;
    bool loop;
  };
  for (const Case& c : {Case{"a save held as the copy begins", false, false},
                        Case{"a hold past the copy's wait", true, false},
                        Case{"a process committing in a loop", false, true}}) {
    SCOPED_TRACE(c.what);
    std::optional<CommittingProcess> writer;
    if (c.loop) {
      writer.emplace(folder_, dataFile(), savedRecord(dataFile()));
      ASSERT_TRUE(writer->started());
    }
    SavingWorkstation other(dataFile(), c.holdsPastTheWait);
    std::optional<admin::BackupSnapshot> snapshot;
    ASSERT_TRUE(runOnThread(
        [&] {
          if (!c.loop) {
            ASSERT_TRUE(other.hold()) << other.error();
            other.savesOnWaits(kSaves);
          }
          rt::awaitWorker([&] { snapshot.emplace(admin::snapshotWorkingFiles(folder_)); });
          other.savesOnWaits(0);
        },
        std::chrono::seconds(60)));
    other.release();
    if (writer) {
      EXPECT_EQ(writer->stop(), 0);
    }
    ASSERT_TRUE(snapshot.has_value());
    const fs::path copy = snapshot->folder / "Varneta.dat";
    if (c.holdsPastTheWait) {
      EXPECT_EQ(snapshot->error.cp1252().rfind(
                    "No se pudieron copiar los archivos de datos: Error 32 : ", 0),
                0u)
          << snapshot->error.cp1252();
      EXPECT_FALSE(fs::exists(copy)) << "a copy of the data left to pack";
      continue;
    }
    EXPECT_TRUE(snapshot->error.empty()) << snapshot->error.cp1252();
    if (!c.loop) {
      EXPECT_GT(other.holds(), 0) << "the other workstation never held the file";
    }
    const CopiedData copied = readCopy(copy);
    EXPECT_EQ(copied.integrity, "ok");
    expectEveryRecordOnce(copied.motives, 10001, 10000 + kConsultations, "the backup's copy");
  }
}

// ------------------------------------------------------------ the alarm check

// How often each subject rang.
using Rung = std::map<std::string, int>;

constexpr int kDueReminders = 12;

// The reminders of the alarm checks, the user 3 logged in: kDueReminders
// due, his and everybody's over the last days; and others that do not ring
// (tomorrow's, later today, done, without an alarm, another user's).
// Answers every due one rung once.
Rung addAlarmReminders() {
  using core::AGG;
  rt::Table& reminders = core::AgendaRecordatoria::table();
  const auto add = [&reminders](const std::string& subject, rt::Date date, rt::Time time, int owner,
                                int alarm, int complete) {
    reminders.clear();
    AGG().Asunto = subject;
    AGG().Fecha = date;
    AGG().Hora = time;
    AGG().Cod_Usuario = static_cast<std::uint16_t>(owner);
    AGG().Alarma = static_cast<std::uint8_t>(alarm);
    AGG().Completa = static_cast<std::uint8_t>(complete);
    AGG().Prioridad = 3;
    EXPECT_EQ(reminders.addNumbered(), 0);
  };
  Rung due;
  EXPECT_EQ(rt::beginTransaction(), 0);
  for (int n = 1; n <= kDueReminders; ++n) {
    const std::string subject = "Aviso " + std::to_string(n);
    add(subject, kAlarmDay - n % 4, rt::makeTime(7 + n % 3, n), n % 2 == 0 ? 3 : 0, 1, 0);
    due[subject] = 1;
    add("Manana " + std::to_string(n), kAlarmDay + 1, rt::makeTime(8, n), 0, 1, 0);
  }
  add("Luego", kAlarmDay, rt::makeTime(11, 0), 3, 1, 0);
  add("Hecha", kAlarmDay - 1, rt::makeTime(8, 0), 3, 1, 1);
  add("Sin alarma", kAlarmDay - 1, rt::makeTime(8, 0), 0, 0, 0);
  add("De otro", kAlarmDay - 1, rt::makeTime(8, 0), 5, 1, 0);
  EXPECT_EQ(rt::commitTransaction(), 0);
  return due;
}

// The alarm checks of the program's frame, run by the ticks of its timer,
// the user 3 logged in and the clock at the checks' moment. Each alarm form
// that opens is noted by its subject and cancelled, as by a user who leaves
// the reminder for later (it rings again at the next check). beforeCheck
// runs on the frame's thread as each check begins, onRing as each form
// opens.
class AlarmChecks {
 public:
  AlarmChecks()
      : frame_([this](rt::WindowDriver& w) {
          ++rung_[rt::fromQString(w.control<QLineEdit>("?AGG:ASUNTO")->text())];
          if (onRing) onRing();
          click(w, "?CANCEL");
        }) {
    frame_.beforeCheck = [this] {
      if (beforeCheck) beforeCheck();
    };
    // Logged in once the frame has read its settings.
    GLO::Cod_Usuario_Logueado = 3;
    GLO::AgendaOcupada = 0;
    rt::setFixedClock(kAlarmDay, kAlarmTime);
    previousSound_ = rt::setWarningSound([] {});
  }
  ~AlarmChecks() {
    rt::setWarningSound(std::move(previousSound_));
    rt::clearFixedClock();
    GLO::Cod_Usuario_Logueado = 0;
  }
  AlarmChecks(const AlarmChecks&) = delete;
  AlarmChecks& operator=(const AlarmChecks&) = delete;

  // One check: the subjects it rang.
  Rung tick() {
    rung_.clear();
    EXPECT_TRUE(frame_.tick());
    return rung_;
  }

  std::function<void()> beforeCheck, onRing;

 private:
  Rung rung_;
  organiser::testing::TickingFrame frame_;
  rt::WarningSound previousSound_;
};

// The alarm check beside saves into the reminders' file: a save held as the
// check begins and as each alarm rings, waited out; a process committing in
// a loop. Every due reminder rings once at every check, no other rings, and
// nothing is asked.
TEST_F(ReadersBesideAWriter, TheAlarmCheckRingsEveryDueReminderOnceBesideSaves) {
  const Rung everyDueOnce = addAlarmReminders();
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "a process committing in a loop" : "saves held as the check reads");
    std::optional<CommittingProcess> writer;
    if (loop) {
      writer.emplace(folder_, remindersFile(), savedRecord(remindersFile()));
      ASSERT_TRUE(writer->started());
    }
    SavingWorkstation other(remindersFile());
    {
      AlarmChecks frame;
      Answering messages;
      if (!loop) {
        frame.beforeCheck = frame.onRing = [&other] { ASSERT_TRUE(other.hold()) << other.error(); };
      }
      for (int tick = 1; tick <= 2; ++tick) {
        EXPECT_EQ(frame.tick(), everyDueOnce) << "check " << tick;
      }
      EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
    }
    other.release();
    if (writer) {
      EXPECT_EQ(writer->stop(), 0);
    } else {
      EXPECT_GE(other.holds(), 2 * kDueReminders) << "the saves met the check's reads";
    }
  }
}

// A reminder opened to be changed, as its list opens it (the reminder read
// and current), while another workstation holds the reminders' file with a
// save: the form reads the reminder as stored, the save waited out, and
// opens with it without a word.
TEST_F(ReadersBesideAWriter, AReminderOpenedToBeChangedWaitsASaveOut) {
  addAlarmReminders();
  core::BuildArchivoLog();  // the form notes its opening in the activity log
  SavingWorkstation other(remindersFile());
  Answering messages;
  rt::testing::WindowScript form;
  std::string shown;
  form.on("Actualizando un registro de Agenda", [&](rt::WindowDriver& w) {
    shown = rt::fromQString(w.control<QLineEdit>("?AGG:ASUNTO")->text());
    click(w, "?CANCEL");
  });
  ASSERT_TRUE(runOnThread([&] {
    core::TableAccess& reminders = core::access(core::AgendaRecordatoria::def());
    reminders.open();
    core::AGG().CodigoInterno = 1;
    ASSERT_EQ(core::AgendaRecordatoria::table().fetch(core::AgendaRecordatoria::AGG00),
              rt::Fetch::Found);
    ASSERT_TRUE(other.hold()) << other.error();
    rt::ThreadRequest() = core::request::Change;
    organiser::FormularioAgenda();
    reminders.close();
  }));
  EXPECT_EQ(form.pending(), 0) << "the form never opened";
  EXPECT_EQ(shown, "Aviso 1");
  EXPECT_EQ(other.holds(), 1);
  EXPECT_EQ(messages.asked().size(), 0u) << messages.all();
  fs::remove(rt::resolvePath(GLO::ArchivoLog));
}

// Another workstation holds the reminders' file past the lock-recovery time,
// from the start of the check or from its first alarm: the check asks
// "Archivos de datos bloqueados" once. Reintentar, the file free by then:
// every due reminder rings, once. Cancelar: the check stops there (having
// rung what it rang before the hold), and the next one, the file free, rings
// every due reminder once.
TEST_F(ReadersBesideAWriter, AHoldOfTheRemindersFileAsksOnceAndItsAlarmsRingOnceFree) {
  const Rung everyDueOnce = addAlarmReminders();
  const struct Case {
    const char* what;
    bool fromFirstRing;
    int answer;
    std::size_t rungByTheHeldCheck;
  } cases[] = {
      {"held as the check begins, Reintentar", false, static_cast<int>(rt::button::Retry),
       everyDueOnce.size()},
      {"held as the check begins, Cancelar", false, static_cast<int>(rt::button::Cancel), 0},
      {"held from the first alarm, Reintentar", true, static_cast<int>(rt::button::Retry),
       everyDueOnce.size()},
      {"held from the first alarm, Cancelar", true, static_cast<int>(rt::button::Cancel), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavingWorkstation other(remindersFile(), true);
    AlarmChecks frame;
    Answering messages([&](const rt::MessageRequest& m) {
      if (m.caption.cp1252() != kHeldCaption) return 0;
      if (c.answer == static_cast<int>(rt::button::Retry)) other.release();
      return c.answer;
    });
    bool held = false;
    (c.fromFirstRing ? frame.onRing : frame.beforeCheck) = [&] {
      if (!std::exchange(held, true)) {
        ASSERT_TRUE(other.hold()) << other.error();
      }
    };
    const Rung rung = frame.tick();
    EXPECT_EQ(rung.size(), c.rungByTheHeldCheck);
    for (const auto& [subject, times] : rung) {
      EXPECT_EQ(times, 1) << subject;
    }
    EXPECT_EQ(messages.count(kHeldCaption), 1) << messages.all();
    EXPECT_EQ(messages.asked().size(), 1u) << messages.all();
    other.release();
    EXPECT_EQ(frame.tick(), everyDueOnce) << "the next check";
  }
}

}  // namespace

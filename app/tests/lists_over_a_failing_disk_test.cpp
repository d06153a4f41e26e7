// The windows that list records, each over a disk that cannot read the page
// of its table in the middle of the records it shows (a user-space file
// system that fails the reads of that page, as a failing disk does): every
// list a person opens from the frame's menus, a catalogue opened as a
// lookup, a patient's Historia Clínica, the planner's day and its
// physicians, and the names the consultation list's combo offers. Each says
// that the disk could not read the data file, naming it, and never takes
// the rows it read for the whole list: once the disk reads again, it reads
// on past them to the records after. A text typed into a list's locator, or
// a code typed into a lookup, whose record lies on such a page is said the
// same way: the list keeps its rows, and the code is not taken for one
// without a record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/all_procedures.h"
#include "app/tests/failing_disk_practice.h"
#include "core/frame/activity_log.h"
#include "core/shapes/list_window.h"
#include "core/shapes/record_form.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_access.h"
#include "core/tables/table_managers.h"
#include "core/testing/probed_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/window_hooks.h"
#include "practice/consultation_list.h"
#include "practice/name_chooser.h"
#include "practice/patient_form.h"
#include "practice/planner_day.h"
#include "practice/planner_window.h"

namespace {

using rt::testing::runOnThread;

// Records of each table: fewer than a list's first page, so that the list
// reads them all as it opens, and each long enough that they fill several
// pages of the file.
constexpr int kRecords = 90;
constexpr std::uint16_t kPhysician = 1;
constexpr std::uint16_t kPatient = 1;

// The `number`th record's text for a field of `size` characters: the number
// first (the lists' orders follow the records' own), then letters to the
// field's length, at most 200.
std::string filled(int number, std::size_t size) {
  char start[16];
  std::snprintf(start, sizeof start, "Registro %03d ", number);
  std::string text = start;
  const std::size_t length = std::min<std::size_t>(size, 200);
  while (text.size() < length) text += static_cast<char>('a' + (text.size() + number) % 26);
  text.resize(length);
  return text;
}

// A memo long enough to fill a good part of a page.
std::string notes(int number) { return filled(number, 300); }

// Adds kRecords records to the table, each filled by `fill` from a cleared
// buffer.
void addRecords(const rt::TableDef& def, const std::function<void(int)>& fill) {
  rt::Table& t = rt::table(def);
  for (int i = 1; i <= kRecords; ++i) {
    t.clear();
    fill(i);
    ASSERT_EQ(t.add(), 0) << def.label << " " << i;
  }
}

// The stretch of a data file that holds one page of a table's records, and
// how many of its records lie on the pages before it.
struct Page {
  std::string file;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int64_t recordsBefore = 0;
};

// The middle one of the table's pages of records, in the order of their
// positions (read through the program's connection, which knows the sealed
// files' keys).
Page middlePageOf(const rt::TableDef& def) {
  rt::sql::Connection& connection = rt::sql::Connection::get();
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(connection.db(),
                               "SELECT pgoffset, pgsize, ncell FROM dbstat(?1) WHERE name = ?2 "
                               "AND pagetype = 'leaf' ORDER BY path",
                               -1, &s, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(connection.db());
  const std::string schema = connection.schemaOf(*def.file);
  sqlite3_bind_text(s, 1, schema.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, def.storageName.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Page> pages;
  std::int64_t records = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    pages.push_back(
        {def.file->fileName, sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), records});
    records += sqlite3_column_int64(s, 2);
  }
  sqlite3_finalize(s);
  EXPECT_FALSE(pages.empty()) << def.label;
  return pages.empty() ? Page{} : pages[pages.size() / 2];
}

// The number in `field` of the table's record at `rank` in the order of
// their positions.
std::int64_t numberAt(const rt::TableDef& def, std::string_view field, std::int64_t rank) {
  rt::sql::Connection& connection = rt::sql::Connection::get();
  sqlite3_stmt* s = nullptr;
  const std::string sql = "SELECT " + def.fields.at(def.fieldIndex(field)).column + " FROM " +
                          connection.qualifiedName(def) + " ORDER BY _id LIMIT 1 OFFSET " +
                          std::to_string(rank);
  EXPECT_EQ(sqlite3_prepare_v2(connection.db(), sql.c_str(), -1, &s, nullptr), SQLITE_OK)
      << sqlite3_errmsg(connection.db());
  const std::int64_t number = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_finalize(s);
  return number;
}

// Runs `act` in the first window that opens from now on, inside its loop,
// right after it opened.
class InTheFirstWindow {
 public:
  explicit InTheFirstWindow(std::function<void(rt::WindowDriver&)> act) : act_(std::move(act)) {
    previous_ = rt::setOpenObserver([this](rt::WindowDriver& w) {
      if (opened_) return;
      opened_ = true;
      act_(w);
    });
  }
  ~InTheFirstWindow() { rt::setOpenObserver(previous_); }
  InTheFirstWindow(const InTheFirstWindow&) = delete;
  InTheFirstWindow& operator=(const InTheFirstWindow&) = delete;
  bool opened() const { return opened_; }

 private:
  std::function<void(rt::WindowDriver&)> act_;
  rt::OpenObserver previous_;
  bool opened_ = false;
};

// The messages asked, as a failure shows them.
std::string all(const rt::testing::ScriptedMessages& messages) {
  std::string text;
  for (const rt::MessageRequest& m : messages.asked())
    text += "[" + m.caption.cp1252() + "] " + m.text.cp1252() + "\n";
  return text;
}

// The records a window showed: those it read over the failing disk, and all
// it read once the disk read again (-1: it reads them only as it opens).
struct Shown {
  int read = -1;
  int readOn = -1;
};

class ListsOverAFailingDisk : public app::testing::FailingDiskPractice {
 protected:
  ListsOverAFailingDisk() : FailingDiskPractice("failing-lists") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ReportPractice::SetUp());
    app::registerAllProcedures();
    core::BuildArchivoLog();  // the forms note their opening in the activity log
    GLO::ThreadTurnos = 0;
    ASSERT_EQ(rt::beginTransaction(), 0);
    ASSERT_NO_FATAL_FAILURE(fillTheTables());
    ASSERT_EQ(rt::commitTransaction(), 0);
    // The practice again, through the failing disk.
    ASSERT_NO_FATAL_FAILURE(reopenThroughAFailingDisk("failing-lists-mounted"));
  }
  void TearDown() override {
    FailingDiskPractice::TearDown();
    GLO::ThreadTurnos = 0;
  }

  // Every table a window of the cases lists: kRecords records each, shown by
  // their lists (active, of today, of the patient and the physician).
  static void fillTheTables() {
    const rt::Date today = rt::today();
    addRecords(core::Especialidades::def(), [](int i) {
      core::ESP().Cod_Especialidad = static_cast<std::uint16_t>(i);
      core::ESP().Descripcion = filled(i, 40);
      core::Especialidades::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Coberturas_Medicas::def(), [](int i) {
      core::COB().Cod_Cobertura = static_cast<std::uint16_t>(i);
      core::COB().Descripcion = filled(i, 90);
      core::Coberturas_Medicas::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::TiposConsultas::def(), [](int i) {
      core::TIC().Cod_TipoConsulta = static_cast<std::uint16_t>(i + 100);
      core::TIC().Descripcion = filled(i, 50);
    });
    addRecords(core::Ocupaciones::def(), [](int i) {
      core::OCU().Cod_Ocupacion = static_cast<std::uint16_t>(i);
      core::OCU().Descripcion = filled(i, 60);
      core::Ocupaciones::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Feriados::def(), [today](int i) {
      core::FER().Cod_Feriado = static_cast<std::uint16_t>(i);
      core::FER().Fecha = today + 1000 + i;  // no holiday on the planner's day
      core::FER().Descripcion = filled(i, 80);
    });
    addRecords(core::Provincias::def(), [](int i) {
      core::PRV().Cod_Provincia = static_cast<std::int16_t>(i);
      core::PRV().Provincia = filled(i, 30);
    });
    addRecords(core::Localidades::def(), [](int i) {
      core::LOC().Cod_Postal = static_cast<std::uint32_t>(i);
      core::LOC().NombreLocalidad = filled(i, 50);
    });
    addRecords(core::Macros::def(), [](int i) {
      core::MAC().Cod_Macro = static_cast<std::uint16_t>(i + 100);
      core::MAC().Descripcion = filled(i, 80);
      core::MAC().Identificador = "M" + std::to_string(i);
      core::MAC().Valor = filled(i, 255);
    });
    addRecords(core::NotasMacros::def(), [](int i) {
      core::NMA().Cod_NotaMacro = static_cast<std::uint16_t>(i);
      core::NMA().Descripcion = filled(i, 120);
      core::NMA().Texto = notes(i);
    });
    addRecords(core::Usuarios::def(), [](int i) {
      core::USU().Cod_Usuario = static_cast<std::uint16_t>(i);
      core::USU().Nombre_Usuario = filled(i, 60);
      core::USU().Login_Usuario = "usuario" + std::to_string(i);
      core::Usuarios::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Pacientes::def(), [](int i) {
      core::PAC().Cod_Paciente = static_cast<std::uint16_t>(i);
      core::PAC().Nombre = filled(i, 90);
      core::PAC().Direccion = filled(i, 90);
      core::Pacientes::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Consultas::def(), [today](int i) {
      core::CON().Cod_Consulta = static_cast<std::uint32_t>(i);
      core::CON().Cod_Paciente = kPatient;
      core::CON().Fecha = today;
      core::CON().Motivo = filled(i, 120);
      core::Consultas::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Medicos::def(), [](int i) {
      core::MDC().Cod_Medico = static_cast<std::uint16_t>(i);
      core::MDC().Nombre = filled(i, 80);
      core::MDC().Domicilio = filled(i, 80);
      core::Medicos::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Turnos::def(), [today](int i) {
      core::TUR().Cod_Turno = static_cast<std::uint32_t>(i);
      core::TUR().Cod_Medico = kPhysician;
      core::TUR().Fecha = today;
      core::TUR().Hora = rt::makeTime(8, 0) + i * 6000;  // a minute apart
      core::TUR().Nro_Absoluto = static_cast<std::uint32_t>(i);
      core::TUR().Tipo = "STU";
      core::TUR().Nombre = filled(i, 90);
      core::TUR().Motivo = filled(i, 80);
    });
    core::Planilla::table().clear();
    core::PLA().CodPlanilla = 1;
    core::PLA().Cod_Medico = kPhysician;
    core::PLA().FecVigenciaDesde = today - 100;
    core::PLA().FecVigenciaHasta = today + 100;
    core::PLA().DurConsulta = 20 * 6000;
    ASSERT_EQ(core::Planilla::table().add(), 0);
    core::PlanillaHorarios::table().clear();
    core::PLH().CodPlanilla = 1;
    core::PLH().DiaSemanaNro = static_cast<std::uint16_t>(today % 7 + 1);
    core::PLH().HrEntrada1 = rt::makeTime(8, 0);
    core::PLH().HrSalida1 = rt::makeTime(12, 0);
    ASSERT_EQ(core::PlanillaHorarios::table().add(), 0);
    addRecords(core::Agenda::def(), [](int i) {
      core::AGE().Cod_Agenda = static_cast<std::uint16_t>(i);
      core::AGE().Nombre = filled(i, 40);
      core::AGE().Domicilio = filled(i, 40);
      core::AGE().NombreContacto = filled(i, 60);
      core::Agenda::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::AgendaRecordatoria::def(), [today](int i) {
      core::AGG().CodigoInterno = static_cast<std::uint16_t>(i);
      core::AGG().Asunto = filled(i, 60);
      core::AGG().Fecha = today + 1;
      core::AGG().Hora = rt::makeTime(8, 0) + i * 6000;
      core::AgendaRecordatoria::table().buffer().memo(0) = notes(i);
    });
    addRecords(core::Temas::def(), [today](int i) {
      core::TEM().NroInternoTema = static_cast<std::uint32_t>(i);
      core::TEM().Fecha = today;
      core::TEM().Hora = rt::makeTime(8, 0) + i * 6000;
      core::TEM().Asunto = filled(i, 120);
      core::Temas::table().buffer().memo(0) = notes(i);
    });
  }

  // From now on the disk cannot read the middle page of the table's records;
  // what SQLite kept of the files in memory is dropped, so that the next
  // read of the page meets the disk.
  void spoilTheMiddleOf(const rt::TableDef& def) {
    const Page page = middlePageOf(def);
    spoilt_ = page.file;
    if (sqlite3* db = rt::sql::Connection::get().db()) {
      rt::sql::Connection::get().resetCursors();
      sqlite3_db_release_memory(db);
    }
    disk_->spoil(page.file, page.offset, page.size);
  }

  // Runtime text, as the messages hold it.
  std::string unreadableText() const {
    return "No se pudo leer el archivo de datos " + spoilt_ +
           ": el disco no pudo leer una parte de él."_cp;
  }
  // The messages that said the spoilt file could not be read.
  int toldUnreadable(const rt::testing::ScriptedMessages& messages) const {
    int told = 0;
    for (const rt::MessageRequest& m : messages.asked())
      told += m.text.cp1252().find(unreadableText()) != std::string::npos;
    return told;
  }

  // A list's rows: read as the list opened and on as the person scrolls to
  // its end until something is said, then on again once the disk reads.
  Shown rowsOf(core::ListBrowser& list, const rt::testing::ScriptedMessages& messages) {
    Shown shown;
    while (messages.asked().empty() && list.NextPage()) {
    }
    shown.read = list.RecordsInView();
    disk_->mend();
    while (list.NextPage()) {
    }
    shown.readOn = list.RecordsInView();
    return shown;
  }

  std::string spoilt_;
};

// A window of the cases, opened on a thread of its own over the failing
// disk: `open` opens it there, `look` reads what it shows once it is open,
// mends the disk meanwhile and closes it.
struct Case {
  const char* what;
  const rt::TableDef& (*table)();
  std::function<void()> open;
  std::function<Shown(rt::WindowDriver&)> look;
};

// Runs the patient form to change the patient kPatient.
void changeThePatient(practice::PatientForm& form) {
  core::TableAccess& patients = core::access(core::Pacientes::def());
  ASSERT_EQ(patients.open(), core::level::Benign);
  core::Pacientes::table().clear();
  core::PAC().Cod_Paciente = kPatient;
  EXPECT_EQ(core::Pacientes::table().fetch(core::Pacientes::PAS_001), rt::Fetch::Found);
  rt::ThreadRequest() = core::request::Change;
  form.Run();
  patients.close();
}

// A list window that the frame's menus open by its procedure's name
// (`request` as a lookup opens it).
std::function<void()> procedure(const char* name, int request = 0) {
  return [name, request] {
    rt::ThreadRequest() = static_cast<std::uint8_t>(request);
    rt::callProcedure(name);
  };
}

TEST_F(ListsOverAFailingDisk, EachListSaysTheDiskCouldNotReadAndReadsOnOnceItCan) {
  // The messages of the case that runs.
  rt::testing::ScriptedMessages* messages = nullptr;
  const auto inAList = [&](rt::WindowDriver& w) {
    auto* window = dynamic_cast<core::ListWindow*>(&w);
    Shown shown;
    EXPECT_NE(window, nullptr);
    if (window != nullptr) shown = rowsOf(window->browser(), *messages);
    w.post(rt::event::CloseWindow);
    return shown;
  };
  const Case cases[] = {
      {"Especialidades", core::Especialidades::def, procedure("ExaminarEspecialidades"), inAList},
      {"Coberturas", core::Coberturas_Medicas::def, procedure("ExaminarCoberturas"), inAList},
      {"Tipos de consulta", core::TiposConsultas::def, procedure("ExaminarTiposConsulta"), inAList},
      {"Ocupaciones", core::Ocupaciones::def, procedure("ExaminarOcupaciones"), inAList},
      {"Feriados", core::Feriados::def, procedure("ExaminarFeriados"), inAList},
      {"Provincias", core::Provincias::def, procedure("ExaminarProvincia"), inAList},
      {"Localidades", core::Localidades::def, procedure("ExaminarLocalidades"), inAList},
      {"Macros", core::Macros::def, procedure("ExaminarMacros"), inAList},
      {"Notas con macros", core::NotasMacros::def, procedure("ExaminarNotasConMacros"), inAList},
      {"Usuarios", core::Usuarios::def, procedure("ExaminarUsuarios"), inAList},
      {"Pacientes", core::Pacientes::def, procedure("ExaminarPacientes"), inAList},
      {"Consultas", core::Consultas::def, procedure("ExaminarConsultas"), inAList},
      {"Médicos", core::Medicos::def, procedure("ExaminarMedicos"), inAList},
      {"Agenda de direcciones", core::Agenda::def, procedure("ExaminarAgendaDirecciones"), inAList},
      {"Recordatorio", core::AgendaRecordatoria::def, procedure("ExaminarAgenda"), inAList},
      {"Temas", core::Temas::def, procedure("ExaminarTemas"), inAList},
      {"Coberturas as a lookup", core::Coberturas_Medicas::def,
       procedure("ExaminarCoberturas", core::request::Select), inAList},
      {"Historia Clínica", core::Consultas::def,
       [] {
         practice::PatientForm form;
         changeThePatient(form);
       },
       [&](rt::WindowDriver& w) {
         auto& form = dynamic_cast<practice::PatientForm&>(w);
         const Shown shown = rowsOf(*form.history(), *messages);
         w.post(rt::event::Accepted, w.control("?CANCEL"));
         return shown;
       }},
      {"the planner's day", core::Turnos::def, procedure("ExaminarTurnos"),
       [&](rt::WindowDriver& w) {
         auto& planner = dynamic_cast<practice::PlannerWindow&>(w);
         const auto booked = [] {
           int rows = 0;
           for (const practice::DayRow& row : practice::QTU()) rows += row.COD_TURNO != 0;
           return rows;
         };
         Shown shown;
         planner.choose(kPhysician, rt::today());
         shown.read = booked();
         disk_->mend();
         planner.choose(kPhysician, rt::today());
         shown.readOn = booked();
         w.post(rt::event::CloseWindow);
         return shown;
       }},
      {"the planner's physicians", core::Medicos::def, procedure("ExaminarTurnos"),
       [&](rt::WindowDriver& w) {
         Shown shown;
         shown.read = w.control<QComboBox>("?LOC:NOMBREMEDICO")->count();
         w.post(rt::event::CloseWindow);
         return shown;
       }},
      {"the names of the consultation list's patients", core::Pacientes::def,
       procedure("ExaminarConsultas"),
       [&](rt::WindowDriver& w) {
         practice::NameChooser& names = dynamic_cast<practice::ConsultationList&>(w).patients();
         Shown shown;
         shown.read = names.loaded();
         disk_->mend();
         names.load();
         shown.readOn = names.loaded();
         w.post(rt::event::CloseWindow);
         return shown;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::testing::ScriptedMessages told;
    messages = &told;
    spoilTheMiddleOf(c.table());
    Shown shown;
    InTheFirstWindow inIt([&](rt::WindowDriver& w) { shown = c.look(w); });
    ASSERT_TRUE(runOnThread(c.open, std::chrono::seconds(60)));
    disk_->mend();
    EXPECT_TRUE(inIt.opened());
    EXPECT_EQ(toldUnreadable(told), 1) << all(told);
    EXPECT_EQ(told.asked().size(), 1u) << all(told);
    EXPECT_LT(shown.read, kRecords) << "the page the disk could not read was never met";
    if (shown.readOn >= 0) {
      EXPECT_EQ(shown.readOn, kRecords) << "read " << shown.read;
    }
  }
}

// The consultation list left open over the failing disk, the events by which
// a list asks for more rows by itself all handled meanwhile: what it could
// not read is said once, not again each time it would ask. Scrolled to its
// end once the disk reads again, it reads on past that page; so do the
// names of its patients' combo, scrolled to the end of its drop list.
TEST_F(ListsOverAFailingDisk, AListSaysItOnceAndReadsOnWhenScrolledToItsEnd) {
  struct Scrolled {
    const char* what;
    const rt::TableDef& (*table)();
    std::function<QAbstractItemView*(practice::ConsultationList&)> view;
    std::function<int(practice::ConsultationList&)> rows;
  };
  const Scrolled cases[] = {
      {"its rows", core::Consultas::def,
       [](practice::ConsultationList& l) -> QAbstractItemView* { return l.browser().list(); },
       [](practice::ConsultationList& l) { return l.browser().RecordsInView(); }},
      {"its patients' names", core::Pacientes::def,
       [](practice::ConsultationList& l) {
         auto* names = l.window()->findChild<QComboBox*>("?PAC:Nombre");
         names->setEnabled(true);
         names->showPopup();
         return names->view();
       },
       [](practice::ConsultationList& l) { return l.patients().loaded(); }},
  };
  for (const Scrolled& c : cases) {
    SCOPED_TRACE(c.what);
    rt::testing::ScriptedMessages told;
    spoilTheMiddleOf(c.table());
    practice::ConsultationList* list = nullptr;
    InTheFirstWindow inIt(
        [&](rt::WindowDriver& w) { list = dynamic_cast<practice::ConsultationList*>(&w); });
    const auto ended = std::make_shared<bool>(false);
    rt::start([ended] {
      practice::ExaminarConsultas();
      *ended = true;
    });
    ASSERT_TRUE(rt::testing::waitUntil([&] { return list != nullptr; }, "the list to open"));
    rt::testing::waitIdle();
    EXPECT_EQ(toldUnreadable(told), 1) << all(told);
    EXPECT_LT(c.rows(*list), kRecords) << "the page the disk could not read was never met";
    disk_->mend();
    QScrollBar* bar = c.view(*list)->verticalScrollBar();
    rt::testing::waitIdle();
    EXPECT_GT(bar->maximum(), 0) << "nothing to scroll";
    bar->setValue(bar->maximum());
    rt::testing::waitIdle();
    EXPECT_EQ(c.rows(*list), kRecords);
    EXPECT_EQ(told.asked().size(), 1u) << all(told);
    list->post(rt::event::CloseWindow);
    ASSERT_TRUE(rt::testing::waitUntil([&] { return *ended; }, "the list to close"));
  }
}

// A text typed into a list's locator whose record lies on the page the disk
// cannot read: said, and the list keeps the rows it shows, never moving to
// its last record as for a text past every record.
TEST_F(ListsOverAFailingDisk, ALocatedTextOnThatPageIsSaidAndTheRowsStay) {
  const rt::TableDef& specialities = core::Especialidades::def();
  const std::int64_t onThePage =
      numberAt(specialities, "Cod_Especialidad", middlePageOf(specialities).recordsBefore);
  rt::testing::ScriptedMessages told;
  spoilTheMiddleOf(specialities);
  struct Rows {
    int count = -1;
    std::int64_t selected = 0;
    bool operator==(const Rows&) const = default;
  };
  const auto shownRows = [](core::ListBrowser& list) {
    const core::ListRow* row = list.selectedRow();
    return Rows{list.RecordsInView(), row != nullptr ? row->position : 0};
  };
  Rows opened, located;
  std::size_t toldAsItOpened = 0;
  InTheFirstWindow inIt([&](rt::WindowDriver& w) {
    core::ListBrowser& list = dynamic_cast<core::ListWindow&>(w).browser();
    toldAsItOpened = told.asked().size();
    opened = shownRows(list);
    list.LocateTo(filled(static_cast<int>(onThePage), 12));
    located = shownRows(list);
    w.post(rt::event::CloseWindow);
  });
  ASSERT_TRUE(runOnThread(procedure("ExaminarEspecialidades"), std::chrono::seconds(60)));
  EXPECT_EQ(toldAsItOpened, 1u) << all(told);
  EXPECT_EQ(toldUnreadable(told), 2) << all(told);
  EXPECT_EQ(told.asked().size(), 2u) << all(told);
  EXPECT_TRUE(located == opened) << opened.count << " rows, " << located.count << " located";
}

// A coverage's code typed into the patient form, its record on the page the
// disk cannot read: said, the list to choose from not opened (as for a code
// without a record), the code left as typed.
TEST_F(ListsOverAFailingDisk, ACodeTypedIntoALookupIsNotTakenForOneWithoutARecord) {
  // The code of the first coverage on the page.
  const rt::TableDef& coverages = core::Coberturas_Medicas::def();
  const std::int64_t code =
      numberAt(coverages, "Cod_Cobertura", middlePageOf(coverages).recordsBefore);
  ASSERT_GT(code, 0);
  int listsOpened = 0;
  rt::registerProcedure("ExaminarCoberturas", [&](const rt::ProcedureArgs&) {
    ++listsOpened;
    return rt::kCancelled;
  });
  // The message said, then the question of the changed form closed: No.
  rt::testing::ScriptedMessages told({rt::button::Ok, rt::button::No});
  spoilTheMiddleOf(core::Coberturas_Medicas::def());
  ASSERT_TRUE(runOnThread(
      [&] {
        core::testing::Probed<practice::PatientForm> form;
        form.probe([&](practice::PatientForm& f) {
          auto* entry = f.control<QLineEdit>("?PAC:COD_COBERTURA");
          entry->setText(QString::number(code));
          f.post(rt::event::Accepted, entry);
        });
        form.probe([&](practice::PatientForm& f) {
          EXPECT_EQ(f.control<QLineEdit>("?PAC:COD_COBERTURA")->text().trimmed(),
                    QString::number(code));
          f.post(rt::event::Accepted, f.control("?CANCEL"));
        });
        changeThePatient(form);
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(listsOpened, 0);
  EXPECT_EQ(toldUnreadable(told), 1) << all(told);
}

}  // namespace

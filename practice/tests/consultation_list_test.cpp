// The consultation list: today's consultations at opening, the three
// filters and the controls they enable, the calendar closed without a pick,
// the filter the listing receives, a consultation whose patient is gone, the
// coloured type, the search on Ctrl+F and the export's hand-over.
#include "practice/consultation_list.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/export_handover.h"
#include "core/shapes/record_form.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "core/testing/practice_folder.h"
#include "core/testing/probed_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/fixed_clock.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/name_chooser.h"

namespace practice {
namespace {

using core::testing::Probed;
using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;

const rt::Date kToday = rt::makeDate(12, 10, 2026);
// The fixed day every test runs on. SetUp pins the clock to it, so the list's opening range of one
// day picks out exactly the three consultations dated kToday.
constexpr std::int32_t kRed = 0x0000FF;  // blue-green-red

// Each test starts from a fresh practice with every table open and the clock pinned to kToday. The
// listing procedure only records its calls. The seed is one coverage (4), one consultation type
// (2), two physicians (3 and 5), three patients (7, 8, 9) and five consultations.
class ConsultationListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE stops SetUp right here if the practice could not be opened, before
    // any table is cleared or added to.
    ASSERT_NO_FATAL_FAILURE(core::testing::openFreshPractice("consultation-list", folder_,
                                                             core::testing::Tables::AllOpen));
    core::registerTableManagers();
    core::installThreadRoutines();
    // 10:00 on kToday becomes the list's "today". The clock lives in the optional for the whole
    // test, so every read of the date during the run sees the same day.
    clock_.emplace(kToday, rt::makeTime(10, 0));
    // Pressing Imprimir then writes no report. It only appends its arguments and reports
    // completion. TheListingReceivesTheListsFilter reads the filter from argument 0 and the sort
    // order from argument 1.
    rt::registerProcedure("ReporteConsultas", [this](const rt::ProcedureArgs& args) {
      listings_.push_back(args);
      return rt::kCompleted;
    });

    // Every add here first clears the table's record buffer, so no field of the previous record
    // leaks into the next one. An add returning 0 is taken as success.
    core::Coberturas_Medicas::table().clear();
    core::COB().Cod_Cobertura = 4;
    core::COB().Descripcion = "OSDE 210";
    ASSERT_EQ(core::Coberturas_Medicas::table().add(), 0);
    core::TiposConsultas::table().clear();
    core::TIC().Cod_TipoConsulta = 2;
    core::TIC().Descripcion = "Urgencia";
    core::TIC().Color = kRed;
    ASSERT_EQ(core::TiposConsultas::table().add(), 0);
    // One buffer is reused for both physicians. "Dr. Pereyra" sorts before "Dra. Alvarez", so in
    // the physician combo Alvarez is item 1, which TheBoxesNarrowTheListAndEnableTheirControls
    // chooses.
    for (auto [code, name] : {std::pair{3, "Dr. Pereyra"}, std::pair{5, "Dra. Alvarez"}}) {
      core::Medicos::table().clear();
      core::MDC().Cod_Medico = static_cast<std::uint16_t>(code);
      core::MDC().Nombre = name;
      ASSERT_EQ(core::Medicos::table().add(), 0);
    }
    // By name the patients sort as Gomez, Lopez, Zapata. The combo tests rely on that order: Gomez
    // is item 0 and Lopez, code 7, is item 1.
    addPatient(7, "Lopez, Ana");
    addPatient(8, "Gomez, Luis");
    addPatient(9, "Zapata, Eva");
    // Today: three consultations (one of a patient since deleted); before
    // and after: one each.
    addVisit(7, kToday, "Control", 3);
    addVisit(8, kToday, "Dolor de cabeza", 5);
    // Patient 99 is never added, so this consultation has no patient to join. It must still be
    // listed, with its patient and coverage cells blank.
    addVisit(99, kToday, "Sin paciente", 3);
    // kToday - 10 and kToday + 2 lie outside the opening one-day range. These two visits appear
    // only once "Todas las Citas" is ticked. Gripe then comes first and Turno futuro last, because
    // the list runs in date order.
    addVisit(7, kToday - 10, "Gripe", 5);
    addVisit(9, kToday + 2, "Turno futuro", 3);
  }
  // The listing procedure and the export window procedure are both unregistered here. Tables are
  // closed before the database itself.
  void TearDown() override {
    for (const char* p : {"ReporteConsultas", core::kExportWindow}) rt::unregisterProcedure(p);
    core::closeAllTables();
    rt::closeDatabase();
  }

  // The phone and card are derived from the code. Patient 7 gets "4555-1007" and "C-7", and "C-7"
  // is the card the list and the export show for Lopez.
  static void addPatient(int code, const char* name) {
    core::Pacientes::table().clear();
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(code);
    core::PAC().Nombre = name;
    core::PAC().Telefono = "4555-" + std::to_string(1000 + code);
    core::PAC().Cod_Cobertura = 4;
    core::PAC().NroCarnetObraSocial = "C-" + std::to_string(code);
    ASSERT_EQ(core::Pacientes::table().add(), 0);
  }
  // Every visit is of type 2, "Urgencia", so every row carries the red colour. No Cod_Consulta is
  // set; the record is stored through addNumbered instead of add.
  static void addVisit(int patient, rt::Date day, const char* reason, int physician) {
    core::Consultas::table().clear();
    core::CON().Cod_Paciente = static_cast<std::uint16_t>(patient);
    core::CON().Cod_Medico = static_cast<std::uint16_t>(physician);
    core::CON().Fecha = day;
    core::CON().Motivo = reason;
    core::CON().Cod_TipoConsulta = 2;
    ASSERT_EQ(core::Consultas::table().addNumbered(), 0);
  }

  // Runs on the window thread. Each step is queued as a probe and runs in turn while the list's
  // loop is going. Every caller ends with a step that clicks ?CLOSE, so that Run returns.
  void runList(const std::vector<std::function<void(ConsultationList&)>>& steps) {
    EXPECT_TRUE(runOnThread([&] {
      Probed<ConsultationList> list;
      for (const auto& step : steps) list.probe(step);
      list.Run();
    }));
  }

  // The practice folder that openFreshPractice fills in.
  std::filesystem::path folder_;
  // An optional, so that the clock is only built in SetUp, after the practice is open.
  std::optional<rt::testing::FixedClock> clock_;
  // One entry per call of the listing procedure, in call order.
  std::vector<rt::ProcedureArgs> listings_;
};

// The reasons the list shows, top to bottom.
std::vector<std::string> reasons(ConsultationList& l) {
  // Reads column 4, the reason, of every row in the view's model. The result follows the list's
  // current filter and order.
  std::vector<std::string> shown;
  QAbstractItemModel* m = l.browser().list()->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    shown.push_back(rt::fromQString(m->data(m->index(r, 4)).toString()));
  }
  return shown;
}

using Reasons = std::vector<std::string>;

// Saves the window into $VARNETA_KEEP_REPORT_SHOTS, when set, to be looked at.
void keepShot(rt::WindowDriver& w, const char* name) {
  // When the variable is unset, getenv returns null and no shot is saved.
  if (const char* keep = std::getenv("VARNETA_KEEP_REPORT_SHOTS")) {
    w.window()->grab().save(QString::fromStdString((std::filesystem::path(keep) / name).string()));
  }
}

TEST_F(ConsultationListTest, OpensOnTodayWithBothCombosDisabledAndTheTypeInItsColour) {
  runList({[](ConsultationList& l) {
    EXPECT_EQ(l.window()->windowTitle(), "Examinando el archivo de  Consultas");
    EXPECT_EQ(reasons(l), (Reasons{"Control", "Dolor de cabeza", "Sin paciente"}));
    EXPECT_FALSE(l.control("?PAC:Nombre")->isEnabled());
    EXPECT_FALSE(l.control("?MDC:Nombre")->isEnabled());
    EXPECT_TRUE(l.control("?FechaDesde")->isEnabled());
    // At opening both bounds of the range are kToday written as a number, which is the same string
    // listings_[0] must receive.
    EXPECT_EQ(l.browser().filterText(), "(CON:Fecha >= " + std::to_string(kToday) +
                                            " AND CON:Fecha <= " + std::to_string(kToday) + ")");
    QAbstractItemModel* m = l.browser().list()->model();
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "Lopez, Ana");
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), "Dr. Pereyra");
    // Columns 6 and 7 come through the patient: the coverage description from the patient's
    // Cod_Cobertura, and the card number.
    EXPECT_EQ(m->data(m->index(0, 6)).toString(), "OSDE 210");
    EXPECT_EQ(m->data(m->index(0, 7)).toString(), "C-7");
    // The type's colour on white; the other cells keep the list's.
    EXPECT_EQ(m->data(m->index(0, 5)).toString(), "Urgencia");
    EXPECT_EQ(m->data(m->index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(m->data(m->index(0, 5), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    // Only the type cell gets a colour. An invalid variant in the reason cell means the view's
    // default background.
    EXPECT_FALSE(m->data(m->index(0, 4), Qt::BackgroundRole).isValid());
    // Column 8 holds the colour number that drives the type cell. It is hidden from view, but the
    // export still hands it over.
    EXPECT_TRUE(l.browser().list()->isColumnHidden(8)) << "the colour number";
    keepShot(l, "consultation-list.png");
    // A consultation whose patient is gone still shows, its patient blank.
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), "");
    EXPECT_EQ(m->data(m->index(2, 6)).toString(), "");
    EXPECT_EQ(m->data(m->index(2, 2)).toString(), "Dr. Pereyra");
    click(l, "?CLOSE");
  }});
}

TEST_F(ConsultationListTest, TheBoxesNarrowTheListAndEnableTheirControls) {
  runList({[](ConsultationList& l) { click(l, "?TodasLasCitas"); },
           [](ConsultationList& l) {
             // With every date admitted, all five visits show in date order: kToday - 10, the
             // three of kToday, then kToday + 2.
             EXPECT_EQ(reasons(l), (Reasons{"Gripe", "Control", "Dolor de cabeza", "Sin paciente",
                                            "Turno futuro"}));
             for (const char* c : {"?FechaDesde", "?FechaHasta", "?Calendar", "?Calendar:2"}) {
               EXPECT_FALSE(l.control(c)->isEnabled()) << c;
             }
             // The patient box cleared without a choice: patient 0, nothing.
             click(l, "?TodosLosPacientes");
           },
           [](ConsultationList& l) {
             EXPECT_TRUE(l.control("?PAC:Nombre")->isEnabled());
             EXPECT_TRUE(reasons(l).empty());
             EXPECT_EQ(l.CodPaciente, 0);
             // Choosing Lopez from the drop list (the second by name).
             auto* patients = l.control<QComboBox>("?PAC:Nombre");
             // The drop list holds all three patients, sorted by name.
             ASSERT_EQ(patients->count(), 3);
             EXPECT_EQ(patients->itemText(0), "Gomez, Luis");
             patients->setCurrentIndex(1);
             l.post(rt::event::Accepted, patients);
           },
           [](ConsultationList& l) {
             EXPECT_EQ(l.CodPaciente, 7);
             // The date box is still ticked, so both of Lopez's visits show, from different days.
             EXPECT_EQ(reasons(l), (Reasons{"Gripe", "Control"}));
             // And one physician of hers.
             click(l, "?TodosLosMedicos");
             auto* physicians = l.control<QComboBox>("?MDC:Nombre");
             ASSERT_EQ(physicians->itemText(1), "Dra. Alvarez");  // "Dr." sorts first
             physicians->setCurrentIndex(1);
             l.post(rt::event::Accepted, physicians);
           },
           [](ConsultationList& l) {
             EXPECT_EQ(l.CodMedico, 5);
             // Of Lopez's two visits, only Gripe was with physician 5.
             EXPECT_EQ(reasons(l), (Reasons{"Gripe"}));
             // Clearing "Todas las Citas" brings back the range in the entries.
             click(l, "?TodasLasCitas");
             click(l, "?TodosLosPacientes");
             click(l, "?TodosLosMedicos");
           },
           [](ConsultationList& l) {
             // Clicking the patient and physician boxes a second time disables their combos again.
             // Unticking the dates re-enables the date entries and the calendar buttons.
             EXPECT_FALSE(l.control("?PAC:Nombre")->isEnabled());
             EXPECT_TRUE(l.control("?Calendar")->isEnabled());
             EXPECT_EQ(reasons(l), (Reasons{"Control", "Dolor de cabeza", "Sin paciente"}));
             // A start after the end shows nothing.
             auto* from = l.control<QLineEdit>("?FechaDesde");
             from->setText("11/12/2026");
             l.post(rt::event::Accepted, from);
           },
           [](ConsultationList& l) {
             // The entry text "11/12/2026" is read as kToday + 1. That start is after the end,
             // which is still kToday, so no visit passes.
             EXPECT_EQ(l.FechaDesde, kToday + 1);
             EXPECT_TRUE(reasons(l).empty());
             click(l, "?CLOSE");
           }});
}

// Typing "lo" completes to "Lopez, Ana". Leaving the entry then chooses that name as if it had
// been picked.
TEST_F(ConsultationListTest, TypingANameCompletesItAndLoadsFromThere) {
  runList({[](ConsultationList& l) { click(l, "?TodosLosPacientes"); },
           [](ConsultationList& l) {
             auto* patients = l.control<QComboBox>("?PAC:Nombre");
             patients->setFocus();
             patients->lineEdit()->clear();
             QTest::keyClicks(patients->lineEdit(), "lo");
           },
           [](ConsultationList& l) {
             auto* patients = l.control<QComboBox>("?PAC:Nombre");
             EXPECT_EQ(patients->currentText(), "Lopez, Ana");
             // The chooser has loaded names from Lopez on: Lopez and Zapata, which makes two of
             // the three.
             EXPECT_EQ(l.patients().loaded(), 2) << "from Lopez on";
             // The entry left with the completed name chooses it.
             emit patients->lineEdit()->editingFinished();
           },
           [](ConsultationList& l) {
             EXPECT_EQ(l.CodPaciente, 7);
             // The date range is still today's here, so only Lopez's visit of kToday is listed.
             EXPECT_EQ(reasons(l), (Reasons{"Control"}));
             click(l, "?CLOSE");
           }});
}

TEST_F(ConsultationListTest, TheListingReceivesTheListsFilter) {
  rt::testing::WindowScript calendar;
  // The script closes the "Fecha Inicial" calendar without a pick, for the ?Calendar step further
  // down.
  calendar.on("Fecha Inicial", [](rt::WindowDriver& w) { w.window()->close(); });
  runList({[](ConsultationList& l) {
             // This first Imprimir, with the opening range, becomes listings_[0]. The patient box
             // is then unticked.
             click(l, "?Imprimir");  // today's range
             click(l, "?TodosLosPacientes");
           },
           [](ConsultationList& l) {
             auto* patients = l.control<QComboBox>("?PAC:Nombre");
             patients->setCurrentIndex(1);
             l.post(rt::event::Accepted, patients);
           },
           [](ConsultationList& l) {
             // listings_[1] carries the patient filter for item 1, Lopez, code 7.
             click(l, "?Imprimir");
             // Every box ticked and no query: no filter at all.
             click(l, "?TodosLosPacientes");
             click(l, "?TodasLasCitas");
           },
           [](ConsultationList& l) {
             click(l, "?Imprimir");
             // Unticking "Todas las Citas" restores the one-day range, so listings_[3] must equal
             // listings_[0].
             click(l, "?TodasLasCitas");
           },
           // The calendar closed without a pick: the range stays today's.
           [](ConsultationList& l) { click(l, "?Calendar"); },
           [](ConsultationList& l) {
             EXPECT_EQ(l.FechaDesde, kToday);
             // The entry still shows kToday's text, since the calendar returned no date.
             EXPECT_EQ(l.control<QLineEdit>("?FechaDesde")->text(), "10/12/2026");
             EXPECT_EQ(reasons(l), (Reasons{"Control", "Dolor de cabeza", "Sin paciente"}));
             click(l, "?Imprimir");
             click(l, "?CLOSE");
           }});
  // No scripted window left waiting shows that the calendar did open.
  EXPECT_EQ(calendar.pending(), 0);
  // Waits until four calls are recorded before they are read below.
  rt::testing::waitUntil([&] { return listings_.size() == 4; }, "the four listings");
  ASSERT_EQ(listings_.size(), 4u);
  const std::string today = std::to_string(kToday);
  EXPECT_EQ(listings_[0].at(0), "(CON:Fecha >= " + today + " AND CON:Fecha <= " + today + ")");
  // The list also hands over its order, ascending by date.
  EXPECT_EQ(listings_[0].at(1), "+CON:Fecha");
  // Only checks that the patient condition appears somewhere in the filter, not the filter's full
  // text.
  EXPECT_NE(listings_[1].at(0).find("CON:Cod_Paciente = 7"), std::string::npos) << listings_[1][0];
  EXPECT_EQ(listings_[2].at(0), "");
  EXPECT_EQ(listings_[3].at(0), listings_[0].at(0));
}

// F3 goes on from the found row to the next consultation of a patient the
// search named: the walk that tests the patients' names starts again where
// it stood, as after every slice of a long search.
TEST_F(ConsultationListTest, F3FindsThePatientsNextConsultation) {
  rt::testing::WindowScript search;
  search.on("Busqueda...", [](rt::WindowDriver& w) {
    // Field 1 of the search window is the patient. Posting Accepted applies the choice before the
    // value is typed.
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(1);  // "Paciente"
    w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("lopez");
    click(w, "?FIND");
  });
  ScriptedMessages messages;
  std::vector<std::string> found;
  // Records the reason in the current row's column 4 after each step.
  auto current = [&found](ConsultationList& l) {
    const QModelIndex at = l.browser().list()->currentIndex();
    found.push_back(rt::fromQString(at.siblingAtColumn(4).data().toString()));
  };
  // All dates admitted, so Lopez's visits are Gripe, then Control, in date order.
  runList({[](ConsultationList& l) { click(l, "?TodasLasCitas"); },
           [](ConsultationList& l) {
             // Ctrl+F opens "Busqueda...", which the script fills in. The first match is Gripe.
             QTest::keyClick(l.browser().list(), Qt::Key_F, Qt::ControlModifier);
           },
           [&](ConsultationList& l) {
             current(l);
             QTest::keyClick(l.browser().list(), Qt::Key_F3);
           },
           [&](ConsultationList& l) {
             current(l);
             QTest::keyClick(l.browser().list(), Qt::Key_F3);  // no further match
           },
           [](ConsultationList& l) { click(l, "?CLOSE"); }});
  EXPECT_EQ(search.pending(), 0);
  EXPECT_EQ(found, (std::vector<std::string>{"Gripe", "Control"}));
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "No hay más ocurrencias."_cp);
}

TEST_F(ConsultationListTest, CtrlFSearchesAndTheExportHandsOverItsColumns) {
  struct Handed {
    std::string procedure, title, fields;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> moreThan;
  } handed;
  // Stands in for the export window. It reads the hand-over that is current during the call, and
  // nothing after that.
  rt::registerProcedure(core::kExportWindow, [&](const rt::ProcedureArgs&) {
    const core::ExportHandOver* h = core::currentExportHandOver();
    handed.procedure = h->group->procedure;
    handed.title = h->title;
    handed.fields = h->parameters.at(0);
    for (const core::ExportColumn& c : h->columns) handed.names.push_back(c.name);
    // Counted by walking the list's view (the table holds more records),
    // and read from its first row afterwards.
    handed.moreThan = {h->rows->moreThan(2).beyond == core::RowsBeyond::Yes,
                       h->rows->moreThan(3).beyond == core::RowsBeyond::Yes};
    handed.rows = core::allExportRows(*h->rows, 13).rows;
    return 0;
  });
  rt::testing::WindowScript search;
  search.on("Busqueda...", [](rt::WindowDriver& w) {
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(1);  // "Paciente"
    w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("gomez");
    click(w, "?FIND");
  });
  ScriptedMessages messages;
  runList({[](ConsultationList& l) {
             // Ctrl+B is not this list's search key.
             QTest::keyClick(l.browser().list(), Qt::Key_B, Qt::ControlModifier);
             QTest::keyClick(l.browser().list(), Qt::Key_F, Qt::ControlModifier);
           },
           [](ConsultationList& l) {
             // "gomez" matches row 1, Dolor de cabeza, of today's three rows.
             EXPECT_EQ(l.browser().list()->currentIndex().row(), 1);
             QTest::keyClick(l.browser().list(), Qt::Key_F3);  // no further match
           },
           [](ConsultationList& l) { click(l, "?EXPORT"); },
           [](ConsultationList& l) { click(l, "?CLOSE"); }});
  EXPECT_EQ(search.pending(), 0);
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "No hay más ocurrencias."_cp);
  EXPECT_EQ(messages.asked()[0].caption, "Buscar");

  EXPECT_EQ(handed.procedure, "ExaminarConsultas8");
  EXPECT_EQ(handed.title, "Examinando el archivo de  Consultas");
  // The field list the export hands over ends with a trailing comma after 13.
  EXPECT_EQ(handed.fields, "1,2,3,4,5,6,11,12,13,");
  EXPECT_EQ(handed.names,
            (std::vector<std::string>{"Fecha", "Paciente", "Médico"_cp, "Teléfono"_cp, "Motivo",
                                      "Tipo de Consulta", "Cobertura", "Nro. Carnet", "Color"}));
  EXPECT_EQ(handed.moreThan, (std::vector<bool>{true, false}));
  ASSERT_EQ(handed.rows.size(), 3u);
  const std::vector<std::string>& first = handed.rows[0];
  // The first row is Lopez's Control of kToday. The date arrives as kToday's number.
  EXPECT_EQ(first[0], std::to_string(kToday));
  EXPECT_EQ(first[1], "Lopez, Ana");
  EXPECT_EQ(first[5], "Urgencia");
  EXPECT_EQ(first[6], std::to_string(kRed)) << "the type's text colour";
  EXPECT_EQ(first[10], "OSDE 210");
  EXPECT_EQ(first[11], "C-7");
  EXPECT_EQ(first[12], std::to_string(kRed));
}

TEST_F(ConsultationListTest, TheButtonsCallTheConsultationFormWithTheirRequest) {
  std::vector<std::pair<std::string, int>> calls;
  rt::registerProcedure("FormularioConsultas", [&](const rt::ProcedureArgs& args) {
    // Records the form's first argument and the thread request it was called with. It answers
    // cancelled, so the list goes on to the next button.
    calls.emplace_back(args.empty() ? std::string() : args[0], rt::ThreadRequest());
    rt::ThreadResponse() = rt::kCancelled;
    return rt::kCancelled;
  });
  // A request of 0 opens the list for work. core::request::View opens it only to look.
  for (int request : {0, core::request::View}) {
    calls.clear();
    EXPECT_TRUE(runOnThread([&] {
      Probed<ConsultationList> list;
      list.probe([](ConsultationList& l) {
        for (const char* b : {"?VIEW", "?INSERT", "?CHANGE", "?DELETE"}) {
          // Only enabled buttons are clicked. Under View none opens a form, so calls stays empty.
          if (l.control(b)->isEnabled()) click(l, b);
        }
      });
      list.probe([](ConsultationList& l) { click(l, "?CLOSE"); });
      // The request is set on the list's thread before Run, so the list sees it when it opens.
      rt::ThreadRequest() = static_cast<std::uint8_t>(request);
      list.Run();
    }));
    if (request == 0) {
      EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"0", core::request::View},
                                                                 {"0", core::request::Insert},
                                                                 {"0", core::request::Change},
                                                                 {"0", core::request::Delete}}));
    } else {
      EXPECT_TRUE(calls.empty()) << "a list opened to view opens no form";
    }
  }
  rt::unregisterProcedure("FormularioConsultas");
}

}  // namespace
}  // namespace practice
